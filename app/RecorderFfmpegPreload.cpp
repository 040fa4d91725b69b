/*
 * Loads shared libraries into the process by full path, so that later lookups by name find them
 * already present. The early entry point derives the program folder from the running executable
 * and hands it to the general one, which extends the plugin path, then loads two Qt modules and
 * then the FFmpeg libraries. Without an ffmpeg folder none of these steps run. Failures are logged
 * and never reported to the caller.
 */
#include "RecorderFfmpegPreload.h"

#include <RecorderFfmpegRuntime.h>
#include <platform/DynamicLibrary.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>

namespace {

QString programDirectory()
{
    // /proc/self/exe names the running executable even before QCoreApplication exists.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.symLinkTarget();
    if (target.isEmpty())
        return QString();
    return QFileInfo(target).absolutePath();
}

bool loadLibraryFile(const QString& path)
{
    const DynamicLibrary::LoadResult result = DynamicLibrary::load(path);
    if (!result) {
        qWarning() << "[ScreenRecorder] preload LoadLibraryEx failed:" << path << "error:" << result.error;
        return false;
    }
    return true;
}

bool preloadQtModule(const char* soname)
{
    // The address of a Qt core function leads to the Qt core library this process really uses.
    // Taking the sibling modules from the same folder avoids mixing in another Qt installation.
    const QString core = DynamicLibrary::pathOfLoadedAddress(reinterpret_cast<const void*>(&qVersion));
    if (core.isEmpty()) {
        qWarning() << "[ScreenRecorder] preload Qt module skipped: cannot resolve Qt6Core path";
        return false;
    }
    return loadLibraryFile(QFileInfo(core).dir().filePath(QString::fromLatin1(soname)));
}

void prependToQtPluginPath(const QString& dir)
{
    const QByteArray old = qgetenv("QT_PLUGIN_PATH");
    // With "/usr/plugins" already set and "/opt/app/plugins" as dir, the result is
    // "/opt/app/plugins:/usr/plugins", so the bundled folder is searched first. An empty old value
    // adds no colon, which would leave an empty entry behind.
    const QByteArray value = QFile::encodeName(dir) + (old.isEmpty() ? QByteArray() : ":" + old);
    qputenv("QT_PLUGIN_PATH", value);
}

} // namespace

void preloadRecorderBundledFfmpegEarly()
{
    const QString dir = programDirectory();
    if (dir.isEmpty()) {
        qWarning() << "[ScreenRecorder] preload cannot resolve the program path";
        return;
    }
    preloadRecorderBundledFfmpegFrom(dir);
}

void preloadRecorderBundledFfmpegFrom(const QString& programDir)
{
    const QDir base(QDir::fromNativeSeparators(QFileInfo(programDir).absoluteFilePath()));
    const QString ffmpegDir = base.filePath(QStringLiteral("ffmpeg"));
    if (!QFileInfo(ffmpegDir).isDir()) {
        qWarning() << "[ScreenRecorder] preload FFmpeg directory missing:" << ffmpegDir;
        return;
    }

    const QString pluginDir = base.filePath(QStringLiteral("plugins"));
    if (QFileInfo(pluginDir).isDir())
        prependToQtPluginPath(pluginDir);

    // Network goes first because Qt Multimedia itself depends on it.
    const bool networkLoaded = preloadQtModule("libQt6Network.so.6");
    const bool multimediaLoaded = preloadQtModule("libQt6Multimedia.so.6");
    if (!networkLoaded)
        qWarning() << "[ScreenRecorder] preload Qt6Network failed; ScreenNet may fail to install";
    if (!multimediaLoaded)
        qWarning() << "[ScreenRecorder] preload Qt6Multimedia failed; ScreenRecorder may fail to install";

    bool avcodecLoaded = false;
    const QDir ffmpeg(ffmpegDir);
    // The recording engine's list: the same files in the same dependency order as its binding.
    for (const RecorderFfmpegRuntime::Library& library : RecorderFfmpegRuntime::libraries()) {
        const QString name = QString::fromLatin1(library.pattern);
        // The library name is used as a file pattern, and one matching file is loaded for each
        // entry.
        const QStringList matches = ffmpeg.entryList({name}, QDir::Files, QDir::Unsorted);
        if (matches.isEmpty()) {
            qWarning() << "[ScreenRecorder] preload missing DLL pattern" << name << "in" << ffmpegDir;
            // A missing library does not end the loop; the remaining ones are still tried.
            continue;
        }
        const bool loaded = loadLibraryFile(ffmpeg.filePath(matches.first()));
        if (name.startsWith(QLatin1String("libavcodec")))
            avcodecLoaded = loaded;
    }
    // Only the avcodec result decides this summary; other libraries have had their own warnings by
    // now.
    if (!avcodecLoaded)
        qWarning() << "[ScreenRecorder] bundled FFmpeg preload incomplete (avcodec not loaded)";
}
