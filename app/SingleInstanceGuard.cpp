#include "SingleInstanceGuard.h"

#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {

constexpr int kStaleLockMs = 30000;
constexpr int kLockAttemptMs = 100;
constexpr int kClientTimeoutMs = 800;
const QByteArray kMessage = QByteArrayLiteral("already-running\n");
const QByteArray kMarker = QByteArrayLiteral("already-running");

QString runtimeDir()
{
    // Per user and private (0700); Qt creates a fallback when XDG_RUNTIME_DIR is unset.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QObject* parent) : QObject(parent) {}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_server)
        m_server->close();
    if (m_lockFile)
        m_lockFile->unlock();
    delete m_lockFile;
}

QString SingleInstanceGuard::serverName()
{
    return QDir(runtimeDir()).filePath(QStringLiteral("lmscreen-single-instance"));
}

QString SingleInstanceGuard::lockFilePath()
{
    return QDir(runtimeDir()).filePath(QStringLiteral("lmscreen-lmkt.singleinstance.lock"));
}

bool SingleInstanceGuard::tryBecomePrimary()
{
    if (!m_lockFile) {
        m_lockFile = new QLockFile(lockFilePath());
        m_lockFile->setStaleLockTime(kStaleLockMs);
    }
    if (m_lockFile->isLocked())
        return true;
    return m_lockFile->tryLock(kLockAttemptMs);
}

bool SingleInstanceGuard::notifyPrimaryInstance() const
{
    QLocalSocket socket;
    socket.connectToServer(serverName(), QIODevice::ReadWrite);
    if (!socket.waitForConnected(kClientTimeoutMs))
        return false;
    socket.write(kMessage);
    socket.flush();
    socket.waitForBytesWritten(kClientTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

void SingleInstanceGuard::startIpcServer()
{
    if (m_server)
        return;
    QLocalServer::removeServer(serverName());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
    if (!m_server->listen(serverName()))
        qWarning() << "[应用] SingleInstanceGuard listen failed:" << m_server->errorString();
}

void SingleInstanceGuard::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!socket) {
            qWarning() << "[应用] SingleInstanceGuard: nextPendingConnection returned null";
            continue;
        }
        // Each read is judged by itself; the client sends the whole message at once.
        auto readAndCheck = [this, socket] {
            if (socket->readAll().contains(kMarker))
                emit secondInstanceDetected();
        };
        connect(socket, &QLocalSocket::readyRead, this, readAndCheck);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            readAndCheck();
    }
}
