/*
 * Rewrites a recording into a fresh Matroska or WebM file without re-encoding and puts it in the
 * original's place. finish first checks that a picture decodes, then copies the audio and video
 * packets to a temporary file in the same directory and renames that over the source. Until the
 * rename the source is only read, so a failure or a cancel leaves its content alone. The helpers
 * call FFmpeg through a shared function table, which finish makes ready before it uses them.
 */
#include "RecorderVideoRemuxer.h"

#include "RecorderFfmpegApi.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

RecorderFfmpegApi* ff()
{
    return RecorderFfmpegApi::instance();
}

// Closes the demuxer on every way out; a failed avformat_open_input leaves the pointer null, and
// there is nothing to close.
struct Input
{
    AVFormatContext* context = nullptr;
    ~Input()
    {
        if (context)
            ff()->avformat_close_input(&context);
    }
};

struct Output
{
    AVFormatContext* context = nullptr;
    ~Output()
    {
        if (!context)
            return;
        // avformat_free_context does not close the file, so that comes first. After a complete
        // remux avio_closep has already set pb to null and this step is skipped.
        if (context->pb)
            ff()->avio_closep(&context->pb);
        ff()->avformat_free_context(context);
    }
};

// Whether the first picture of the video stream decodes: a file cut off in its first cluster
// holds nothing worth offering.
bool firstVideoFrameDecodes(const QString& path)
{
    Input input;
    const QByteArray native = QFile::encodeName(path);
    if (ff()->avformat_open_input(&input.context, native.constData(), nullptr, nullptr) < 0
        || ff()->avformat_find_stream_info(input.context, nullptr) < 0)
        return false;
    int video = -1;
    for (unsigned i = 0; i < input.context->nb_streams; ++i)
        if (input.context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            video = int(i);
            break;
        }
    if (video < 0)
        return false;
    const AVCodecParameters* parameters = input.context->streams[video]->codecpar;
    const AVCodec* codec = ff()->avcodec_find_decoder(parameters->codec_id);
    AVCodecContext* decoder = codec ? ff()->avcodec_alloc_context3(codec) : nullptr;
    if (!decoder)
        return false;
    bool decoded = false;
    AVPacket* packet = ff()->av_packet_alloc();
    AVFrame* frame = ff()->av_frame_alloc();
    if (packet && frame && ff()->avcodec_parameters_to_context(decoder, parameters) >= 0
        && ff()->avcodec_open2(decoder, codec, nullptr) >= 0) {
        // The limit of 64 counts packets of all streams, audio included. A decoder may want
        // several packets before it gives a picture, so a failed receive just moves on to the next
        // one.
        for (int read = 0; read < 64 && !decoded && ff()->av_read_frame(input.context, packet) >= 0; ++read) {
            if (packet->stream_index == video && ff()->avcodec_send_packet(decoder, packet) >= 0)
                decoded = ff()->avcodec_receive_frame(decoder, frame) >= 0;
            ff()->av_packet_unref(packet);
        }
    }
    ff()->av_frame_free(&frame);
    ff()->av_packet_free(&packet);
    ff()->avcodec_free_context(&decoder);
    return decoded;
}

