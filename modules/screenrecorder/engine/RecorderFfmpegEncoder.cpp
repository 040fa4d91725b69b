/*
 * Records images and PCM audio into one container file through FFmpeg functions bound at run time,
 * and turns a directory of numbered still images into an animation with the same encoder. open()
 * builds muxer, streams and codecs and writes the header; then video goes through image scaling,
 * encoder and packet drain, while audio goes through a resampler and a sample queue to its own
 * encoder. Both streams meet at the muxer, under a shared lock and a check that the disk keeps
 * room for the file's end. closeAndFinalize() must run last: it drains the encoders, writes the
 * trailer and frees everything, and it also serves as the cleanup of a failed open(). Write errors
 * are kept in an atomic that holds the first one, so callers can ask for it at any time.
 */
#include "RecorderFfmpegEncoder.h"

#include "RecorderAnimFrameWriter.h"

#include "RecorderFfmpegApi.h"
#include "RecorderFfmpegRuntime.h"
#include "RecorderOutputRoom.h"

#include <QAudioFormat>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

// Everything one recording owns between open() and closeAndFinalize(). The FFmpeg pointers are
// null while nothing is open, and the cleanup relies on that to run at any stage of a
// half-finished open().
struct RecorderFfmpegEncoder::Impl
{
    AVFormatContext* formatContext = nullptr;
    AVCodecContext* videoCodecContext = nullptr;
    AVCodecContext* audioCodecContext = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* videoScaler = nullptr;
    // The GIF path scales into rgbFrame first, because the palette indices are computed here from
    // RGB24 rather than by the scaler.
    SwsContext* gifScaler = nullptr;
    AVFrame* rgbFrame = nullptr;
    // Entries are 0xAARRGGBB values.
    quint32 palette[256] = {};
    bool paletteReady = false;
    SwrContext* resampler = nullptr;
    AVFrame* videoFrame = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    // The audio path's own packet: audio and video drain their encoders at the same time.
    AVPacket* audioPacket = nullptr;
    bool pal8Mode = false;
    // One past the highest frame index sent so far; the writeVideoFrame overload without an index
    // appends here.
    qint64 nextVideoIndex = 0;
    std::atomic<qint64> videoFramesWritten{0}; // read without the lock
    // Length of one frame in ticks of the video codec's time base, which is 1 when that base is
    // 1/fps.
    qint64 frameDuration = 1;
    // Counted in samples per channel, which equals ticks of the 1/48000 audio time base.
    qint64 nextAudioPts = 0;
    int fps = 30;
    // One-shot: the next video frame sent takes it and clears it.
    bool keyframeRequested = false;
    int quality = RecorderFfmpegEncoder::High;
    // The input format the current resampler was built for. These defaults do not stand for a
    // ready resampler; the null pointer is what causes the first one to be made.
    int inputSampleRate = 48000;
    AVSampleFormat inputSampleFormat = AV_SAMPLE_FMT_S16;
    int inputChannels = 2;
    // Interleaved float samples, already at the encoder's rate and channel count, waiting until a
    // whole codec frame is there.
    QByteArray audioFifo;
    qint64 pcmChunks = 0;
    qint64 audioFramesEncoded = 0;
    bool audioRequested = false;
    bool videoCodecOpen = false;
    bool audioCodecOpen = false;
    bool headerWritten = false;
    // A negative FFmpeg error code, or 0 for none. It is set by compare-and-exchange from 0, so
    // the first cause is kept and later failures that follow from it do not hide it.
    std::atomic<int> writeError{0};
    // A positive system error number, unlike the negative codes in writeError.
    int openError = 0;
    bool madeFile = false;
    // The file and the room its end needs; measured again at each flush.
    RecorderOutputRoom room;
    // The image size the scaler was made for; another size gets a new scaler instead of a
    // scaler reading past the end of a smaller image.
    QSize scalerSourceSize;
    // The scaler of convertVideoFrame, which runs beside the encode on another thread.
    SwsContext* convertScaler = nullptr;
    QSize convertScalerSize;
    // A video frame's encode takes tens of milliseconds; audio arrives on the GUI thread every
    // 20 ms. Each stream encodes under its own lock and only the muxer write is shared, so an
    // audio write never waits for a video encode. Order when nested: video, audio, muxer.
    QMutex videoMutex;
    QMutex audioMutex;
    QMutex muxMutex;
    QMutex convertMutex; // taken last when nested
};

namespace {

RecorderFfmpegApi* ff()
{
    return RecorderFfmpegApi::instance();
}

// Before the function table is ready av_strerror may still be a null pointer, so the bare number
// is given then. The buffer starts zeroed and its length is bounded, so an unterminated text
// cannot be read past its end.
QString avErrorString(int code)
{
    if (!ff()->ready.load(std::memory_order_acquire))
        return QString::number(code);
    char buffer[64] = {};
    ff()->av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer, int(qstrnlen(buffer, sizeof buffer)));
}

// Such a muxer handles its output itself: no AVIOContext may be opened for it, flushed or closed
// here.
bool muxerWithoutFile(const AVFormatContext* context)
{
    return context->oformat && (context->oformat->flags & AVFMT_NOFILE);
}

// These containers store the codec's setup data once in their header instead of in the stream. The
// encoder must be told so before it is opened.
bool muxerWantsGlobalHeader(const AVFormatContext* context)
{
    return context->oformat && (context->oformat->flags & AVFMT_GLOBALHEADER);
}

// Fills the 256 entries with 8 red, 8 green and 4 blue levels spread over 0 to 255. Red 7, green
// 0, blue 3 lands at index 7*32 + 0*4 + 3 = 227 and gives 0xFFFF00FF. The integer division rounds
// down, so red level 1 is 255/7 = 36.
void buildPalette(quint32* palette)
{
    for (int r = 0; r < 8; ++r) {
        for (int g = 0; g < 8; ++g) {
            for (int b = 0; b < 4; ++b) {
                const quint32 red = 255u * r / 7, green = 255u * g / 7, blue = 255u * b / 3;
                palette[r * 32 + g * 4 + b] = 0xFF000000u | (red << 16) | (green << 8) | blue;
            }
        }
    }
}

// A PAL8 frame carries its palette in the second plane, four bytes per entry. The bytes go out as
// B, G, R, A, with alpha fixed at 255 so that no entry is transparent.
void writePal8PaletteToFrame(const quint32* palette, AVFrame* frame)
{
    if (!frame || !frame->data[1]) {
        qWarning() << "[ScreenRecorder] writePal8PaletteToFrame: invalid frame";
        return;
    }
    uint8_t* out = frame->data[1];
    for (int i = 0; i < 256; ++i) {
        out[i * 4 + 0] = uint8_t(palette[i] & 0xFF);
        out[i * 4 + 1] = uint8_t((palette[i] >> 8) & 0xFF);
        out[i * 4 + 2] = uint8_t((palette[i] >> 16) & 0xFF);
        out[i * 4 + 3] = 255;
    }
}

