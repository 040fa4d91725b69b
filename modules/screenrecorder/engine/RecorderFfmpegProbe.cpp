/*
 * Answers whether an encoder, a recording format or an animation can be written, and reads a media
 * file's length. An encoder is looked for in two ways: as text in the bundled avcodec file, or by
 * asking the loaded library. Both format queries run through formatEncodable(), which is handed
 * the check to use. Each FFmpeg call comes after ensureReady() has succeeded.
 */
#include "RecorderFfmpegProbe.h"

#include "RecorderFfmpegApi.h"
#include "RecorderFfmpegRuntime.h"
#include "RecorderFormatProfile.h"

#include <QDir>
#include <QFile>

namespace {

RecorderFfmpegApi* api()
{
    return RecorderFfmpegApi::instance();
}

bool runtimeHasEncoder(const char* name)
{
    return name && api()->ensureReady() && api()->avcodec_find_encoder_by_name(name) != nullptr;
}

// A hit shows only that the name occurs somewhere in the file's bytes; runtimeHasEncoder() asks
// the library itself.
bool bundledAvcodecContains(const char* name)
{
    const QDir dir(RecorderFfmpegRuntime::bundledDllDirectory());
    const QStringList files = dir.entryList({QStringLiteral("libavcodec.so*")}, QDir::Files, QDir::Unsorted);
    if (files.isEmpty())
        return false;
    QFile file(dir.absoluteFilePath(files.first()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll().contains(QByteArray(name));
}

bool formatEncodable(int videoFileFormat, bool (*available)(const char*))
{
    const RecorderFormatProfile profile = RecorderFormatProfile::forToolbarVideoFormat(videoFileFormat);
    if (!profile.videoEncoderName || !available(profile.videoEncoderName))
        return false;
    // Without audio, or without a named audio encoder, the left side is true and the video encoder
    // alone decides.
    return !(profile.hasAudio && profile.audioEncoderName) || available(profile.audioEncoderName);
}

} // namespace

bool RecorderFfmpegProbe::isBundleReady()
{
    return api()->ensureReady();
}

bool RecorderFfmpegProbe::isEncoderAvailable(const char* name)
{
    if (!name)
        return false;
    // A hit in the file answers without ensureReady(); a miss still goes to the lookup, which can
    // find an encoder when no bundle exists.
    return bundledAvcodecContains(name) || runtimeHasEncoder(name);
}

bool RecorderFfmpegProbe::isEncoderRuntimeAvailable(const char* name)
{
    return runtimeHasEncoder(name);
}

bool RecorderFfmpegProbe::isVideoFileFormatAvailable(int videoFileFormat)
{
    return formatEncodable(videoFileFormat, &RecorderFfmpegProbe::isEncoderAvailable);
}

bool RecorderFfmpegProbe::isVideoFileFormatRuntimeEncodable(int videoFileFormat)
{
    return formatEncodable(videoFileFormat, &runtimeHasEncoder);
}

bool RecorderFfmpegProbe::isAnimatedGifAvailable()
{
    return isEncoderAvailable("gif");
}

const char* RecorderFfmpegProbe::resolveAnimatedWebpEncoderName()
{
    return runtimeHasEncoder("libwebp") || isEncoderAvailable("libwebp") ? "libwebp" : nullptr;
}

bool RecorderFfmpegProbe::isAnimatedWebpAvailable()
{
    if (!resolveAnimatedWebpEncoderName() || !api()->ensureReady())
        return false;
    AVFormatContext* context = nullptr;
    // Having the encoder is not enough: the muxer must exist too. No file is opened here.
    const int result = api()->avformat_alloc_output_context2(&context, nullptr, "webp", nullptr);
    const bool ok = result >= 0 && context;
    if (context)
        api()->avformat_free_context(context);
    return ok;
}

const char* RecorderFfmpegProbe::resolveVp8EncoderName()
{
    return isEncoderAvailable("libvpx") ? "libvpx" : nullptr;
}

double RecorderFfmpegProbe::probeContainerDurationSec(const QString& path)
{
    if (!api()->ensureReady() || path.trimmed().isEmpty())
        return -1.0;
    AVFormatContext* input = nullptr;
    const QByteArray native = QDir::toNativeSeparators(path).toUtf8();
    // A failed open leaves no context behind, so this return has nothing to close.
    if (api()->avformat_open_input(&input, native.constData(), nullptr, nullptr) < 0)
        return -1.0;
    double seconds = -1.0;
    if (api()->avformat_find_stream_info(input, nullptr) >= 0) {
        if (input->duration > 0) {
            // The container's duration is in microseconds: 2500000 gives 2.5 seconds.
            seconds = double(input->duration) / 1000000.0;
        } else {
            for (unsigned i = 0; i < input->nb_streams; ++i) {
                const AVStream* stream = input->streams[i];
                if (stream->codecpar && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && stream->duration > 0
                    && stream->time_base.den > 0) {
                    // Stream durations count time_base ticks: 5000 ticks of 1/1000 give 5.0
                    // seconds.
                    seconds = double(stream->duration) * stream->time_base.num / stream->time_base.den;
                    break;
                }
            }
        }
    }
    // Reached also when no stream info was found, so an opened input is always released.
    api()->avformat_close_input(&input);
    return seconds;
}
