/*
 * Measures a finished recording by decoding it whole, so that tests can compare its pictures,
 * sound and timing with what was recorded. read() opens the first video and the first audio
 * stream, feeds packets to their decoders, and gathers packet times on the way in and pictures and
 * sample positions on the way out. Sample counts become milliseconds only at the end, once the
 * start time of the sound is known. faultsOf() builds on read() and, where installed, ffprobe to
 * reduce a file to one message.
 */
#include "RecordedFile.h"

#include "RecorderFfmpegApi.h"
#include "RecorderFfmpegProbe.h"
#include "WebpAnimation.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

namespace {

// An index of -1 matches no packet. The context may be allocated without being open, so it is
// freed whether or not opening worked.
struct Decoder {
    AVCodecContext* context = nullptr;
    int streamIndex = -1;
};

// The index is set only once a codec is found: a stream FFmpeg cannot decode leaves it at -1, its
// packets are skipped, and a later stream of the same type may take its place.
bool openDecoder(RecorderFfmpegApi* api, AVStream* stream, Decoder& decoder)
{
    const AVCodec* codec = api->avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return false;
    decoder.context = api->avcodec_alloc_context3(codec);
    decoder.streamIndex = stream->index;
    return decoder.context && api->avcodec_parameters_to_context(decoder.context, stream->codecpar) >= 0
        && api->avcodec_open2(decoder.context, codec, nullptr) >= 0;
}

QImage toImage(RecorderFfmpegApi* api, const AVFrame* frame)
{
    // swscale's vector code may write past the last pixel of a row whose width is not a
    // multiple of 16: convert into a padded image and cut it to size.
    QImage image((frame->width + 31) / 32 * 32, frame->height + 1, QImage::Format_RGB32);
    // The size stays the same, so this only converts the pixel format; BGRA is the byte order of
    // Format_RGB32 on little-endian machines. A frame 100 pixels wide is written into an image 128
    // wide.
    SwsContext* scaler = api->sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                             frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                             nullptr, nullptr);
    if (!scaler)
        return QImage();
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    api->sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    api->sws_freeContext(scaler);
    return image.copy(0, 0, frame->width, frame->height);
}

// The index of the first sample of frame at or above level (any channel), or -1.
int firstSampleAbove(const AVFrame* frame, float level)
{
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_S16P;
    const bool floats = frame->format == AV_SAMPLE_FMT_FLT || frame->format == AV_SAMPLE_FMT_FLTP;
    if (!floats && frame->format != AV_SAMPLE_FMT_S16 && frame->format != AV_SAMPLE_FMT_S16P)
        return -1;
    for (int i = 0; i < frame->nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Planar sound has one array per channel, packed sound one array for all. In stereo,
            // sample 5 of channel 1 is data[1][5] when planar and data[0][11] when packed.
            const int plane = planar ? c : 0;
            const int index = planar ? i : i * channels + c;
            const float value = floats ? reinterpret_cast<const float*>(frame->data[plane])[index]
                                       : reinterpret_cast<const qint16*>(frame->data[plane])[index] / 32768.0f;
            if (std::abs(value) >= level)
                return i;
        }
    }
    return -1;
}

// Follows quiet stretches between audible samples across frames.
struct QuietRuns {
    bool loudSeen = false;
    qint64 run = 0;
    qint64 longest = 0;

    // Carries its counts from frame to frame, so a gap that spans several frames is measured as
    // one. Sample formats other than 16-bit and float are ignored.
    void add(const AVFrame* frame, float level)
    {
        const int channels = frame->ch_layout.nb_channels;
        const bool planar = frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_S16P;
        const bool floats = frame->format == AV_SAMPLE_FMT_FLT || frame->format == AV_SAMPLE_FMT_FLTP;
        if (!floats && frame->format != AV_SAMPLE_FMT_S16 && frame->format != AV_SAMPLE_FMT_S16P)
            return;
        for (int i = 0; i < frame->nb_samples; ++i) {
            bool loud = false;
            for (int c = 0; c < channels && !loud; ++c) {
                const int plane = planar ? c : 0;
                const int index = planar ? i : i * channels + c;
                const float value = floats ? reinterpret_cast<const float*>(frame->data[plane])[index]
                                           : reinterpret_cast<const qint16*>(frame->data[plane])[index] / 32768.0f;
                loud = std::abs(value) >= level;
            }
            if (loud) {
                // A run counts only when a loud sample ends it and another came before it. With
                // 100 quiet samples, a loud one, 30 quiet, a loud one and 500 quiet, the longest
                // is 30: lead-in and tail are left out.
                if (loudSeen)
                    longest = std::max(longest, run);
                loudSeen = true;
                run = 0;
            } else {
                ++run;
            }
        }
    }
};

} // namespace