// Nearest palette entry by squared RGB distance; a tie keeps the lower index. The palette of
// buildPalette is the full grid of 8 red, 8 green and 4 blue levels at index r*32 + g*4 + b, and
// the squared distance is a sum over the channels, so the nearest entry is the nearest level of
// each channel on its own: three table look-ups per pixel give exactly what a search of all 256
// entries gives (ties in a channel keep the lower level, which is the lower index). Any other
// palette is searched entry by entry.
void quantizeRgb24FrameToPal8(const quint32* palette, const AVFrame* rgb, AVFrame* pal8)
{
    // The channels are split once here, so the loops below do not shift and mask for each pixel.
    int red[256], green[256], blue[256];
    for (int i = 0; i < 256; ++i) {
        red[i] = int((palette[i] >> 16) & 0xFF);
        green[i] = int((palette[i] >> 8) & 0xFF);
        blue[i] = int(palette[i] & 0xFF);
    }
    bool grid = true;
    // Entry i must have the red of entry (i/32)*32, the green of entry (i/4 % 8)*4 and the blue of
    // entry i % 4. Entry 37, for example, is compared with entries 32, 4 and 1. One mismatch sends
    // the whole frame to the full search.
    for (int i = 0; i < 256 && grid; ++i)
        grid = red[i] == red[(i / 32) * 32] && green[i] == green[(i / 4 % 8) * 4] && blue[i] == blue[i % 4];
    if (grid) {
        uint8_t redIndex[256], greenIndex[256], blueIndex[256];
        // The strict comparison keeps the earlier level on a tie: value 18 lies 18 away from both
        // 0 and 36 and gets level 0.
        const auto nearestLevel = [](int value, const int* levels, int count) {
            int best = 0;
            int bestDistance = std::numeric_limits<int>::max();
            for (int level = 0; level < count; ++level) {
                const int d = (value - levels[level]) * (value - levels[level]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = level;
                }
            }
            return best;
        };
        int redLevels[8], greenLevels[8], blueLevels[4];
        for (int level = 0; level < 8; ++level) {
            redLevels[level] = red[level * 32];
            greenLevels[level] = green[level * 4];
        }
        for (int level = 0; level < 4; ++level)
            blueLevels[level] = blue[level];
        for (int v = 0; v < 256; ++v) {
            // The tables hold each level already multiplied by its index step, so a pixel needs
            // just two additions. The largest sum is 224 + 28 + 3 = 255, which still fits the
            // byte.
            redIndex[v] = uint8_t(nearestLevel(v, redLevels, 8) * 32);
            greenIndex[v] = uint8_t(nearestLevel(v, greenLevels, 8) * 4);
            blueIndex[v] = uint8_t(nearestLevel(v, blueLevels, 4));
        }
        for (int y = 0; y < pal8->height; ++y) {
            // Rows start at multiples of linesize, which may be larger than the visible row
            // because of alignment padding. The offset is computed in pointer width so that a
            // large frame does not overflow an int.
            const uint8_t* in = rgb->data[0] + qptrdiff(y) * rgb->linesize[0];
            uint8_t* out = pal8->data[0] + qptrdiff(y) * pal8->linesize[0];
            for (int x = 0; x < pal8->width; ++x)
                out[x] = uint8_t(redIndex[in[x * 3]] + greenIndex[in[x * 3 + 1]] + blueIndex[in[x * 3 + 2]]);
        }
        return;
    }
    for (int y = 0; y < pal8->height; ++y) {
        const uint8_t* in = rgb->data[0] + qptrdiff(y) * rgb->linesize[0];
        uint8_t* out = pal8->data[0] + qptrdiff(y) * pal8->linesize[0];
        for (int x = 0; x < pal8->width; ++x) {
            const int r = in[x * 3], g = in[x * 3 + 1], b = in[x * 3 + 2];
            int best = 0;
            int bestDistance = std::numeric_limits<int>::max();
            // The greatest possible distance is 3 * 255 * 255 = 195075, well within an int.
            for (int i = 0; i < 256; ++i) {
                const int dr = r - red[i], dg = g - green[i], db = b - blue[i];
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = i;
                }
            }
            out[x] = uint8_t(best);
        }
    }
}

// Qt's 32-bit formats are B, G, R, A in memory on little-endian machines; others become RGB32.
QImage bgraImage(const QImage& source)
{
    // These three formats share one memory layout, so the image is passed on without converting
    // its pixels. A null image fails this test and stays null through the conversion; the callers
    // check for that afterwards.
    if (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
        || source.format() == QImage::Format_ARGB32_Premultiplied)
        return source;
    return source.convertToFormat(QImage::Format_RGB32);
}

// A picture of the encoder's size and pixel format.
RecorderVideoPicture allocateVideoPicture(const AVCodecContext* video)
{
    RecorderVideoPicture picture(ff()->av_frame_alloc());
    AVFrame* frame = picture.frame();
    if (!frame)
        return {};
    // Format and size must be set before av_frame_get_buffer, which works out the planes and their
    // strides from them.
    frame->format = video->pix_fmt;
    frame->width = video->width;
    frame->height = video->height;
    if (ff()->av_frame_get_buffer(frame, 32) < 0)
        return {};
    return picture;
}

// Scales a BGRA image into target's size and pixel format. The scaler is made for the image's
// size and made again when that changes, instead of reading past the end of a smaller image.
bool scaleImageInto(const QImage& image, AVFrame* target, int flags, SwsContext** scaler, QSize* scalerSize)
{
    // The scaler reads chroma in pixel pairs: an odd width makes it read one pixel past the right
    // edge, which in a frame cut out of the screen is whatever lies beside the selection. Where the
    // target is narrower anyway (an odd selection encoded at the even width below it), the last
    // column goes instead.
    const bool oddWider = image.width() % 2 == 1 && target->width < image.width();
    // A 641 pixel wide image going to a 640 wide target is read as 640 wide. The stride passed
    // below still spans the whole row, so the last column is just stepped over and no pixels are
    // copied.
    const QSize source(oddWider ? image.width() - 1 : image.width(), image.height());
    // Only the source size is compared. The target's size and format must therefore stay the same
    // for the life of a scaler, which holds because they come from the codec context and
    // closeAndFinalize() drops the scalers together with it. If making one fails, the pointer is
    // left null and the next image tries again.
    if (!*scaler || source != *scalerSize) {
        ff()->sws_freeContext(*scaler);
        *scaler = ff()->sws_getContext(source.width(), source.height(), AV_PIX_FMT_BGRA, target->width, target->height,
                                       AVPixelFormat(target->format), flags, nullptr, nullptr, nullptr);
        if (!*scaler)
            return false;
        *scalerSize = source;
    }
    const uint8_t* sourcePlanes[4] = {image.constBits(), nullptr, nullptr, nullptr};
    // The stride comes from the image itself, since Qt may pad rows and a cropped view may keep
    // the stride of its parent.
    const int sourceStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    ff()->sws_scale(*scaler, sourcePlanes, sourceStrides, 0, source.height(), target->data, target->linesize);
    return true;
}

// Ends the muxer's current cluster and hands the buffered bytes to the system.
void flushMuxer(AVFormatContext* format)
{
    // A null packet is a flush request that only muxers with this flag understand. It has to come
    // before avio_flush, because it moves data from the muxer into the I/O buffer that avio_flush
    // then empties. The caller holds muxMutex.
    if (format->oformat->flags & AVFMT_ALLOW_FLUSH)
        ff()->av_write_frame(format, nullptr);
    ff()->avio_flush(format->pb);
}

