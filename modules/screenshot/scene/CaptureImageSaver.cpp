#include "CaptureImageSaver.h"

#include "CaptureExportPaths.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "ScreenshotToolSettings.h"
#include "SelectAreaLongStitchConfig.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QWidget>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

QString CaptureImageSaver::proposedFileName(const QString& suffix)
{
    return QStringLiteral("截图_%1.%2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")), suffix);
}

QString CaptureImageSaver::withFilterSuffix(const QString& path, const QString& selectedFilter)
{
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    static const QRegularExpression firstPattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = firstPattern.match(selectedFilter);
    return match.hasMatch() ? path + QLatin1Char('.') + match.captured(1) : path;
}

bool CaptureImageSaver::writeImage(const QPixmap& pixmap, const QString& path, QString* error)
{
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) {
        if (error)
            *error = ScreenshotLanguage::trSettings("save.unknownFormat");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = failureCause(path, file.error(), file.errorString());
        return false;
    }
    QImageWriter writer(&file, format);
    if (!writer.write(pixmap.toImage())) {
        if (error)
            *error = failureCause(path, file.error(), writer.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = failureCause(path, file.error(), file.errorString());
        return false;
    }
    return true;
}

QString CaptureImageSaver::failureCause(const QString& path, QFileDevice::FileError error, const QString& systemText)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        return ScreenshotLanguage::trSettings("save.cause.folderMissing");
    if (error == QFileDevice::ResourceError)
        return ScreenshotLanguage::trSettings("save.cause.diskFull");
    // Qt's error texts are English and often "Unknown error": a probe file in the folder
    // tells the real reason (root passes permission checks that the file system still refuses).
    QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".lmscreen-probe-XXXXXX")));
    const int fd = ::mkstemp(probe.data());
    const int probeErrno = errno;
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.constData());
    }
    switch (fd >= 0 ? 0 : probeErrno) {
    case EACCES:
    case EPERM:
    case EROFS:
        return ScreenshotLanguage::trSettings("save.cause.permission");
    case ENOSPC:
    case EDQUOT:
        return ScreenshotLanguage::trSettings("save.cause.diskFull");
    case ENOENT:
    case ENOTDIR:
        return ScreenshotLanguage::trSettings("save.cause.folderMissing");
    default:
        break;
    }
    const QFileInfo target(path);
    if (target.exists() && !target.isWritable())
        return ScreenshotLanguage::trSettings("save.cause.permission");
    return ScreenshotLanguage::trSettings("save.cause.other").arg(systemText);
}

QString CaptureImageSaver::uniquePath(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    const QFileInfo name(fileName);
    QString candidate = dir.filePath(fileName);
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1_%2.%3").arg(name.completeBaseName()).arg(n).arg(name.suffix()));
    return candidate;
}

void CaptureImageSaver::pickAndSave(QWidget* parent, const QPixmap& pixmap, const AliveCheck& alive,
                                    const SavedCallback& saved)
{
    const ScreenshotToolSettings& settings = screenshotToolSettings();
    QString folder = settings.lastSaveDirectory.trimmed();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = CaptureExportPaths::resolveScreenshotDirectory(true);
    const QString suffix = SelectAreaLongStitchConfig::normalizedExportSuffix(settings.lastSaveSuffix);
    const QPointer<QWidget> guardedParent(parent);
    const bool hadParent = parent != nullptr;
    ScreenshotNonModal::pickSaveFile(
        parent, ScreenshotLanguage::trSettings("pin.saveTitle"), QDir(folder).filePath(proposedFileName(suffix)),
        ScreenshotLanguage::imageSaveNameFilters(), ScreenshotLanguage::imageSaveSelectedFilter(suffix),
        [pixmap, alive, saved, guardedParent, hadParent](const QString& path, const QString& selectedFilter) {
            if (path.isEmpty() || (alive && !alive()) || (hadParent && !guardedParent))
                return;
            saveChosenFile(guardedParent, pixmap, path, selectedFilter, saved);
        });
}

void CaptureImageSaver::saveChosenFile(QWidget* parent, const QPixmap& pixmap, const QString& path,
                                       const QString& selectedFilter, const SavedCallback& saved)
{
    const QString target = withFilterSuffix(path, selectedFilter);
    // The dialog asked about the name it was given; a suffix added here makes another file.
    if (target != path && QFileInfo::exists(target)) {
        const QPointer<QWidget> guardedParent(parent);
        ScreenshotNonModal::askYesNo(parent, ScreenshotLanguage::trSettings("save.replaceTitle"),
                                     ScreenshotLanguage::trSettings("save.replaceText")
                                         .arg(QDir::toNativeSeparators(target)),
                                     [guardedParent, pixmap, target, saved](bool yes) {
                                         if (yes)
                                             writeAndReport(guardedParent, pixmap, target, saved);
                                     });
        return;
    }
    writeAndReport(parent, pixmap, target, saved);
}

void CaptureImageSaver::writeAndReport(QWidget* parent, const QPixmap& pixmap, const QString& path,
                                       const SavedCallback& saved)
{
    QString error;
    if (!writeImage(pixmap, path, &error)) {
        qWarning() << "[Screenshot] save failed" << path << error;
        ScreenshotNonModal::showWarning(parent, ScreenshotLanguage::trSettings("save.failedTitle"),
                                        ScreenshotLanguage::trSettings("save.failedText")
                                            .arg(QDir::toNativeSeparators(path), error));
        return;
    }
    const QFileInfo file(path);
    ScreenshotToolSettings& settings = screenshotToolSettings();
    settings.lastSaveDirectory = file.absolutePath();
    settings.lastSaveSuffix = SelectAreaLongStitchConfig::normalizedExportSuffix(file.suffix());
    saveScreenshotToolSettings();
    qInfo() << "[Screenshot] save remembered last directory" << settings.lastSaveDirectory << "suffix="
            << settings.lastSaveSuffix;
    if (saved)
        saved(file.absoluteFilePath());
}
