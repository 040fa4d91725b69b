/*
 * Creates the named kind of node with plain system calls, clearing an old file away first; kinds()
 * and name() let a test run over them all.
 */
#include "OddFileNode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

QList<OddFileNode::Kind> OddFileNode::kinds()
{
    return {Kind::Pipe, Kind::Socket, Kind::Folder, Kind::LinkToDevice, Kind::LargeFile};
}

QString OddFileNode::name(Kind kind)
{
    switch (kind) {
    case Kind::Pipe:
        return QStringLiteral("pipe");
    case Kind::Socket:
        return QStringLiteral("socket");
    case Kind::Folder:
        return QStringLiteral("folder");
    case Kind::LinkToDevice:
        return QStringLiteral("link to /dev/zero");
    case Kind::LargeFile:
        return QStringLiteral("100 MB file");
    }
    return {};
}

bool OddFileNode::plant(Kind kind, const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // A link is removed itself, not what it points to. A folder is not removed, so the call that
    // creates the node then fails and plant() returns false.
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Kind::Pipe:
        return ::mkfifo(name.constData(), 0600) == 0;
    case Kind::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The name must leave room for the closing zero byte, which the zeroed address already
        // holds.
        if (size_t(name.size()) >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        // Closing the descriptor leaves the socket's node on the disk.
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    case Kind::Folder:
        return QDir().mkdir(path);
    case Kind::LinkToDevice:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Kind::LargeFile: {
        // O_EXCL refuses whatever is still at the path, a link included; ftruncate() then sets the
        // size without writing any data.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, kLargeFileBytes) == 0;
        if (fd >= 0)
            ::close(fd);
        return sized;
    }
    }
    return false;
}