// A packet reaches the muxer only while the disk keeps room for the file's end; one refused is
// dropped with every one after it, so the file ends at the last packet written.
bool drainEncoderPackets(AVCodecContext* context, AVStream* stream, AVFormatContext* format, AVPacket* packet,
                         bool flush, qint64 fallbackDuration, QMutex* muxMutex, RecorderOutputRoom* room)
{
    if (!context || !stream || !format || !packet)
        return false;
    if (flush) {
        // A null frame switches the encoder to draining, so that it gives out whatever it still
        // holds. AVERROR_EOF means it was already draining; the loop below can still collect what
        // is left.
        const int sent = ff()->avcodec_send_frame(context, nullptr);
        if (sent < 0 && sent != AVERROR_EOF) {
            qWarning() << "[ScreenRecorder] avcodec_send_frame flush:" << avErrorString(sent);
            return false;
        }
    }
    // One frame may yield no packet, one or several. EAGAIN means the encoder wants more input and
    // EOF that a drain is complete, so both are the normal way out.
    for (;;) {
        const int received = ff()->avcodec_receive_packet(context, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0) {
            qWarning() << "[ScreenRecorder] avcodec_receive_packet:" << avErrorString(received);
            return false;
        }
        // The fallback is in codec ticks, so it has to be filled in before the rescale. The audio
        // path passes 0, which leaves the encoder's own durations alone.
        if (fallbackDuration > 0 && packet->duration < 1)
            packet->duration = fallbackDuration;
        // The muxer may have replaced the stream's time base when the header was written. With a
        // codec base of 1/30 and a stream base of 1/1000, timestamp 45 becomes 1500.
        ff()->av_packet_rescale_ts(packet, context->time_base, stream->time_base);
        packet->stream_index = stream->index;
        int written = 0;
        bool admitted = true;
        {
            // The lock covers just the room check and the write, not the encoding, so the other
            // stream waits no longer than one packet. The flush handed to admit() relies on this
            // lock already being held.
            QMutexLocker muxLocker(muxMutex);
            admitted = !room || room->admit(packet->size, [format] { flushMuxer(format); });
            if (admitted)
                written = ff()->av_interleaved_write_frame(format, packet);
        }
        // av_interleaved_write_frame takes over the packet's data and leaves it blank even on
        // failure, where this does nothing. A refused packet still holds its data and would leak
        // without it.
        ff()->av_packet_unref(packet);
        if (!admitted)
            return false;
        if (written < 0) {
            qWarning() << "[ScreenRecorder] av_interleaved_write_frame:" << avErrorString(written);
            return false;
        }
    }
}

// Hands one frame to the encoder and collects every packet that is ready. Emptying the encoder
// after each frame keeps the next avcodec_send_frame from being turned away with EAGAIN. The
// caller holds the lock of the stream that context and packet belong to.
bool sendFrameAndDrainPackets(AVCodecContext* context, AVStream* stream, AVFormatContext* format,
                              AVPacket* packet, AVFrame* frame, qint64 fallbackDuration, QMutex* muxMutex,
                              RecorderOutputRoom* room)
{
    const int sent = ff()->avcodec_send_frame(context, frame);
    if (sent < 0) {
        qWarning() << "[ScreenRecorder] avcodec_send_frame:" << avErrorString(sent);
        return false;
    }
    return drainEncoderPackets(context, stream, format, packet, false, fallbackDuration, muxMutex, room);
}

// Once drained, a codec takes no further frames, so this belongs only in closeAndFinalize(), after
// the header and before the trailer.
void flushCodec(AVCodecContext* context, AVStream* stream, AVFormatContext* format, AVPacket* packet,
                qint64 fallbackDuration, QMutex* muxMutex, RecorderOutputRoom* room)
{
    if (!context || !stream) {
        qWarning() << "[ScreenRecorder] flushCodec: invalid codec context or stream";
        return;
    }
    drainEncoderPackets(context, stream, format, packet, true, fallbackDuration, muxMutex, room);
}

// The field's name depends on the libavutil headers compiled against. The value is in codec ticks,
// like the frame's pts.
void setFrameDuration(AVFrame* frame, qint64 duration)
{
#if LIBAVUTIL_VERSION_MAJOR >= 58
    frame->duration = duration;
#else
    frame->pkt_duration = duration;
#endif
}

// The results are the packed formats, because Qt delivers interleaved samples. The default branch
// serves Float; writeAudioPcm() turns Unknown away before it gets here.
AVSampleFormat toAvSampleFormat(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8: return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int16: return AV_SAMPLE_FMT_S16;
    case QAudioFormat::Int32: return AV_SAMPLE_FMT_S32;
    default: return AV_SAMPLE_FMT_FLT;
    }
}

// The scale is symmetric: 1.0 gives 32767 and -1.0 gives -32767, so -32768 is not produced. Values
// beyond full scale are clamped first, as they would not fit the cast.
qint16 floatToS16(float value)
{
    const double clamped = std::clamp(double(value), -1.0, 1.0);
    return qint16(std::round(clamped * 32767.0)); // std::round rounds half away from zero
}

// Scaling by 2^31 puts 1.0 one above the largest qint32, so it saturates, while -1.0 is exactly
// the smallest. The limits are tested in double before the cast, because converting an
// out-of-range value to an integer is undefined.
qint32 floatToS32(float value)
{
    const double scaled = std::round(double(value) * 2147483648.0);
    if (scaled >= 2147483647.0)
        return std::numeric_limits<qint32>::max();
    if (scaled <= -2147483648.0)
        return std::numeric_limits<qint32>::min();
    return qint32(scaled);
}

} // namespace

RecorderFfmpegEncoder::RecorderFfmpegEncoder() : d(new Impl) {}

RecorderFfmpegEncoder::~RecorderFfmpegEncoder()
{
    // Finishes a recording that is still open. With nothing open the call returns before it
    // touches any FFmpeg function, so an encoder that was never opened can be destroyed without
    // the libraries loaded.
    closeAndFinalize();
    delete d;
}

