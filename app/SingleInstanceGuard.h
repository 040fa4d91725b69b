#pragma once

#include <QObject>
#include <QPointer>

#include <deque>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QTimer;

// One running instance per user: the first process holds a lock file and later listens on
// a local socket; a later process finds the lock taken and tells the first one it was
// started again. Both live in the user's private runtime folder, so another user's
// leftovers can neither block nor reach us.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstanceGuard(QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    static QString serverName();
    static QString lockFilePath();
    // Connections the local server keeps open at once; a newer one closes the oldest.
    static int maxConnections();

    bool tryBecomePrimary();
    // After a failed tryBecomePrimary(): no lock can be taken at all (a folder where the lock
    // file belongs, no permission), as opposed to another instance holding it.
    bool lockUnavailable() const { return m_lockUnavailable; }
    bool notifyPrimaryInstance() const;
    void startIpcServer();

    // Seam for tests: how long an accepted connection may stay open.
    void setConnectionTimeoutMs(int ms);

signals:
    void secondInstanceDetected();

private slots:
    void onNewConnection();

private:
    bool listen();
    void listenAgainIfClosed();
    bool recoverLeftoverLock();
    void reportUnavailableLock(const QString& reason);

    QLockFile* m_lockFile = nullptr;
    QLocalServer* m_server = nullptr;
    QTimer* m_watchdog = nullptr;
    std::deque<QPointer<QLocalSocket>> m_connections; // oldest first
    bool m_lockUnavailable = false;
    bool m_serverDown = false;
    int m_connectionTimeoutMs = 2000;
};
