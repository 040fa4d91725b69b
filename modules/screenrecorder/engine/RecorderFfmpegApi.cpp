/*
 * Loads the FFmpeg libraries at run time and fills one process-wide table with their function
 * pointers. ensureReady is the way in: under a mutex it loads the modules, compares their versions
 * with the headers and then looks up the symbols, each step relying on the one before. The table
 * may be used only after ensureReady has returned true, because a failed attempt can leave it
 * partly filled.
 */
#include "RecorderFfmpegApi.h"

#include "RecorderFfmpegRuntime.h"

#include <platform/DynamicLibrary.h>

#include <QDebug>
#include <QDir>

#include <mutex>

namespace {

template <typename Pointer>
bool resolveProc(void* module, const char* name, Pointer& target)
{
    // The cast takes its type from the table's field and cannot check it against the real
    // function; the versions compared beforehand are what vouch for the signature. On failure the
    // target is left null.
    target = reinterpret_cast<Pointer>(DynamicLibrary::resolve(module, name));
    if (!target) {
        qWarning() << "[ScreenRecorder] FFmpeg missing symbol:" << name << "in module:"
                   << QDir::fromNativeSeparators(DynamicLibrary::pathOf(module));
    }
    return target != nullptr;
}

void** slotFor(RecorderFfmpegApi& api, RecorderFfmpegRuntime::Module module)
{
    using Module = RecorderFfmpegRuntime::Module;
    switch (module) {
    case Module::Avutil: return &api.avutilModule;
    case Module::Avcodec: return &api.avcodecModule;
    case Module::Avformat: return &api.avformatModule;
    case Module::Swscale: return &api.swscaleModule;
    case Module::Swresample: return &api.swresampleModule;
    // A library marked None has no field in the table: loadInto still loads it and reports
    // success, but stores no handle.
    case Module::None: break;
    }
    return nullptr;
}

bool loadInto(RecorderFfmpegApi& api, const RecorderFfmpegRuntime::Library& library, const QString& path)
{
    const DynamicLibrary::LoadResult loaded = DynamicLibrary::load(path);
    if (!loaded) {
        qWarning() << "[ScreenRecorder] LoadLibraryEx failed:" << path << "error:" << loaded.error;
        return false;
    }
    if (void** slot = slotFor(api, library.module))
        *slot = loaded.handle;
    return true;
}

// A library of another major version has other structure layouts than the ones compiled in;
// using it would corrupt memory, so it is refused before anything is called.
bool versionMatches(void* module, const char* library, const char* function, unsigned expected)
{
    unsigned (*version)() = nullptr;
    if (!resolveProc(module, function, version))
        return false;
    const unsigned loaded = version();
    // Only the major numbers count: a loaded 59.37 passes against headers of 59.18, while 60.3 is
    // refused. A library without its version function has already failed above.
    if (AV_VERSION_MAJOR(loaded) == AV_VERSION_MAJOR(expected))
        return true;
    qWarning().nospace() << "[ScreenRecorder] FFmpeg version mismatch: " << library << " "
                         << AV_VERSION_MAJOR(loaded) << " loaded, " << AV_VERSION_MAJOR(expected)
                         << " expected";
    return false;
}

std::mutex g_bindMutex;

} // namespace

RecorderFfmpegApi* RecorderFfmpegApi::instance()
{
    // Built on the first call; the language makes that initialization happen once even when
    // several threads arrive together.
    static RecorderFfmpegApi api;
    return &api;
}

bool RecorderFfmpegApi::ensureReady()
{
    // The acquire pairs with the release store below: a thread that sees true here also sees the
    // pointers written before it, without taking the lock.
    if (ready.load(std::memory_order_acquire))
        return true;
    // Encoder, mixer and probe threads may ask at the same time as the GUI thread; only one
    // attempt runs, and the others see its complete table.
    const std::lock_guard<std::mutex> lock(g_bindMutex);
    // Another thread may have finished the table while this one waited. The mutex already orders
    // the memory, so a relaxed read is enough.
    if (ready.load(std::memory_order_relaxed))
        return true;
    // A failure is not remembered: ready stays false, and the next call goes through all three
    // steps again.
    if (!loadModules() || !checkVersions() || !resolveSymbols())
        return false;
    // Has to stay behind the last write to the table, since other threads start calling through it
    // as soon as they see true.
    ready.store(true, std::memory_order_release);
    // Asked only for the log line; a build without libvpx still counts as ready.
    const bool vp8 = avcodec_find_encoder_by_name("libvpx") != nullptr;
    qDebug().nospace() << "[ScreenRecorder] bundled FFmpeg API ready (libvpx: " << vp8 << ")";
    return true;
}