// Sets up in a fixed order: output context, video stream and codec, optional audio, output file,
// header, and last the reusable frame and packets. A descriptor of 0 or more is a file the caller
// already holds; a negative one makes the file at path. It must not be called with the encoder's
// locks held, because its failure path calls closeAndFinalize(), which takes them.
bool RecorderFfmpegEncoder::open(const RecorderFormatProfile& profile, const QString& path, int fps, int width,
                                 int height, bool withAudio, int quality, int descriptor)
{
    if (isOpen)
        closeAndFinalize();
    d->openError = 0;
    d->madeFile = false;
    if (!RecorderFfmpegRuntime::ensureBundleLoaded()) {
        qWarning() << "[ScreenRecorder] FFmpeg bundle not loaded";
        return false;
    }
    // closeAndFinalize() copes with any partly built state, so each later step can fail through
    // this one exit.
    auto fail = [this] {
        closeAndFinalize();
        return false;
    };

    // Zero, one and negative rates all become 1, since the rate is used as a denominator below.
    d->fps = fps >= 2 ? fps : 1;
    d->quality = quality;
    // Sound needs the caller's wish, a container that can hold it and a named encoder; if one is
    // lacking the file is made with video only.
    d->audioRequested = withAudio && profile.hasAudio && profile.audioEncoderName;

    const QByteArray nativePath = QDir::toNativeSeparators(path).toUtf8();
    // The container is chosen by name. A failure leaves no context behind, so this exit can return
    // without the cleanup.
    const int allocated =
        ff()->avformat_alloc_output_context2(&d->formatContext, nullptr, profile.muxerName, nativePath.constData());
    if (allocated < 0 || !d->formatContext) {
        qWarning() << "[ScreenRecorder] avformat_alloc_output_context2 failed:" << avErrorString(allocated);
        return false;
    }

    const char* videoName = profile.videoEncoderName ? profile.videoEncoderName : "";
    const AVCodec* videoCodec =
        profile.videoEncoderName ? ff()->avcodec_find_encoder_by_name(profile.videoEncoderName) : nullptr;
    if (!videoCodec) {
        qWarning() << "[ScreenRecorder] video encoder not found:" << videoName;
        return fail();
    }
    d->videoStream = ff()->avformat_new_stream(d->formatContext, nullptr);
    if (!d->videoStream)
        return fail();
    d->videoCodecContext = ff()->avcodec_alloc_context3(videoCodec);
    if (!d->videoCodecContext) {
        qWarning() << "[ScreenRecorder] avcodec_alloc_context3 video failed";
        return fail();
    }
    AVCodecContext* video = d->videoCodecContext;
    video->codec_id = videoCodec->id;
    video->width = width;
    video->height = height;
    // One tick is one frame, so with this base a frame's index is its timestamp. The gop size
    // equal to the rate asks for a keyframe about once a second.
    video->time_base = AVRational{1, d->fps};
    video->framerate = AVRational{d->fps, 1};
    video->gop_size = d->fps;
    if (profile.kind == RecorderFormatProfile::Gif) {
        video->pix_fmt = AV_PIX_FMT_PAL8;
        d->pal8Mode = true;
        buildPalette(d->palette);
        d->paletteReady = true;
    } else {
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        d->pal8Mode = false;
    }
    if (muxerWantsGlobalHeader(d->formatContext))
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* codecOptions = nullptr;
    if (qstrcmp(videoName, "gif") != 0) {
        // The rate is pixels per second over a divisor, kept between 2.5 and 24 Mbit/s. 1920x1080
        // at 30 fps is 62208000 pixels per second: 5184000 for High, 3456000 for Medium, and
        // 2221714 for Low, which is raised to 2500000. The 64-bit factors matter, since 7680x4320
        // at 120 fps is already beyond an int.
        const int divisor = d->quality == Medium ? 18 : d->quality == Low ? 28 : 12;
        quint64 target = quint64(std::max(d->fps, 1)) * quint64(std::max(width, 2)) * quint64(std::max(height, 2))
            / quint64(divisor);
        target = std::clamp<quint64>(target, 2500000, 24000000);
        video->bit_rate = qint64(target);
        // For a target of 5184000 the peak is 7776000 and the tolerance 1036800.
        video->rc_max_rate = qint64(target * 3 / 2);
        video->bit_rate_tolerance = int(target / 5);
        if (qstrcmp(videoName, "libwebp") == 0)
            ff()->av_dict_set(&codecOptions, "quality", "90", 0);
        if (qstrcmp(videoName, "libvpx") == 0) {
            // A lower crf means better quality. With a bit rate set as well, libvpx works in
            // constrained quality mode, where crf sets the quality aimed for and the bit rate
            // limits the size.
            const char* crf = d->quality == Medium ? "18" : d->quality == Low ? "28" : "10";
            ff()->av_dict_set(&codecOptions, "crf", crf, 0);
            ff()->av_dict_set(&codecOptions, "deadline", "realtime", 0);
            ff()->av_dict_set(&codecOptions, "cpu-used", "4", 0);
            // No look-ahead: each frame leaves the encoder at once, so a still screen is not
            // held back for the next 25 frames.
            ff()->av_dict_set(&codecOptions, "lag-in-frames", "0", 0);
        }
        qDebug() << "[ScreenRecorder] video encoder quality:" << videoName << "tier:" << d->quality
                 << "target_bps:" << target << "size:" << width << "x" << height << "fps:" << d->fps;
    }
    // The loop count belongs to the WebP muxer: an encoder ignores it and the muxer's own default
    // plays the animation only once.
    AVDictionary* muxerOptions = nullptr;
    // A loop count of 0 means endless. This dictionary lives until the header is written, so each
    // failure exit between here and there has to free it.
    if (profile.kind == RecorderFormatProfile::WebP)
        ff()->av_dict_set(&muxerOptions, "loop", "0", 0);
    // The GIF muxer times a frame by the next one's timestamp; the last has none, and would
    // otherwise keep the delay of the one before it (a long one after a missed stretch).
    if (profile.kind == RecorderFormatProfile::Gif)
        ff()->av_dict_set(&muxerOptions, "final_delay",
                          QByteArray::number(qRound(100.0 / std::max(d->fps, 1))).constData(), 0);
    // Short clusters: what the periodic flush hands to the disk is a playable file up to there.
    if (profile.kind == RecorderFormatProfile::WebM || profile.kind == RecorderFormatProfile::Mkv)
        ff()->av_dict_set(&muxerOptions, "cluster_time_limit", "1000", 0);

    // Options the encoder recognises are taken out of the dictionary and the others stay in it, so
    // it must be freed whether or not the open succeeds.
    const int videoOpened = ff()->avcodec_open2(video, videoCodec, &codecOptions);
    ff()->av_dict_free(&codecOptions);
    if (videoOpened < 0) {
        qWarning() << "[ScreenRecorder] avcodec_open2 video failed:" << avErrorString(videoOpened);
        ff()->av_dict_free(&muxerOptions);
        return fail();
    }
    d->videoCodecOpen = true;
    // Copied only after the open, because the encoder creates its setup data there and the muxer
    // needs it for the header.
    if (ff()->avcodec_parameters_from_context(d->videoStream->codecpar, video) < 0) {
        ff()->av_dict_free(&muxerOptions);
        return fail();
    }
    d->videoStream->time_base = video->time_base;
    d->videoStream->avg_frame_rate = AVRational{d->fps, 1};
    d->videoStream->r_frame_rate = AVRational{d->fps, 1};

    // Counts codec ticks per frame. The base 1/fps set above gives 1; a base of 1/1000 at 25 fps
    // would give 1000/25 = 40. The maximum keeps a coarse base from giving a duration of 0.
    const int num = video->time_base.num, den = video->time_base.den;
    if (d->fps < 1 || num < 1 || den < 1 || (num == 1 && den == d->fps))
        d->frameDuration = 1;
    else
        d->frameDuration = std::max<qint64>(1, den / (qint64(d->fps) * num));
    qDebug() << "[ScreenRecorder] video time_base after open2:" << num << "/" << den << "fps:" << d->fps
             << "frameDuration:" << d->frameDuration << "encoder:" << videoName;

    if (d->audioRequested) {
        const AVCodec* audioCodec = ff()->avcodec_find_encoder_by_name(profile.audioEncoderName);
        // Audio that was asked for but cannot be encoded fails the whole open instead of quietly
        // making a silent file.
        if (!audioCodec) {
            qWarning() << "[ScreenRecorder] audio encoder not found:" << profile.audioEncoderName;
            ff()->av_dict_free(&muxerOptions);
            return fail();
        }
        d->audioStream = ff()->avformat_new_stream(d->formatContext, nullptr);
        d->audioCodecContext = d->audioStream ? ff()->avcodec_alloc_context3(audioCodec) : nullptr;
        if (!d->audioCodecContext) {
            ff()->av_dict_free(&muxerOptions);
            return fail();
        }
        AVCodecContext* audio = d->audioCodecContext;
        audio->codec_id = audioCodec->id;
        // The output is fixed at 48 kHz stereo whatever the input is; writeAudioPcm() resamples to
        // it. With one tick per sample, the audio timestamps are plain sample counts.
        audio->sample_rate = 48000;
        ff()->av_channel_layout_default(&audio->ch_layout, 2);
        audio->time_base = AVRational{1, 48000};
        // Takes the first format the encoder lists. writeAudioPcm() fills frames of S16, S32, FLT
        // and FLTP, so an encoder that puts another format first needs a new case there.
        if (audioCodec->sample_fmts && audioCodec->sample_fmts[0] != AV_SAMPLE_FMT_NONE)
            audio->sample_fmt = audioCodec->sample_fmts[0];
        if (muxerWantsGlobalHeader(d->formatContext))
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int audioOpened = ff()->avcodec_open2(audio, audioCodec, nullptr);
        if (audioOpened < 0) {
            qWarning() << "[ScreenRecorder] avcodec_open2 audio failed:" << avErrorString(audioOpened);
            ff()->av_dict_free(&muxerOptions);
            return fail();
        }
        d->audioCodecOpen = true;
        // 960 samples are 20 ms at 48 kHz, a frame length Opus accepts.
        if (audioCodec->id == AV_CODEC_ID_OPUS && audio->frame_size < 1)
            audio->frame_size = 960;
        qDebug() << "[ScreenRecorder] audio encoder open:" << profile.audioEncoderName
                 << "sample_fmt:" << audio->sample_fmt << "frame_size:" << audio->frame_size
                 << "rate:" << audio->sample_rate;
        if (ff()->avcodec_parameters_from_context(d->audioStream->codecpar, audio) < 0) {
            ff()->av_dict_free(&muxerOptions);
            return fail();
        }
        d->audioStream->time_base = audio->time_base;
    }

    if (!muxerWithoutFile(d->formatContext)) {
        const QByteArray localPath = QFile::encodeName(path);
        // Both calls give 0 or a system error number, which openError() passes on to the caller.
        d->openError = descriptor >= 0 ? d->room.adopt(descriptor, localPath) : d->room.create(localPath);
        d->madeFile = descriptor < 0 && d->openError == 0;
        if (d->openError != 0) {
            qWarning() << "[ScreenRecorder] output file not made:" << path << qt_error_string(d->openError);
            ff()->av_dict_free(&muxerOptions);
            return fail();
        }
        // FFmpeg opens names only and follows links: it is given the descriptor's own entry.
        const int opened = ff()->avio_open(&d->formatContext->pb, d->room.muxerUrl().constData(), AVIO_FLAG_WRITE);
        if (opened < 0) {
            qWarning() << "[ScreenRecorder] avio_open failed:" << avErrorString(opened);
            ff()->av_dict_free(&muxerOptions);
            return fail();
        }
        // A disk that is already too full does not fail the open; it is noted so that writeError()
        // reports it.
        if (d->room.full())
            noteDiskFull();
    }
    // This may replace the streams' time bases, so packets are rescaled from the codec's base to
    // the stream's at each write and not with a factor worked out beforehand.
    const int header = ff()->avformat_write_header(d->formatContext, &muxerOptions);
    ff()->av_dict_free(&muxerOptions);
    if (header < 0) {
        qWarning() << "[ScreenRecorder] avformat_write_header failed:" << avErrorString(header);
        return fail();
    }
    // From here on the file needs a trailer; closeAndFinalize() uses this flag to decide whether
    // to drain the encoders and write one.
    d->headerWritten = true;
    qDebug() << "[ScreenRecorder] video stream time_base after write_header:" << d->videoStream->time_base.num
             << "/" << d->videoStream->time_base.den;

    d->videoFrame = ff()->av_frame_alloc();
    d->packet = ff()->av_packet_alloc();
    d->audioPacket = ff()->av_packet_alloc();
    if (!d->videoFrame || !d->packet || !d->audioPacket) {
        qWarning() << "[ScreenRecorder] video frame or packet allocation failed";
        return fail();
    }
    d->videoFrame->format = video->pix_fmt;
    d->videoFrame->width = video->width;
    d->videoFrame->height = video->height;
    if (ff()->av_frame_get_buffer(d->videoFrame, 32) < 0) {
        qWarning() << "[ScreenRecorder] video frame buffer allocation failed";
        return fail();
    }
    // Set last, because the write and convert calls test it and must not see a half-built encoder.
    isOpen = true;
    return true;
}