// Returns a result with opened false when FFmpeg is not ready or the file cannot be read as media;
// docType may be filled even then. eachFrame is called during the read, in the order the decoder
// puts pictures out, so a long file need not be held in memory.
RecordedFile RecordedFile::read(const QString& path, const std::function<void(const QImage&)>& eachFrame)
{
    RecordedFile result;
    RecorderFfmpegApi* api = RecorderFfmpegApi::instance();
    if (!api->ensureReady())
        return result;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // The document type is taken from the raw header because FFmpeg has a single demuxer for
        // WebM and Matroska, whose name does not tell them apart.
        const QByteArray head = file.read(64);
        result.docType = head.contains("webm") ? "webm" : head.contains("matroska") ? "matroska" : QByteArray();
    }

    AVFormatContext* input = nullptr;
    if (api->avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return result;
    if (api->avformat_find_stream_info(input, nullptr) < 0) {
        api->avformat_close_input(&input);
        return result;
    }
    result.opened = true;
    result.containerName = QString::fromLatin1(input->iformat->name);

    Decoder video, audio;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && video.streamIndex < 0) {
            result.videoCodecId = stream->codecpar->codec_id;
            result.width = stream->codecpar->width;
            result.height = stream->codecpar->height;
            openDecoder(api, stream, video);
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && audio.streamIndex < 0) {
            result.audioCodecId = stream->codecpar->codec_id;
            openDecoder(api, stream, audio);
        }
    }

    AVPacket* packet = api->av_packet_alloc();
    AVFrame* frame = api->av_frame_alloc();
    qint64 audioSamples = 0;
    qint64 firstAudibleSample = -1;
    qint64 firstAudioPacketMs = 0;
    bool audioPacketSeen = false;
    QuietRuns quiet;
    // One packet can yield no frame or several, so this takes frames until the decoder has no
    // more. Both decoders share the one frame object, whose content is replaced by each receive.
    auto receive = [&](Decoder& decoder) {
        while (api->avcodec_receive_frame(decoder.context, frame) >= 0) {
            if (&decoder == &video) {
                // The count rises before eachFrame is called, so a count of 1 marks the first
                // picture, which is then passed on without converting it twice.
                if (result.decodedVideoFrames++ == 0)
                    result.firstFrame = toImage(api, frame);
                if (eachFrame)
                    eachFrame(result.decodedVideoFrames == 1 ? result.firstFrame : toImage(api, frame));
            } else {
                // Decoded sound starts where it is played: the codec's delay is already skipped.
                if (firstAudibleSample < 0) {
                    const int audible = firstSampleAbove(frame, 0.05f);
                    // A position in samples from the start of the decoded sound: samples of
                    // earlier frames plus the offset in this one. It must be taken before
                    // audioSamples grows by this frame.
                    if (audible >= 0)
                        firstAudibleSample = audioSamples + audible;
                }
                // A 440 Hz tone stays below this for no more than a sample at each zero crossing.
                quiet.add(frame, 0.02f);
                audioSamples += frame->nb_samples;
            }
        }
    };
    while (api->av_read_frame(input, packet) >= 0) {
        Decoder* decoder = packet->stream_index == video.streamIndex ? &video
            : packet->stream_index == audio.streamIndex             ? &audio
                                                                    : nullptr;
        if (decoder == &audio && !audioPacketSeen && packet->pts != AV_NOPTS_VALUE) {
            const AVRational base = input->streams[audio.streamIndex]->time_base;
            // Multiplies before dividing to keep the fraction: with a time base of 1/48000, a
            // timestamp of 96000 becomes 2000 ms.
            firstAudioPacketMs = packet->pts * 1000 * base.num / base.den;
            audioPacketSeen = true;
        }
        if (decoder == &video) {
            const AVRational base = input->streams[video.streamIndex]->time_base;
            // Times and key flags are listed in packet order, one entry per video packet, even for
            // packets the decoder refuses. The end is a running maximum, so it does not depend on
            // that order.
            result.videoPtsMs << packet->pts * 1000 * base.num / base.den;
            result.videoEndMs = std::max<qint64>(result.videoEndMs, (packet->pts + packet->duration) * 1000 * base.num / base.den);
            result.videoKeyPackets << bool(packet->flags & AV_PKT_FLAG_KEY);
        }
        if (decoder && decoder->context && api->avcodec_send_packet(decoder->context, packet) >= 0)
            receive(*decoder);
        api->av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, which releases the frames it still
    // holds back. Without this step the last pictures or sound could be missing from the counts.
    for (Decoder* decoder : {&video, &audio}) {
        if (decoder->context && api->avcodec_send_packet(decoder->context, nullptr) >= 0)
            receive(*decoder);
        api->avcodec_free_context(&decoder->context);
    }
    if (audio.streamIndex >= 0) {
        const int rate = input->streams[audio.streamIndex]->codecpar->sample_rate;
        result.audioSeconds = rate > 0 ? double(audioSamples) / rate : 0.0;
        // 4800 quiet samples at 48000 Hz make 100 ms.
        result.longestQuietMs = rate > 0 ? quiet.longest * 1000 / rate : 0;
        if (rate > 0 && audioPacketSeen) {
            // The first packet's time plus the codec's delay (Opus's pre-skip) is where the
            // sound begins to play.
            const int delay = input->streams[audio.streamIndex]->codecpar->initial_padding;
            // With a first packet at 0 ms and a delay of 312 samples at 48000 Hz, the sound starts
            // at 6.5 ms. The fraction is kept here and each result is rounded once.
            const double startMs = firstAudioPacketMs + 1000.0 * delay / rate;
            result.audioStartMs = qRound64(startMs);
            result.audioEndMs = qRound64(startMs + 1000.0 * audioSamples / rate);
            result.audible = firstAudibleSample >= 0;
            if (result.audible)
                result.firstAudibleMs = qRound64(startMs + 1000.0 * firstAudibleSample / rate);
        }
    }
    api->av_frame_free(&frame);
    api->av_packet_free(&packet);
    api->avformat_close_input(&input);
    result.durationSeconds = RecorderFfmpegProbe::probeContainerDurationSec(path);
    return result;
}

