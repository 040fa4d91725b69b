/*
 * Turns a pixmap into bytes in the format its file name asks for and hands them to UserFileWriter.
 * pickAndSave() opens the dialog and returns; its callback goes on to saveChosenFile(), which
 * writes, remembers folder and suffix and then tells the caller. writeNewImage() needs no dialog
 * and moves on to a free name instead of replacing a file. The class has no state of its own; what
 * it remembers lies in the shared tool settings.
 */
#include "CaptureImageSaver.h"

#include "CaptureExportPaths.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "ScreenshotToolSettings.h"
#include "SelectAreaLongStitchConfig.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

#include <optional>

QString CaptureImageSaver::proposedFileName(const QString& suffix)
{
    // The name is exact to the second, so two calls within one second give the same name;
    // writeNewImage() is the way to write without replacing the earlier file.
    return QStringLiteral("截图_%1.%2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")), suffix);
}

QString CaptureImageSaver::withFilterSuffix(const QString& path, const QString& selectedFilter)
{
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    // The first pattern of the filter counts: "JPEG (*.jpg *.jpeg)" turns "photo" into
    // "photo.jpg". A filter like "*.*" does not match and leaves the name as typed.
    static const QRegularExpression firstPattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = firstPattern.match(selectedFilter);
    return match.hasMatch() ? path + QLatin1Char('.') + match.captured(1) : path;
}

namespace {

// The image in the format its name ends in, encoded in memory: an image writer on a file can
// report success for bytes that a full disk never took, so the file itself is written by the one
// writer that checks every step. Nothing, with the reason, when there is nothing to write.
std::optional<QByteArray> encodedFor(const QString& path, const QPixmap& pixmap, QString* error)
{
    // Qt lists its formats in lower case, so the suffix is lowered first and "PNG" is found like
    // "png".
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) {
        if (error)
            *error = ScreenshotLanguage::trSettings("save.unknownFormat");
        return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(pixmap.toImage())) {
        if (error)
            *error = ScreenshotLanguage::trSettings("export.writeFailed");
        return std::nullopt;
    }
    return bytes;
}

bool reported(const UserFileWriter::Result& result, QString* error)
{
    // The error text is touched on failure alone, and callers may pass null when they do not need
    // it.
    if (!result.ok() && error)
        *error = ScreenshotLanguage::writeFailureCause(result);
    return result.ok();
}

} // namespace

bool CaptureImageSaver::writeImage(const QPixmap& pixmap, const QString& path, QString* error)
{
    const std::optional<QByteArray> bytes = encodedFor(path, pixmap, error);
    // When encoding fails the writer is not called, so a file already at the path stays as it was,
    // and the error is set by then.
    return bytes && reported(UserFileWriter::write(path, *bytes), error);
}

QString CaptureImageSaver::writeNewImage(const QPixmap& pixmap, const QString& folder, const QString& fileName,
                                         QString* error)
{
    const std::optional<QByteArray> bytes = encodedFor(fileName, pixmap, error);
    if (!bytes)
        return {};
    // Never over an existing file: a name taken between the look and the write gets the next one.
    UserFileWriter::Result result;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = uniquePath(folder, fileName);
        result = UserFileWriter::write(path, *bytes, UserFileWriter::Existing::Keep);
        if (result.ok())
            return QFileInfo(path).absoluteFilePath();
        // A name taken in the meantime is the one failure that another round can solve, since
        // uniquePath() then finds the next name. Other failures end the loop, and the last result
        // gives the reason.
        if (result.failure != UserFileWriter::Failure::TargetExists)
            break;
    }
    reported(result, error);
    return {};
}

QString CaptureImageSaver::uniquePath(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    const QFileInfo name(fileName);
    QString candidate = dir.filePath(fileName);
    // A link takes its name too, one that leads nowhere included.
    const auto taken = [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    // The number goes onto the original name each time: shot.png, shot_1.png, shot_2.png.
    // completeBaseName() keeps inner dots, so a.b.png becomes a.b_1.png.
    for (int n = 1; taken(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1_%2.%3").arg(name.completeBaseName()).arg(n).arg(name.suffix()));
    return candidate;
}

void CaptureImageSaver::pickAndSave(QWidget* parent, const QPixmap& pixmap, const AliveCheck& alive,
                                    const SavedCallback& saved)
{
    const ScreenshotToolSettings& settings = screenshotToolSettings();
    QString folder = settings.lastSaveDirectory.trimmed();
    // The remembered folder may have been deleted or unplugged since, so it is used only while it
    // exists.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = CaptureExportPaths::resolveScreenshotDirectory(true);
    const QString suffix = SelectAreaLongStitchConfig::normalizedExportSuffix(settings.lastSaveSuffix);
    const QPointer<QWidget> guardedParent(parent);
    // A null guardedParent alone could mean that no parent was given or that it has died while the
    // dialog was open. This flag tells the two apart, and only the second cancels the save.
    const bool hadParent = parent != nullptr;
    ScreenshotNonModal::pickSaveFile(
        parent, ScreenshotLanguage::trSettings("pin.saveTitle"), QDir(folder).filePath(proposedFileName(suffix)),
        ScreenshotLanguage::imageSaveNameFilters(), ScreenshotLanguage::imageSaveSelectedFilter(suffix),
        &CaptureImageSaver::withFilterSuffix,
        [pixmap, alive, saved, guardedParent, hadParent](const QString& target, const QString&) {
            if (target.isEmpty() || (alive && !alive()) || (hadParent && !guardedParent))
                return;
            saveChosenFile(guardedParent, pixmap, target, saved);
        });
}

void CaptureImageSaver::saveChosenFile(QWidget* parent, const QPixmap& pixmap, const QString& path,
                                       const SavedCallback& saved)
{
    QString error;
    // A failed write leaves the remembered folder and suffix alone, and the saved callback does
    // not run.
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