bool RecorderFfmpegApi::loadModules()
{
    const QString bundle = RecorderFfmpegRuntime::bundleDirectoryInUse();
    if (bundle.isEmpty()) {
        // No bundle: the distribution's FFmpeg, by the sonames the headers were made for.
        for (const RecorderFfmpegRuntime::Library& library : RecorderFfmpegRuntime::libraries()) {
            // An entry without a system name is passed over here; if it is one of the five core
            // modules, the check at the end fails.
            if (library.systemName && !loadInto(*this, library, QString::fromLatin1(library.systemName)))
                return false;
        }
    } else {
        const QDir dir(bundle);
        if (!dir.exists()) {
            qWarning() << "[ScreenRecorder] FFmpeg bundle directory missing:" << bundle;
            return false;
        }
        for (const RecorderFfmpegRuntime::Library& library : RecorderFfmpegRuntime::libraries()) {
            const QString pattern = QString::fromLatin1(library.pattern);
            // The pattern lets the file name carry a version number; the first match is the one
            // loaded.
            const QStringList matches = dir.entryList({pattern}, QDir::Files, QDir::Unsorted);
            if (matches.isEmpty()) {
                if (!library.required)
                    continue;
                qWarning() << "[ScreenRecorder] FFmpeg missing DLL pattern" << pattern << "in" << bundle;
                return false;
            }
            const QString path = QDir::toNativeSeparators(dir.absoluteFilePath(matches.first()));
            if (!loadInto(*this, library, path))
                return false;
        }
    }
    // Skipped entries do not end the loops above, so this is where a core module that was never
    // loaded turns into a failure.
    return avutilModule && avcodecModule && avformatModule && swscaleModule && swresampleModule;
}

bool RecorderFfmpegApi::checkVersions()
{
    // Stops at the first mismatch, so the log names one library even when several differ.
    return versionMatches(avutilModule, "avutil", "avutil_version", LIBAVUTIL_VERSION_INT)
        && versionMatches(avcodecModule, "avcodec", "avcodec_version", LIBAVCODEC_VERSION_INT)
        && versionMatches(avformatModule, "avformat", "avformat_version", LIBAVFORMAT_VERSION_INT)
        && versionMatches(swscaleModule, "swscale", "swscale_version", LIBSWSCALE_VERSION_INT)
        && versionMatches(swresampleModule, "swresample", "swresample_version", LIBSWRESAMPLE_VERSION_INT);
}

bool RecorderFfmpegApi::resolveSymbols()
{
    if (!avutilModule || !avcodecModule || !avformatModule || !swscaleModule || !swresampleModule) {
        qWarning() << "[ScreenRecorder] bundled FFmpeg core module handles missing";
        return false;
    }
// One name serves as both the symbol's text and the table's field, so the two cannot drift apart:
// LM_BIND(avutilModule, av_strerror) becomes resolveProc(avutilModule, "av_strerror",
// av_strerror).
#define LM_BIND(module, name) resolveProc(module, #name, name)
    // The chain ends at the first missing symbol and leaves the later fields untouched. A function
    // added here needs a field of the same name and the module that exports it, and from then on a
    // library without it makes ensureReady fail.
    return LM_BIND(avutilModule, av_strerror) && LM_BIND(avutilModule, av_frame_alloc)
        && LM_BIND(avutilModule, av_frame_free) && LM_BIND(avutilModule, av_frame_get_buffer)
        && LM_BIND(avutilModule, av_frame_make_writable) && LM_BIND(avutilModule, av_channel_layout_default)
        && LM_BIND(avutilModule, av_channel_layout_copy) && LM_BIND(avutilModule, av_dict_set)
        && LM_BIND(avutilModule, av_dict_free)
        && LM_BIND(avcodecModule, av_packet_alloc) && LM_BIND(avcodecModule, av_packet_free)
        && LM_BIND(avcodecModule, av_packet_unref) && LM_BIND(avcodecModule, av_packet_rescale_ts)
        && LM_BIND(avcodecModule, avcodec_find_encoder_by_name) && LM_BIND(avcodecModule, avcodec_find_decoder)
        && LM_BIND(avcodecModule, avcodec_alloc_context3) && LM_BIND(avcodecModule, avcodec_free_context)
        && LM_BIND(avcodecModule, avcodec_open2) && LM_BIND(avcodecModule, avcodec_parameters_from_context)
        && LM_BIND(avcodecModule, avcodec_parameters_to_context) && LM_BIND(avcodecModule, avcodec_send_frame)
        && LM_BIND(avcodecModule, avcodec_receive_packet) && LM_BIND(avcodecModule, avcodec_send_packet)
        && LM_BIND(avcodecModule, avcodec_receive_frame)
        && LM_BIND(avformatModule, avformat_alloc_output_context2) && LM_BIND(avformatModule, avformat_new_stream)
        && LM_BIND(avformatModule, avformat_free_context) && LM_BIND(avformatModule, avformat_write_header)
        && LM_BIND(avformatModule, avformat_open_input) && LM_BIND(avformatModule, avformat_find_stream_info)
        && LM_BIND(avformatModule, avformat_close_input) && LM_BIND(avformatModule, av_read_frame)
        && LM_BIND(avformatModule, av_interleaved_write_frame) && LM_BIND(avformatModule, av_write_trailer)
        && LM_BIND(avformatModule, avio_open) && LM_BIND(avformatModule, avio_closep)
        && LM_BIND(avformatModule, av_write_frame) && LM_BIND(avformatModule, avio_flush)
        && LM_BIND(avformatModule, av_find_input_format)
        && LM_BIND(swscaleModule, sws_getContext) && LM_BIND(swscaleModule, sws_scale)
        && LM_BIND(swscaleModule, sws_freeContext)
        && LM_BIND(swresampleModule, swr_alloc_set_opts2) && LM_BIND(swresampleModule, swr_init)
        && LM_BIND(swresampleModule, swr_free) && LM_BIND(swresampleModule, swr_convert);
#undef LM_BIND
}