// The index places the frame in time, so leaving indices out keeps the previous picture on screen
// for longer.
bool RecorderFfmpegEncoder::writeVideoFrame(const QImage& image, qint64 frameIndex)
{
    QMutexLocker locker(&d->videoMutex);
    return encodeVideoFrameLocked(image, frameIndex);
}

bool RecorderFfmpegEncoder::writeVideoFrame(const QImage& image)
{
    QMutexLocker locker(&d->videoMutex);
    // nextVideoIndex is read under the same lock that guards its update, so two callers cannot get
    // the same index.
    return encodeVideoFrameLocked(image, d->nextVideoIndex);
}

// Converts and encodes in one go, into the encoder's own reusable frame. The caller holds
// videoMutex.
bool RecorderFfmpegEncoder::encodeVideoFrameLocked(const QImage& source, qint64 frameIndex)
{
    if (!isOpen || !d->videoCodecContext)
        return false;
    const QImage image = bgraImage(source);
    if (image.isNull())
        return false;
    AVCodecContext* video = d->videoCodecContext;
    // The encoder may still hold a reference to the buffer of the frame before. Drawing into it
    // would change a picture not yet encoded; this call swaps in a private copy when the buffer is
    // shared.
    if (ff()->av_frame_make_writable(d->videoFrame) < 0) {
        qWarning() << "[ScreenRecorder] av_frame_make_writable failed";
        return false;
    }

    if (d->pal8Mode) {
        // Made on the first GIF frame and kept until close, so other formats do not pay for it.
        if (!d->rgbFrame) {
            d->rgbFrame = ff()->av_frame_alloc();
            if (!d->rgbFrame)
                return false;
            d->rgbFrame->format = AV_PIX_FMT_RGB24;
            d->rgbFrame->width = video->width;
            d->rgbFrame->height = video->height;
            if (ff()->av_frame_get_buffer(d->rgbFrame, 32) < 0) {
                // Freeing also sets the pointer to null, so the next call allocates again instead
                // of using a frame without a buffer.
                ff()->av_frame_free(&d->rgbFrame);
                return false;
            }
        }
        // Both scalers can share scalerSourceSize because the mode is fixed by open(): a recording
        // uses one of them, and closing resets the scalers and the size together.
        if (!scaleImageInto(image, d->rgbFrame, SWS_BICUBIC, &d->gifScaler, &d->scalerSourceSize))
            return false;
        if (!d->paletteReady) {
            buildPalette(d->palette);
            d->paletteReady = true;
        }
        if (d->rgbFrame->data[0] && d->videoFrame->data[0]) {
            writePal8PaletteToFrame(d->palette, d->videoFrame);
            quantizeRgb24FrameToPal8(d->palette, d->rgbFrame, d->videoFrame);
        } else {
            qWarning() << "[ScreenRecorder] quantizeRgb24FrameToPal8: invalid frame buffers";
        }
    } else if (!scaleImageInto(image, d->videoFrame, SWS_BILINEAR, &d->videoScaler, &d->scalerSourceSize)) {
        return false;
    }
    return sendVideoFrameLocked(d->videoFrame, frameIndex);
}

// The conversion half of writing a frame, split off so that one thread can convert a picture while
// another encodes the one before. It takes convertMutex and not videoMutex; closeAndFinalize()
// takes both, so the codec context cannot go away in the middle. A null picture comes back for
// GIF, whose frames need the palette path, and on any failure.
RecorderVideoPicture RecorderFfmpegEncoder::convertVideoFrame(const QImage& source, RecorderVideoPicture reuse)
{
    QMutexLocker locker(&d->convertMutex);
    if (!isOpen || !d->videoCodecContext || d->pal8Mode)
        return {};
    const QImage image = bgraImage(source);
    if (image.isNull())
        return {};
    const AVCodecContext* video = d->videoCodecContext;
    RecorderVideoPicture picture = std::move(reuse);
    // The spare is used again only if format and size match the encoder exactly. If the encoder
    // still references its buffer, av_frame_make_writable gives the picture its own copy first, so
    // a frame in flight is not overwritten.
    const AVFrame* old = picture.frame();
    // A fresh buffer costs page faults on every frame; a spare one is already mapped.
    if (!old || old->format != video->pix_fmt || old->width != video->width || old->height != video->height
        || ff()->av_frame_make_writable(picture.frame()) < 0) {
        picture = allocateVideoPicture(video);
        if (picture.isNull())
            return {};
    }
    if (!scaleImageInto(image, picture.frame(), SWS_BILINEAR, &d->convertScaler, &d->convertScalerSize))
        return {};
    return picture;
}

// Gives a picture of the encoder's format with every buffer zeroed. Zero is not black in YUV
// 4:2:0, where neutral chroma is 128, so the caller has to paint the whole picture before it is
// shown.
RecorderVideoPicture RecorderFfmpegEncoder::newVideoPicture()
{
    QMutexLocker locker(&d->convertMutex);
    if (!isOpen || !d->videoCodecContext || d->pal8Mode)
        return {};
    RecorderVideoPicture picture = allocateVideoPicture(d->videoCodecContext);
    if (AVFrame* frame = picture.frame()) {
        // Walks the buffers and not the planes, since several planes may share one buffer, and
        // clears the full size so that the row padding is defined too.
        for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
            std::memset(frame->buf[plane]->data, 0, frame->buf[plane]->size);
    }
    return picture;
}

