#include "SingleInstanceGuard.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kStaleLockMs = 30000;
constexpr int kLockAttemptMs = 100;
constexpr int kClientTimeoutMs = 800;
constexpr int kMaxConnections = 64;
constexpr int kWatchdogMs = 500;
constexpr int kSerialiseWaitMs = 1000;
const QByteArray kMessage = QByteArrayLiteral("already-running\n");
const QByteArray kMarker = QByteArrayLiteral("already-running");

QString runtimeDir()
{
    // Per user and private (0700); Qt creates a fallback when XDG_RUNTIME_DIR is unset.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// Our instances look at the lock and take it one at a time, through a lock on a companion
// file that is never removed. Without it, one instance could find another's lock file in the
// instant between its creation and its locking, and take it for a leftover.
int serialiseLockInspection(const QByteArray& lockPath)
{
    const QByteArray path = lockPath + ".guard";
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    QDeadlineTimer deadline(kSerialiseWaitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            ::close(fd);
            return -1;
        }
        QThread::msleep(10);
    }
    return fd;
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

int SingleInstanceGuard::maxConnections()
{
    return kMaxConnections;
}

void SingleInstanceGuard::setConnectionTimeoutMs(int ms)
{
    m_connectionTimeoutMs = ms;
}

bool SingleInstanceGuard::tryBecomePrimary()
{
    if (!m_lockFile) {
        m_lockFile = new QLockFile(lockFilePath());
        m_lockFile->setStaleLockTime(kStaleLockMs);
    }
    if (m_lockFile->isLocked())
        return true;
    m_lockUnavailable = false;

    const int serialised = serialiseLockInspection(QFile::encodeName(lockFilePath()));
    const auto release = qScopeGuard([serialised] {
        if (serialised >= 0)
            ::close(serialised);
    });
    // Without the companion lock a leftover is left to QLockFile's own, slower rules.
    if (serialised >= 0 && !recoverLeftoverLock())
        return false;
    if (m_lockFile->tryLock(kLockAttemptMs))
        return true;
    if (m_lockFile->error() != QLockFile::LockFailedError)
        reportUnavailableLock(m_lockFile->error() == QLockFile::PermissionError ? QStringLiteral("没有权限创建锁文件")
                                                                                 : QStringLiteral("无法创建锁文件"));
    return false;
}

// A lock file of a running instance is always locked (flock) by it for the instance's whole
// life, whatever the file says. One nobody locks is a leftover, whatever its size, age or
// content, and is removed. Returns false when the path cannot hold a lock at all.
bool SingleInstanceGuard::recoverLeftoverLock()
{
    const QByteArray path = QFile::encodeName(lockFilePath());
    struct stat entry {};
    if (::lstat(path.constData(), &entry) != 0) {
        if (errno == ENOENT)
            return true;
        reportUnavailableLock(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISREG(entry.st_mode)) {
        reportUnavailableLock(S_ISDIR(entry.st_mode) ? QStringLiteral("该路径是一个文件夹")
                                                     : QStringLiteral("该路径不是普通文件"));
        return false;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reportUnavailableLock(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return true; // held: another instance runs (or the lock is for QLockFile to judge)
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && opened.st_ino == entry.st_ino && opened.st_dev == entry.st_dev) {
        qInfo() << "[应用] SingleInstanceGuard: removing a leftover lock file of" << opened.st_size << "bytes";
        ::unlink(path.constData());
    }
    return true;
}

void SingleInstanceGuard::reportUnavailableLock(const QString& reason)
{
    m_lockUnavailable = true;
    qCritical() << "[应用] 无法获取单实例锁，请移除该路径后重新启动：" << lockFilePath() << reason;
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
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
    if (!listen()) {
        qWarning() << "[应用] SingleInstanceGuard listen failed:" << m_server->errorString();
        m_serverDown = true;
    }
    // Qt closes a local server for good when accepting a connection fails (no descriptors
    // left, for one), and the socket file can be removed under us. Look now and then, and
    // listen again.
    m_watchdog = new QTimer(this);
    connect(m_watchdog, &QTimer::timeout, this, &SingleInstanceGuard::listenAgainIfClosed);
    m_watchdog->start(kWatchdogMs);
}

bool SingleInstanceGuard::listen()
{
    // Clears a leftover of an earlier process.
    QLocalServer::removeServer(serverName());
    return m_server->listen(serverName());
}

void SingleInstanceGuard::listenAgainIfClosed()
{
    if (m_server->isListening() && QFileInfo::exists(serverName()))
        return;
    if (!m_serverDown)
        qWarning() << "[应用] SingleInstanceGuard: local server closed, listening again:" << m_server->errorString();
    m_server->close();
    const bool wasDown = m_serverDown;
    m_serverDown = !listen();
    if (!m_serverDown && wasDown)
        qInfo() << "[应用] SingleInstanceGuard listening again";
}

void SingleInstanceGuard::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!socket) {
            qWarning() << "[应用] SingleInstanceGuard: nextPendingConnection returned null";
            continue;
        }
        // Connections that never speak must not use up our descriptors: keep a few, closing
        // the oldest first, each for a short time. A real client writes as soon as it connects.
        m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                           [](const QPointer<QLocalSocket>& open) { return open.isNull(); }),
                            m_connections.end());
        while (int(m_connections.size()) >= kMaxConnections) {
            const QPointer<QLocalSocket> oldest = m_connections.front();
            m_connections.pop_front();
            oldest->abort();
            oldest->deleteLater();
        }
        m_connections.push_back(socket);
        QTimer::singleShot(m_connectionTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });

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