// An empty string means no fault was found; otherwise the text names the first one. The cheap
// checks come first, and ffprobe gives a second opinion independent of the FFmpeg calls above.
QString RecordedFile::faultsOf(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return QStringLiteral("no file");
    if (path.endsWith(QLatin1String(".webp"))) {
        const WebpAnimation animation = WebpAnimation::read(path);
        const bool whole = animation.frames > 0 && animation.durationMs > 0;
        QFile file(path);
        const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
        // A RIFF header stores the file's size without its own first 8 bytes, lowest byte first: a
        // file of 1000 bytes holds 992, as E0 03 00 00. A writer that stopped early leaves a size
        // that does not match.
        const qint64 riffSize = head.size() == 8 ? qint64(quint8(head[4])) | qint64(quint8(head[5])) << 8
                                                       | qint64(quint8(head[6])) << 16 | qint64(quint8(head[7])) << 24
                                                 : -1;
        return whole && riffSize + 8 == file.size() ? QString() : QStringLiteral("an unfinished WebP");
    }
    const RecordedFile file = read(path);
    if (!file.opened || file.decodedVideoFrames < 1)
        return QStringLiteral("no pictures");
    // ffprobe is optional: on a machine without it, a file that yielded at least one picture
    // passes.
    if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        return QString();
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(30000))
        return QStringLiteral("ffprobe did not end");
    const QString errors = QString::fromUtf8(probe.readAllStandardError()).trimmed();
    // At the error log level ffprobe stays quiet about a sound file, so whatever it prints there
    // counts as a fault and is returned word for word.
    if (!errors.isEmpty())
        return errors;
    // The arguments reduce the output to the bare number of seconds. For an unknown length ffprobe
    // prints N/A, which converts to 0 and is reported.
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble() > 0 ? QString()
                                                                                    : QStringLiteral("no length");
}