// The picture's size is not checked here, so it has to come from this encoder's
// convertVideoFrame() or newVideoPicture() since the last open(). Its timestamp, duration and
// picture type are overwritten, despite the const reference.
bool RecorderFfmpegEncoder::writeVideoPicture(const RecorderVideoPicture& picture, qint64 frameIndex)
{
    QMutexLocker locker(&d->videoMutex);
    if (!isOpen || !d->videoCodecContext || picture.isNull())
        return false;
    return sendVideoFrameLocked(picture.frame(), frameIndex);
}

// The common end of both video paths: stamps the frame, encodes it and sorts out a failure. The
// caller holds videoMutex.
bool RecorderFfmpegEncoder::sendVideoFrameLocked(AVFrame* frame, qint64 frameIndex)
{
    AVCodecContext* video = d->videoCodecContext;
    const int num = video->time_base.num, den = video->time_base.den;
    qint64 pts = frameIndex;
    // Turns a frame index into codec ticks when the base is not 1/fps: index 50 at 25 fps with a
    // base of 1/1000 gives 50*1000/25 = 2000. Multiplying before dividing keeps rounding errors
    // from adding up over a long recording, and the 128-bit product cannot overflow.
    if (frameIndex >= 0 && d->fps >= 1 && num >= 1 && den >= 1 && !(num == 1 && den == d->fps))
        pts = qint64(static_cast<__int128>(frameIndex) * den / (static_cast<__int128>(d->fps) * num));
    frame->pts = pts;
    setFrameDuration(frame, d->frameDuration);
    // NONE has to be written as well, because the frame is reused and might still carry the forced
    // type from an earlier call.
    frame->pict_type = d->keyframeRequested ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    d->keyframeRequested = false;
    // The maximum keeps a repeated or older index from moving the counter back.
    d->nextVideoIndex = std::max(d->nextVideoIndex, frameIndex + 1);
    // Counted as the frame is handed over, before the result is known.
    ++d->videoFramesWritten;
    const bool sent = sendFrameAndDrainPackets(video, d->videoStream, d->formatContext, d->packet, frame,
                                               d->frameDuration, &d->muxMutex, &d->room);
    // A packet refused for lack of room leaves no I/O error behind, so the full disk is tested
    // first.
    if (!sent && d->room.full())
        noteDiskFull();
    else if (!sent)
        noteWriteError();
    return sent;
}

// Keeps the I/O error behind a failed write, if there is one; a failure inside the encoder alone
// leaves writeError unchanged. It locks muxMutex because the audio path may be writing through the
// same I/O context, so it must not be called with that lock held.
void RecorderFfmpegEncoder::noteWriteError()
{
    int error = 0;
    {
        QMutexLocker muxLocker(&d->muxMutex);
        if (d->formatContext && d->formatContext->pb)
            error = d->formatContext->pb->error;
    }
    if (error < 0) {
        int none = 0;
        d->writeError.compare_exchange_strong(none, error);
    }
}

// Takes no lock, which lets flushToDisk() call it while holding muxMutex. The message is logged
// only by the call that actually stores the error, so it does not repeat for each frame.
void RecorderFfmpegEncoder::noteDiskFull()
{
    int none = 0;
    if (d->writeError.compare_exchange_strong(none, AVERROR(ENOSPC)))
        qWarning() << "[ScreenRecorder] the disk is full: the recording ends while its end still fits";
}

int RecorderFfmpegEncoder::writeError() const
{
    return d->writeError.load();
}

int RecorderFfmpegEncoder::openError() const
{
    return d->openError;
}

// Lets the caller tell a file created here from one it passed in. Like openError(), it keeps its
// value after closing, so it can be asked after a failed open().
bool RecorderFfmpegEncoder::madeFile() const
{
    return d->madeFile;
}

// Pushes what has been muxed so far to the system and measures again the room for the file's end.
// It holds muxMutex alone, so encoding goes on beside it. Having nothing to flush counts as
// success; false means the recording should stop.
bool RecorderFfmpegEncoder::flushToDisk()
{
    QMutexLocker muxLocker(&d->muxMutex);
    if (!isOpen || !d->headerWritten || !d->formatContext || muxerWithoutFile(d->formatContext)
        || !d->formatContext->pb)
        return true;
    flushMuxer(d->formatContext);
    // avio_flush returns nothing, so a failed write shows up only in the context's own error
    // field.
    const int error = d->formatContext->pb->error;
    if (error < 0) {
        int none = 0;
        d->writeError.compare_exchange_strong(none, error);
        qWarning() << "[ScreenRecorder] flush to disk failed:" << avErrorString(error);
        return false;
    }
    // The disk cannot give the room for the container's end any more: the recording stops while
    // what it holds still fits in the room kept earlier.
    if (!d->room.renew()) {
        noteDiskFull();
        return false;
    }
    return true;
}

// Takes effect on the next frame sent. It may wait for an encode in progress, as it shares that
// path's lock.
void RecorderFfmpegEncoder::requestKeyframe()
{
    QMutexLocker locker(&d->videoMutex);
    d->keyframeRequested = true;
}