// Copies every packet of `from` into a new file `to` of the muxer `format`.
bool remux(const QString& from, const QString& to, const char* format, const std::function<void(int)>& progress,
           const std::atomic<bool>* cancel)
{
    const qint64 size = QFileInfo(from).size();
    int reported = -1;
    Input input;
    if (ff()->avformat_open_input(&input.context, QFile::encodeName(from).constData(), nullptr, nullptr) < 0
        || ff()->avformat_find_stream_info(input.context, nullptr) < 0)
        return false;
    Output output;
    const QByteArray target = QFile::encodeName(to);
    if (ff()->avformat_alloc_output_context2(&output.context, nullptr, format, target.constData()) < 0
        || !output.context)
        return false;
    // Output index for each input stream, -1 for one that is left out: video, subtitle, audio
    // gives 0, -1, 1.
    std::vector<int> streamOf(input.context->nb_streams, -1);
    for (unsigned i = 0; i < input.context->nb_streams; ++i) {
        const AVStream* in = input.context->streams[i];
        const AVMediaType type = in->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* out = ff()->avformat_new_stream(output.context, nullptr);
        // The parameters go over through a codec context: the copy function itself is not bound.
        AVCodecContext* bridge = ff()->avcodec_alloc_context3(nullptr);
        const bool copied = out && bridge && ff()->avcodec_parameters_to_context(bridge, in->codecpar) >= 0
                         && ff()->avcodec_parameters_from_context(out->codecpar, bridge) >= 0;
        ff()->avcodec_free_context(&bridge);
        if (!copied)
            return false;
        // The tag belongs to the source container; zero lets the muxer choose its own.
        out->codecpar->codec_tag = 0;
        // Only a hint: avformat_write_header may replace it, which is why each packet's timestamps
        // are rescaled below.
        out->time_base = in->time_base;
        streamOf[i] = out->index;
    }
    if (ff()->avio_open(&output.context->pb, target.constData(), AVIO_FLAG_WRITE) < 0
        || ff()->avformat_write_header(output.context, nullptr) < 0)
        return false;
    AVPacket* packet = ff()->av_packet_alloc();
    if (!packet)
        return false;
    bool written = true;
    int packets = 0;
    // Reading stops where the file was cut off.
    while (written && ff()->av_read_frame(input.context, packet) >= 0) {
        if (cancel && cancel->load()) {
            written = false;
            ff()->av_packet_unref(packet);
            break;
        }
        // The packet's byte offset in the source serves as progress: 3,000,000 of 4,000,000 bytes
        // reports 75. It stops at 99, as the trailer and the rename are still to come, and a
        // repeated value is not reported.
        if (progress && size > 0 && packet->pos >= 0) {
            const int percent = int(std::min<qint64>(99, packet->pos * 100 / size));
            if (percent != reported)
                progress(reported = percent);
        }
        const int index = packet->stream_index;
        // The map is sized before reading starts, so a stream the demuxer adds later falls outside
        // it and is skipped.
        if (index >= 0 && index < int(streamOf.size()) && streamOf[index] >= 0) {
            const AVStream* in = input.context->streams[index];
            packet->stream_index = streamOf[index];
            ff()->av_packet_rescale_ts(packet, in->time_base, output.context->streams[streamOf[index]]->time_base);
            packet->pos = -1;
            // The interleaving writer takes over the packet's reference and leaves it blank; the
            // unref below then matters for the skipped packets.
            written = ff()->av_interleaved_write_frame(output.context, packet) >= 0;
            ++packets;
        }
        ff()->av_packet_unref(packet);
    }
    ff()->av_packet_free(&packet);
    // A copy without a single packet counts as failed, and the trailer is written only after an
    // unbroken copy.
    written = written && packets > 0 && ff()->av_write_trailer(output.context) >= 0;
    // Closing writes out what is still buffered, so its error counts too. It stands first in the
    // condition so that the file is closed even after a failure.
    written = ff()->avio_closep(&output.context->pb) >= 0 && written;
    return written;
}

} // namespace

bool RecorderVideoRemuxer::finish(const QString& path, const std::function<void(int)>& progress,
                                  const std::atomic<bool>* cancel)
{
    if (!ff()->ensureReady() || !QFileInfo(path).isFile()) {
        qWarning() << "[ScreenRecorder] unfinished recording not remuxed (FFmpeg not ready or no file):" << path;
        return false;
    }
    if (!firstVideoFrameDecodes(path)) {
        qWarning() << "[ScreenRecorder] unfinished recording holds no decodable picture:" << path;
        return false;
    }
    const QFileInfo info(path);
    // Any suffix other than mkv, in whatever case, selects the WebM muxer.
    const bool mkv = info.suffix().compare(QLatin1String("mkv"), Qt::CaseInsensitive) == 0;
    // Made beside it under a fresh name, and renamed over it only when whole.
    QTemporaryFile made(QDir(info.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX.part").arg(info.completeBaseName())));
    if (!made.open())
        return false;
    // Closing keeps the file and its name for FFmpeg to open; the object still deletes it on each
    // early return.
    made.close();
    if (!remux(path, made.fileName(), mkv ? "matroska" : "webm", progress, cancel)) {
        if (cancel && cancel->load()) {
            qInfo() << "[ScreenRecorder] finishing of an unfinished recording stopped; it stays as it was:" << path;
            return false;
        }
        qWarning() << "[ScreenRecorder] unfinished recording could not be remuxed:" << path;
        return false;
    }
    // QTemporaryFile creates its file for the owner alone, so the recording's own permissions are
    // carried over.
    QFile::setPermissions(made.fileName(), QFile(path).permissions());
    // QFile::rename refuses an existing target, while the POSIX rename replaces it in one step
    // within a file system.
    if (std::rename(QFile::encodeName(made.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    made.setAutoRemove(false);
    qInfo() << "[ScreenRecorder] unfinished recording finished:" << path;
    return true;
}
