#pragma once

#include <QObject>

class QLocalServer;
class QLockFile;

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

    bool tryBecomePrimary();
    bool notifyPrimaryInstance() const;
    void startIpcServer();

signals:
    void secondInstanceDetected();

private slots:
    void onNewConnection();

private:
    QLockFile* m_lockFile = nullptr;
    QLocalServer* m_server = nullptr;
};