// Resamples a chunk to interleaved float at the encoder's rate, queues it, and encodes as many
// whole codec frames as the queue holds. The rest waits for the next call: with frames of 1024
// samples and chunks of 960, the first call encodes nothing and the second encodes one frame and
// keeps 896 samples.
bool RecorderFfmpegEncoder::writeAudioPcm(const QByteArray& pcm, const QAudioFormat& format)
{
    QMutexLocker locker(&d->audioMutex);
    if (!isOpen || !d->audioCodecContext || pcm.isEmpty() || format.sampleRate() < 1 || format.channelCount() < 1
        || format.sampleFormat() == QAudioFormat::Unknown)
        return false;
    if (format.sampleFormat() > QAudioFormat::Float) {
        qWarning() << "[ScreenRecorder] writeAudioPcm aborted: unsupported sampleFormat" << int(format.sampleFormat());
        return false;
    }
    AVCodecContext* audio = d->audioCodecContext;
    const AVSampleFormat inFormat = toAvSampleFormat(format.sampleFormat());
    // Must agree with inFormat: the frame count worked out from it tells the resampler how many
    // bytes it may read.
    const int bytesPerSample = format.sampleFormat() == QAudioFormat::UInt8 ? 1
        : format.sampleFormat() == QAudioFormat::Int16                     ? 2
                                                                            : 4;
    const int inRate = format.sampleRate();
    const int inChannels = format.channelCount();
    const int outChannels = audio->ch_layout.nb_channels >= 1 ? audio->ch_layout.nb_channels : 2;
    // Encoders that accept any length report a frame size of 0, so a workable one is chosen for
    // them.
    const int frameSize = audio->frame_size >= 1 ? audio->frame_size
        : audio->codec_id == AV_CODEC_ID_OPUS    ? 960
                                                 : 1024;

    // The resampler carries samples over from one chunk to the next, so it is kept for as long as
    // the input format stays the same. Its output is float in the encoder's rate and channel
    // count; the step to the codec's sample format comes later, frame by frame.
    if (!d->resampler || inRate != d->inputSampleRate || inChannels != d->inputChannels
        || inFormat != d->inputSampleFormat) {
        ff()->swr_free(&d->resampler);
        d->audioFifo.clear();
        d->inputSampleRate = inRate;
        d->inputChannels = inChannels;
        d->inputSampleFormat = inFormat;
        AVChannelLayout inLayout{}, outLayout{};
        ff()->av_channel_layout_default(&inLayout, inChannels);
        ff()->av_channel_layout_default(&outLayout, outChannels);
        const int made = ff()->swr_alloc_set_opts2(&d->resampler, &outLayout, AV_SAMPLE_FMT_FLT, audio->sample_rate,
                                                   &inLayout, inFormat, inRate, 0, nullptr);
        if (made < 0 || !d->resampler || ff()->swr_init(d->resampler) < 0) {
            qWarning() << "[ScreenRecorder] writeAudioPcm swr_init failed rate:" << inRate << "ch:" << inChannels
                       << "fmt:" << inFormat;
            // Leaves the pointer null, so the next chunk tries to build a resampler again.
            ff()->swr_free(&d->resampler);
            return false;
        }
        if (!d->audioFrame) {
            d->audioFrame = ff()->av_frame_alloc();
            if (!d->audioFrame)
                return false;
            d->audioFrame->format = audio->sample_fmt;
            ff()->av_channel_layout_copy(&d->audioFrame->ch_layout, &audio->ch_layout);
            d->audioFrame->sample_rate = audio->sample_rate;
            d->audioFrame->nb_samples = frameSize;
            if (ff()->av_frame_get_buffer(d->audioFrame, 0) < 0) {
                ff()->av_frame_free(&d->audioFrame);
                return false;
            }
        } else {
            d->audioFrame->nb_samples = frameSize;
        }
        qDebug() << "[ScreenRecorder] audio swr ready inRate:" << inRate << "inCh:" << inChannels
                 << "inFmt:" << inFormat << "codecFmt:" << audio->sample_fmt << "frameSize:" << frameSize;
    }

    // A frame here is one sample for each channel: 3840 bytes of 16-bit stereo are 3840 / (2*2) =
    // 960 frames.
    const qint64 inFrames = pcm.size() / (bytesPerSample * inChannels);
    if (inFrames < 1)
        return true;
    // Room for the converted chunk plus slack for samples the resampler held back earlier. 882
    // frames at 44100 Hz become 960, and with a frame size of 960 the capacity is 960 + 960 + 64 =
    // 1984.
    const qint64 capacity = inFrames * audio->sample_rate / std::max(inRate, 1) + frameSize + 64;
    QByteArray converted(int(capacity * outChannels * sizeof(float)), Qt::Uninitialized);
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(converted.data())};
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(pcm.constData())};
    const int count = ff()->swr_convert(d->resampler, outPlanes, int(capacity), inPlanes, int(inFrames));
    if (count < 0) {
        qWarning() << "[ScreenRecorder] writeAudioPcm swr_convert failed:" << count;
        return false;
    }
    // Only the samples actually produced are queued; capacity is an upper bound and the remainder
    // of the buffer is uninitialized.
    d->audioFifo.append(converted.constData(), int(count * outChannels * sizeof(float)));
    ++d->pcmChunks;

    // For 960 stereo samples this is 960 * 2 * 4 = 7680 bytes.
    const int frameBytes = int(frameSize * outChannels * sizeof(float));
    while (d->audioFifo.size() >= frameBytes) {
        AVFrame* frame = d->audioFrame;
        if (ff()->av_frame_make_writable(frame) < 0) {
            qWarning() << "[ScreenRecorder] writeAudioPcm av_frame_make_writable failed";
            return false;
        }
        frame->nb_samples = frameSize;
        // Fetched anew in each pass, because removing the encoded bytes at the end of the loop
        // changes the queue's storage.
        const float* samples = reinterpret_cast<const float*>(d->audioFifo.constData());
        const int values = frameSize * outChannels;
        switch (audio->sample_fmt) {
        case AV_SAMPLE_FMT_S16: {
            auto* out = reinterpret_cast<qint16*>(frame->data[0]);
            for (int i = 0; i < values; ++i)
                out[i] = floatToS16(samples[i]);
            break;
        }
        case AV_SAMPLE_FMT_S32: {
            auto* out = reinterpret_cast<qint32*>(frame->data[0]);
            for (int i = 0; i < values; ++i)
                out[i] = floatToS32(samples[i]);
            break;
        }
        case AV_SAMPLE_FMT_FLT:
            std::memcpy(frame->data[0], samples, size_t(values) * sizeof(float));
            break;
        case AV_SAMPLE_FMT_FLTP:
            // Planar formats keep one plane per channel, so the interleaved samples are pulled
            // apart: in stereo, sample 3 of channel 1 is read from position 3*2 + 1 = 7.
            for (int c = 0; c < outChannels; ++c) {
                if (c >= AV_NUM_DATA_POINTERS || !frame->extended_data[c])
                    return false;
                auto* plane = reinterpret_cast<float*>(frame->extended_data[c]);
                for (int i = 0; i < frameSize; ++i)
                    plane[i] = samples[i * outChannels + c];
            }
            break;
        default:
            qWarning() << "[ScreenRecorder] unsupported audio frame format" << audio->sample_fmt;
            return false;
        }
        // Timestamps come from the number of samples encoded and not from a clock. With 960
        // samples a frame they run 0, 960, 1920, which is 20 ms apart.
        frame->pts = d->nextAudioPts;
        d->nextAudioPts += frameSize;
        if (!sendFrameAndDrainPackets(audio, d->audioStream, d->formatContext, d->audioPacket, frame, 0,
                                      &d->muxMutex, &d->room)) {
            if (d->room.full()) {
                noteDiskFull();
                return false;
            }
            qWarning() << "[ScreenRecorder] writeAudioPcm encode failed";
            return false;
        }
        d->audioFifo.remove(0, frameBytes);
        ++d->audioFramesEncoded;
        if (d->audioFramesEncoded == 1 || d->audioFramesEncoded % 50 == 0) {
            qDebug() << "[ScreenRecorder] audio frames encoded:" << d->audioFramesEncoded
                     << "pcmChunks:" << d->pcmChunks << "fifoBytes:" << d->audioFifo.size();
        }
    }
    return true;
}

