/*
 * Mounts a small tmpfs over a temporary folder, so that tests can run it full or turn it
 * read-only, and unmounts it at the end.
 */
#include "TinyFileSystem.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

TinyFileSystem::TinyFileSystem(int kilobytes)
{
    // Mounting needs root; without it m_mounted is not set here and the destructor has nothing to
    // unmount.
    if (!m_folder.isValid() || ::geteuid() != 0)
        return;
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", 0, options.constData()) == 0;
}

TinyFileSystem::~TinyFileSystem()
{
    // A lazy unmount detaches the folder even while files on it are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
}

bool TinyFileSystem::fill()
{
    const QByteArray filler = QFile::encodeName(filePath(QStringLiteral(".filler")));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    for (;;) {
        // A short write counts as progress; the loop ends on the first real error.
        if (::write(fd, block.constData(), size_t(block.size())) < 0 && errno != EINTR)
            break;
    }
    // The last partial page too.
    while (::write(fd, block.constData(), 1) == 1) {
    }
    ::close(fd);
    return errno == ENOSPC;
}

bool TinyFileSystem::setReadOnly(bool readOnly)
{
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", flags, nullptr) == 0;
}
