/*
 * Decides which directory FFmpeg is taken from and lists the libraries that belong to it.
 * bundledDllDirectory() picks one candidate directory, and bundleDirectoryInUse() reports it only
 * if it was configured or holds a required library. The loading itself is left to
 * RecorderFfmpegApi.
 */
#include "RecorderFfmpegRuntime.h"

#include "RecorderFfmpegApi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

extern "C" {
#include <libavdevice/version.h>
#include <libavfilter/version.h>
}

// The adjacent literals join into one name: "avutil" with a major of 9 gives libavutil.so.9.
#define LM_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)

namespace {

QString programDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // applicationDirPath() needs the application object; before it exists, the link to the running
    // executable gives the directory.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

bool holdsFfmpegLibraries(const QString& dir)
{
    const QDir folder(dir);
    for (const RecorderFfmpegRuntime::Library& library : RecorderFfmpegRuntime::libraries()) {
        // One required library is enough; a folder with only optional ones, such as libvpx, does
        // not count.
        if (library.required
            && !folder.entryList({QString::fromLatin1(library.pattern)}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

} // namespace

// A library stands after those it links against, avutil before avcodec and avfilter before
// avdevice, so keep that order when adding a row. Rows without a soname are the optional ones.
const std::vector<RecorderFfmpegRuntime::Library>& RecorderFfmpegRuntime::libraries()
{
    // On Linux the C runtime and compression libraries always come from the system; the codec
    // libraries are loaded from a bundle when it carries them, otherwise the system's serve.
    // The sonames follow the headers the engine is built against, so the structure layouts match.
    static const std::vector<Library> list = {
        {"libsharpyuv.so*", nullptr, false, Module::None},
        {"libwebp.so*", nullptr, false, Module::None},
        {"libwebpmux.so*", nullptr, false, Module::None},
        {"libvpx.so*", nullptr, false, Module::None},
        {"libopus.so*", nullptr, false, Module::None},
        {"libavutil.so*", LM_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), true, Module::Avutil},
        {"libswresample.so*", LM_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR), true, Module::Swresample},
        {"libswscale.so*", LM_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), true, Module::Swscale},
        {"libavcodec.so*", LM_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), true, Module::Avcodec},
        {"libavformat.so*", LM_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), true, Module::Avformat},
        {"libpostproc.so*", nullptr, false, Module::None},
        {"libavfilter.so*", LM_SONAME("avfilter", LIBAVFILTER_VERSION_MAJOR), true, Module::None},
        {"libavdevice.so*", LM_SONAME("avdevice", LIBAVDEVICE_VERSION_MAJOR), true, Module::None},
    };
    return list;
}

QString RecorderFfmpegRuntime::bundledDllDirectory()
{
    const QByteArray configured = qgetenv("OPALYN_FFMPEG_RUNTIME_DIR");
    if (!configured.isEmpty()) {
        const QString dir = QDir::cleanPath(QString::fromLocal8Bit(configured));
        // mkpath() also succeeds for a directory that exists. If it cannot be made, the search
        // goes on beside the program.
        if (QDir().mkpath(dir))
            return dir;
    }
    const QDir program(programDirectory());
    const QString beside = program.filePath(QStringLiteral("ffmpeg"));
    if (QFileInfo(beside).isDir())
        return beside;
    const QString parent = program.filePath(QStringLiteral("../ffmpeg"));
    if (QFileInfo::exists(parent))
        return QFileInfo(parent).absoluteFilePath();
    // Returned even when it does not exist, so the result alone does not prove that there is a
    // bundle.
    return beside;
}

QString RecorderFfmpegRuntime::bundleDirectoryInUse()
{
    const QString dir = bundledDllDirectory();
    // The comparison tells whether the configured directory was really taken or the search fell
    // back to another. A configured one is reported even while it holds no libraries; otherwise an
    // empty string means no bundle.
    if (!qEnvironmentVariableIsEmpty("OPALYN_FFMPEG_RUNTIME_DIR")
        && dir == QDir::cleanPath(QString::fromLocal8Bit(qgetenv("OPALYN_FFMPEG_RUNTIME_DIR"))))
        return dir;
    return holdsFfmpegLibraries(dir) ? dir : QString();
}

bool RecorderFfmpegRuntime::ensureBundleLoaded()
{
    return RecorderFfmpegApi::instance()->ensureReady();
}

// Not a passive query: it makes the same ensureReady() call as ensureBundleLoaded().
bool RecorderFfmpegRuntime::isBundleLoaded()
{
    return RecorderFfmpegApi::instance()->ensureReady();
}
