#include "ExportFileWriter.h"

#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QWidget>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString causeText(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ScreenshotLanguage::trSettings("export.folderMissing");
    case EACCES:
    case EPERM:
    case EROFS:
        return ScreenshotLanguage::trSettings("export.permissionDenied");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ScreenshotLanguage::trSettings("export.diskFull");
    case EISDIR:
        return ScreenshotLanguage::trSettings("export.isFolder");
    default:
        return ScreenshotLanguage::trSettings("export.writeFailed");
    }
}

bool fail(QString* error, int code)
{
    if (error)
        *error = causeText(code);
    return false;
}

// The file a chain of links ends at, which need not exist yet; the path itself when it is no link.
QByteArray finalTarget(const QByteArray& path)
{
    QByteArray current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            return current;
        target.truncate(int(length));
        if (!target.startsWith('/')) {
            const int slash = current.lastIndexOf('/');
            target.prepend(slash >= 0 ? current.left(slash + 1) : QByteArray());
        }
        current = target;
    }
    return current;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Owner and group follow the old file where we may set them (root, or a group we are in);
// elsewhere the file stays ours, as every file we create.
void keepOwner(int fd, const struct stat& existing)
{
    if (::fchown(fd, existing.st_uid, existing.st_gid) == 0)
        return;
    if (::fchown(fd, uid_t(-1), existing.st_gid) == 0)
        return;
}

bool writeInPlace(const QByteArray& path, const QByteArray& bytes, QString* error)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return fail(error, errno);
    const bool written = writeAll(fd, bytes);
    const int writeError = errno;
    if (::close(fd) != 0 && written)
        return fail(error, errno);
    return written || fail(error, writeError);
}

// A message box reads text that looks like markup as markup; a file name may well look so.
QString plainMessage(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace

bool ExportFileWriter::write(const QString& path, const QByteArray& bytes, QString* error)
{
    if (path.isEmpty())
        return fail(error, ENOENT);
    const QByteArray target = finalTarget(QFile::encodeName(QFileInfo(path).absoluteFilePath()));
    struct stat existing;
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return fail(error, EISDIR);
    if (exists && !S_ISREG(existing.st_mode))
        return writeInPlace(target, bytes, error);
    // The old file must stay writable by us: the rename below would otherwise replace a file that
    // the user protected against writing.
    if (exists && ::access(target.constData(), W_OK) != 0)
        return fail(error, errno);

    const int slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1);
    QByteArray partial;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        partial = folder + '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // A new file is created as open(2) creates any: 0666 less the umask. A replaced one is
        // created private and gets the old file's mode before it takes the old file's place.
        fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(error, errno);
    }
    if (fd < 0)
        return fail(error, EEXIST);

    int failure = 0;
    if (exists) {
        keepOwner(fd, existing);
        if (::fchmod(fd, existing.st_mode & 07777) != 0)
            failure = errno;
    }
    if (!failure && !writeAll(fd, bytes))
        failure = errno;
    if (!failure && ::fsync(fd) != 0 && errno != EINVAL)
        failure = errno;
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (!failure && std::rename(partial.constData(), target.constData()) != 0)
        failure = errno;
    if (failure) {
        ::unlink(partial.constData());
        return fail(error, failure);
    }
    return true;
}

QString ExportFileWriter::withSuffix(const QString& path, const QString& suffix)
{
    if (suffix.isEmpty() || path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        return path;
    return path + QLatin1Char('.') + suffix;
}

void ExportFileWriter::saveChosen(QWidget* window, const QString& chosenPath, const QString& suffix,
                                  const BytesFor& bytes, const Finished& finished)
{
    if (chosenPath.isEmpty())
        return;
    const QPointer<QWidget> guard(window);
    const bool hadWindow = window != nullptr;
    const QString target = withSuffix(chosenPath, suffix);
    auto writeNow = [guard, hadWindow, target, bytes, finished]() {
        if (hadWindow && !guard)
            return;
        QString error;
        const std::optional<QByteArray> content = bytes ? bytes(target) : std::nullopt;
        if (!content)
            error = ScreenshotLanguage::trSettings("export.writeFailed");
        if (!content || !write(target, *content, &error)) {
            qWarning() << "[Screenshot] export failed" << target << error;
            ScreenshotNonModal::showWarning(guard, ScreenshotLanguage::trSettings("ocr.saveFailed"),
                                            plainMessage(ScreenshotLanguage::trSettings("export.failedText")
                                                             .arg(QDir::toNativeSeparators(target), error)));
        }
        if (finished)
            finished(target, error);
    };
    // The dialog asked about the name it was given; with the suffix added it is another file.
    if (target != chosenPath && QFileInfo(target).exists()) {
        ScreenshotNonModal::askYesNo(window, ScreenshotLanguage::trSettings("save.replaceTitle"),
                                     plainMessage(ScreenshotLanguage::trSettings("save.replaceText")
                                                      .arg(QDir::toNativeSeparators(target))),
                                     [writeNow](bool yes) {
                                         if (yes)
                                             writeNow();
                                     });
        return;
    }
    writeNow();
}
