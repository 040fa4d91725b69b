#include "RecordedFile.h"

#include "RecorderFfmpegApi.h"
#include "RecorderFfmpegProbe.h"

#include <QFile>

namespace {

struct Decoder {
    AVCodecContext* context = nullptr;
    int streamIndex = -1;
};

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

} // namespace

RecordedFile RecordedFile::read(const QString& path)
{
    RecordedFile result;
    RecorderFfmpegApi* api = RecorderFfmpegApi::instance();
    if (!api->ensureReady())
        return result;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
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
    auto receive = [&](Decoder& decoder) {
        while (api->avcodec_receive_frame(decoder.context, frame) >= 0) {
            if (&decoder == &video) {
                if (result.decodedVideoFrames++ == 0)
                    result.firstFrame = toImage(api, frame);
            } else {
                audioSamples += frame->nb_samples;
            }
        }
    };
    while (api->av_read_frame(input, packet) >= 0) {
        Decoder* decoder = packet->stream_index == video.streamIndex ? &video
            : packet->stream_index == audio.streamIndex             ? &audio
                                                                    : nullptr;
        if (decoder == &video) {
            const AVRational base = input->streams[video.streamIndex]->time_base;
            result.videoPtsMs << packet->pts * 1000 * base.num / base.den;
            result.videoKeyPackets << bool(packet->flags & AV_PKT_FLAG_KEY);
        }
        if (decoder && decoder->context && api->avcodec_send_packet(decoder->context, packet) >= 0)
            receive(*decoder);
        api->av_packet_unref(packet);
    }
    for (Decoder* decoder : {&video, &audio}) {
        if (decoder->context && api->avcodec_send_packet(decoder->context, nullptr) >= 0)
            receive(*decoder);
        api->avcodec_free_context(&decoder->context);
    }
    if (audio.streamIndex >= 0) {
        const int rate = input->streams[audio.streamIndex]->codecpar->sample_rate;
        result.audioSeconds = rate > 0 ? double(audioSamples) / rate : 0.0;
    }
    api->av_frame_free(&frame);
    api->av_packet_free(&packet);
    api->avformat_close_input(&input);
    result.durationSeconds = RecorderFfmpegProbe::probeContainerDurationSec(path);
    return result;
}