// Drains the encoders, writes the trailer, closes the file and frees everything, in that order,
// since each step needs what the next one takes away. It holds the video, audio and convert locks
// throughout, so no frame, sample or conversion is in progress; muxMutex is left free because the
// drain takes it for each packet. True means that the file is complete or that nothing was open.
bool RecorderFfmpegEncoder::closeAndFinalize()
{
    QMutexLocker videoLocker(&d->videoMutex);
    QMutexLocker audioLocker(&d->audioMutex);
    QMutexLocker convertLocker(&d->convertMutex);
    // A repeated call ends here, so callers may close again on their error paths.
    if (!isOpen && !d->formatContext && !d->videoCodecContext && !d->audioCodecContext) {
        qWarning() << "[ScreenRecorder] closeAndFinalize: encoder not open";
        return true;
    }
    // Packets may only reach the muxer after its header; an open that failed earlier has none.
    if (d->headerWritten) {
        if (d->videoCodecOpen)
            flushCodec(d->videoCodecContext, d->videoStream, d->formatContext, d->packet, d->frameDuration,
                       &d->muxMutex, &d->room);
        if (d->audioCodecOpen)
            flushCodec(d->audioCodecContext, d->audioStream, d->formatContext, d->audioPacket, 0, &d->muxMutex,
                       &d->room);
    }
    // The container's end goes into the room held for it.
    d->room.releaseReserve();
    // A file whose trailer or close failed is incomplete (a full disk, a vanished folder).
    bool complete = true;
    if (d->formatContext) {
        if (d->headerWritten) {
            // Needs both the muxer's state and the open I/O context, because many containers write
            // their index here or go back to fill in the header.
            const int trailer = ff()->av_write_trailer(d->formatContext);
            if (trailer < 0) {
                complete = false;
                qWarning() << "[ScreenRecorder] av_write_trailer failed:" << avErrorString(trailer);
            }
        } else {
            // Without a header there is no usable file, as after an open() that failed early.
            complete = false;
        }
        if (!muxerWithoutFile(d->formatContext) && d->formatContext->pb) {
            // Closing writes out the last buffered bytes, so an error can appear here for the
            // first time and has to count.
            const int closed = ff()->avio_closep(&d->formatContext->pb);
            if (closed < 0) {
                complete = false;
                qWarning() << "[ScreenRecorder] avio_closep failed:" << avErrorString(closed);
            }
        }
    }
    d->room.release();
    ff()->av_packet_free(&d->packet);
    ff()->av_packet_free(&d->audioPacket);
    ff()->av_frame_free(&d->videoFrame);
    ff()->av_frame_free(&d->audioFrame);
    // sws_freeContext takes the pointer by value and cannot clear it, unlike the free calls given
    // an address. A stale pointer would make scaleImageInto() use a freed scaler after the next
    // open().
    ff()->sws_freeContext(d->videoScaler);
    d->videoScaler = nullptr;
    ff()->sws_freeContext(d->gifScaler);
    d->gifScaler = nullptr;
    ff()->sws_freeContext(d->convertScaler);
    d->convertScaler = nullptr;
    d->convertScalerSize = QSize();
    ff()->av_frame_free(&d->rgbFrame);
    ff()->swr_free(&d->resampler);
    d->audioFifo.clear();
    d->pcmChunks = 0;
    d->audioFramesEncoded = 0;
    ff()->avcodec_free_context(&d->videoCodecContext);
    ff()->avcodec_free_context(&d->audioCodecContext);
    ff()->avformat_free_context(d->formatContext);
    d->formatContext = nullptr;
    // The streams belonged to the format context and went with it, so their pointers are just
    // cleared.
    d->videoStream = nullptr;
    d->audioStream = nullptr;

    // Returns the counters and flags to their starting values for another open(). openError and
    // madeFile are left alone, because a failed open() has already passed through here when the
    // caller asks for them.
    d->nextVideoIndex = 0;
    d->videoFramesWritten = 0;
    d->frameDuration = 1;
    d->nextAudioPts = 0;
    d->videoCodecOpen = false;
    d->audioCodecOpen = false;
    d->headerWritten = false;
    d->pal8Mode = false;
    d->paletteReady = false;
    d->scalerSourceSize = QSize();
    isOpen = false;
    return complete;
}

qint64 RecorderFfmpegEncoder::videoFramesWritten() const
{
    return d->videoFramesWritten;
}

bool RecorderFfmpegEncoder::exportImageSequence(const RecorderFormatProfile& profile, const QString& frameDirectory,
                                                const QString& fileNamePattern, int fps, const QString& outputPath,
                                                const std::function<void(int)>& progress, int* writeError,
                                                int descriptor)
{
    Q_UNUSED(fileNamePattern) // the frames are found by their name filters
    return exportImageSequenceViaQt(profile, frameDirectory, fps, outputPath, progress, writeError, descriptor);
}

// Encodes the stills of a directory, in name order, into one animation through a local encoder. On
// failure *writeError holds a system error number if writing or creating the file failed, and
// stays 0 if the cause lies elsewhere, such as no frames or an unreadable first one. Both
// callbacks' pointers, progress and writeError, may be empty.
bool RecorderFfmpegEncoder::exportImageSequenceViaQt(const RecorderFormatProfile& profile,
                                                     const QString& frameDirectory, int fps,
                                                     const QString& outputPath,
                                                     const std::function<void(int)>& progress, int* writeError,
                                                     int descriptor)
{
    if (writeError)
        *writeError = 0;
    if (!RecorderFfmpegRuntime::ensureBundleLoaded())
        return false;
    // The writer numbers its frames with five zero-padded digits, so name order is capture order.
    const QDir dir(frameDirectory);
    // PNG files count only when there is not a single JPEG; the two kinds are not mixed.
    QStringList files = dir.entryList({QStringLiteral("frame_*.jpg")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        files = dir.entryList({QStringLiteral("frame_*.png")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        qWarning() << "[ScreenRecorder] no JPEG/PNG frames in" << frameDirectory;
        return false;
    }
    const QImage first(dir.filePath(files.first()));
    if (first.isNull()) {
        qWarning() << "[ScreenRecorder] failed to read first animated frame:" << files.first();
        return false;
    }
    // Clearing the lowest bit rounds down to an even size, which 4:2:0 chroma needs: 641 becomes
    // 640, and a size of 1 would become 0 and is raised to 2.
    const int width = std::max(2, first.width() & ~1);
    const int height = std::max(2, first.height() & ~1);

    RecorderFfmpegEncoder encoder;
    // Only a file this export made is removed when it fails; the caller's file stays the caller's.
    bool made = false;
    // Closes before removing, so that the trailer is not written to a file already deleted. It may
    // run after a close that was already done, which then has no effect.
    const auto failWrite = [&](int error) {
        encoder.closeAndFinalize();
        if (made)
            QFile::remove(outputPath);
        if (writeError)
            *writeError = error;
        return false;
    };
    if (!encoder.open(profile, outputPath, std::max(fps, 1), width, height, false, High, descriptor)) {
        if (encoder.openError() != 0)
            return failWrite(encoder.openError());
        qWarning() << "[ScreenRecorder] animated export encoder open failed, encoder:"
                   << (profile.videoEncoderName ? profile.videoEncoderName : "");
        return false;
    }
    made = descriptor < 0;
    if (progress)
        progress(0);

    // Gives callers a positive system error number, with EIO standing in when the encoder failed
    // without a recorded I/O error.
    const auto writeErrno = [&encoder] {
        const int error = encoder.writeError();
        return error < 0 ? -error : EIO; // FFmpeg's AVERROR(e) is -e
    };
    qint64 encoded = 0;
    qint64 lastPts = -1;
    const int firstSlot = RecorderAnimFrameWriter::slotOfFileName(files.first());
    int lastReported = -1;
    for (const QString& name : files) {
        QImage image(dir.filePath(name));
        if (image.isNull()) {
            qWarning() << "[ScreenRecorder] skip unreadable animated frame:" << name;
            continue;
        }
        // Brought to the size of the first image, not the encoder's even size, so each frame
        // passes the encoder with the same source size and keeps one scaler.
        if (image.size() != first.size())
            image = image.scaled(first.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const int slot = RecorderAnimFrameWriter::slotOfFileName(name);
        // The slot number in the file name sets the time, so a gap in capture stays a gap: slots
        // 5, 6 and 9 get timestamps 0, 1 and 4. Without usable slots the frames are simply
        // counted. The lower bound of lastPts + 1 keeps timestamps rising even when two names give
        // the same slot.
        const qint64 pts = std::max(lastPts + 1, firstSlot >= 0 && slot >= 0 ? qint64(slot - firstSlot) : encoded);
        if (!encoder.writeVideoFrame(image, pts)) {
            qWarning() << "[ScreenRecorder] animated export writeVideoFrame failed at" << name;
            return failWrite(writeErrno());
        }
        lastPts = pts;
        ++encoded;
        // The total includes unreadable files that were skipped, so this may stop short of 100;
        // the call after closing reports the end in any case. Steps of at least five points keep
        // the callback from running for every frame.
        const int percent = int(std::clamp<qint64>(encoded * 100 / files.size(), 0, 100));
        if (progress && (percent >= lastReported + 5 || percent == 100)) {
            progress(percent);
            lastReported = percent;
        }
    }
    // An error can be noted without a frame failing, for example when open() finds the disk full,
    // so it is checked here as well as the result of closing.
    const int lateError = encoder.writeError();
    if (!encoder.closeAndFinalize() || lateError != 0) {
        qWarning() << "[ScreenRecorder] animated export could not finish the file:" << outputPath;
        return failWrite(lateError < 0 ? -lateError : EIO);
    }
    if (progress)
        progress(100);
    qDebug() << "[ScreenRecorder] animated export OK:" << outputPath << "frames:" << files.size();
    return true;
}
