#include "RecorderPathResolver.h"

#include "CaptureExportPaths.h"

#include <corelith/TestRoots.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// Only the integer 1 switches a test mode on; "true" or "yes" do not.
bool switchOn(const char* name)
{
    return qEnvironmentVariableIntValue(name) == 1;
}

QString firstWritable(std::initializer_list<QStandardPaths::StandardLocation> locations)
{
    for (const auto location : locations) {
        const QString dir = QStandardPaths::writableLocation(location);
        if (!dir.isEmpty())
            return dir;
    }
    return QDir::homePath();
}

QString ensuredFolder(const QString& folder)
{
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        qWarning().noquote() << "[ScreenRecorder] cannot create recording folder" << folder;
    return folder;
}

} // namespace

QString RecorderPathResolver::stagingDirectory()
{
    const QString testRoot = opalyn::core::ciTestRootFromEnvironment();
    if (!testRoot.isEmpty()) {
        const QString dir = QDir(testRoot).filePath("bundles/screenrecorder/cache/ScreenRecorder/staging");
        QDir().mkpath(dir);
        return dir;
    }
    return QDir(firstWritable({QStandardPaths::CacheLocation, QStandardPaths::TempLocation}))
        .filePath("ScreenRecorder/staging");
}

bool RecorderPathResolver::isStagingPath(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    // Letter case counts: on this file system "Staging" is another folder, and a file found
    // here is deleted.
    const QString staging = QDir::cleanPath(QFileInfo(stagingDirectory()).absoluteFilePath());
    const QString folder = QDir::cleanPath(QFileInfo(path).absolutePath());
    return staging.compare(folder, Qt::CaseSensitive) == 0;
}

QString RecorderPathResolver::fileExtensionFor(int captureMode, int videoFileFormat)
{
    if (captureMode == 2)
        return QStringLiteral("webp");
    if (captureMode == 1)
        return QStringLiteral("gif");
    return videoFileFormat == 2 ? QStringLiteral("mkv") : QStringLiteral("webm");
}

bool RecorderPathResolver::skipSavePrompt()
{
    return switchOn("OPALYN_RECORDER_SKIP_SAVE_DIALOG") || switchOn("OPALYN_RECORDER_HEADLESS_CI");
}

QString RecorderPathResolver::resolveDefaultExportPath(int captureMode, int videoFileFormat)
{
    const QString folder =
        ensuredFolder(firstWritable({QStandardPaths::MoviesLocation, QStandardPaths::PicturesLocation}));
    return uniqueRecordingPath(folder, QDateTime::currentDateTime(), fileExtensionFor(captureMode, videoFileFormat));
}

QString RecorderPathResolver::recordingFolder()
{
    const bool staging = !opalyn::core::ciTestRootFromEnvironment().isEmpty() || skipSavePrompt();
    return staging ? stagingDirectory() : CaptureExportPaths::resolveRecordingDirectory(false);
}

QString RecorderPathResolver::resolveStagingPath(int captureMode, int videoFileFormat)
{
    const bool staging = !opalyn::core::ciTestRootFromEnvironment().isEmpty() || skipSavePrompt();
    const QString folder =
        ensuredFolder(staging ? stagingDirectory() : CaptureExportPaths::resolveRecordingDirectory(true));
    return uniqueRecordingPath(folder, QDateTime::currentDateTime(), fileExtensionFor(captureMode, videoFileFormat));
}

QString RecorderPathResolver::recordingFileName(const QDateTime& time, const QString& suffix)
{
    return QStringLiteral("录屏_%1.%2").arg(time.toString(QStringLiteral("yyyyMMdd_hhmmss")), suffix);
}

QString RecorderPathResolver::uniqueRecordingPath(const QString& folder, const QDateTime& time,
                                                  const QString& suffix)
{
    // Two recordings within one second would share a name; the second must not replace the first.
    const QDir dir(folder);
    QString path = dir.filePath(recordingFileName(time, suffix));
    const QString stem = QFileInfo(path).completeBaseName();
    // Anything at a name takes it, a link that leads nowhere or a pipe among it: the recording is
    // made new there and must not go through what stands at it.
    const auto taken = [](const QString& candidate) {
        struct stat seen;
        return ::lstat(QFile::encodeName(candidate).constData(), &seen) == 0;
    };
    for (int n = 1; taken(path); ++n)
        path = dir.filePath(QStringLiteral("%1_%2.%3").arg(stem).arg(n).arg(suffix));
    return path;
}
