/*
 * Drives RecorderFfmpegEncoder through open(), the picture and sound writes and
 * closeAndFinalize(), then mostly judges the finished file through RecordedFile: container,
 * codecs, times, key frames and colours. Some cases look at a converted picture, a debug line or a
 * refused call instead. A file is read only after closeAndFinalize(), which writes the trailer.
 * Where the encoder sits in an inner scope, its destructor closes a second time at the end of that
 * scope, and the "encoder not open" warning announced just before is the one this causes.
 */
#include "RecordedFile.h"
#include "RecorderFfmpegApi.h"
#include "RecorderFfmpegEncoder.h"
#include "RecorderFormatProfile.h"

#include <QAudioFormat>
#include <QLoggingCategory>
#include <QMediaFormat>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>

#include <cmath>

// Real files from synthetic frames and a synthetic tone, read back through the same binding.
namespace {

// Background and box differ by 200 in red and 160 in blue, far more than the tolerance of near(),
// so one can't pass for the other.
const QColor kBackground(30, 90, 200);
const QColor kMovingBox(230, 60, 40);
const QSize kSize(320, 240);
constexpr int kFps = 15;
constexpr int kFrames = 30; // two seconds

// The first box moves 6 pixels to the right per index and the second 2 pixels up, so consecutive
// frames differ. At 320x240 both stay inside up to index 29, where the first covers x from 194 to
// 253. In smaller pictures the painter clips them.
QImage syntheticFrame(const QSize& size, int index)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter painter(&image);
    painter.fillRect(QRect(20 + index * 6, 40, 60, 60), kMovingBox);
    painter.fillRect(QRect(size.width() - 90, 150 - index * 2, 50, 40), QColor(60, 200, 80));
    return image;
}

// Makes interleaved samples of a 440 Hz tone at half volume. The time comes from the absolute
// position firstFrame + i, so chunks written one after the other join without a jump in the wave.
QByteArray sineChunk(const QAudioFormat& format, qint64 firstFrame, int frames)
{
    // The bytes can stay uninitialized because the loops below write every sample of every
    // channel.
    QByteArray bytes(frames * format.bytesPerFrame(), Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const double t = double(firstFrame + i) / format.sampleRate();
        const double value = 0.5 * std::sin(2.0 * M_PI * 440.0 * t);
        for (int c = 0; c < format.channelCount(); ++c) {
            // Offset in bytes: for 16-bit stereo a frame has 4 bytes and a sample 2, so channel 1
            // of frame 3 starts at 3 * 4 + 1 * 2 = 14.
            char* sample = bytes.data() + i * format.bytesPerFrame() + c * format.bytesPerSample();
            switch (format.sampleFormat()) {
            // Unsigned 8-bit sound has its silence at 128, not at 0. The peak of 0.5 gives 128 +
            // 63.5, cut to 191.
            case QAudioFormat::UInt8: *reinterpret_cast<quint8*>(sample) = quint8(128 + value * 127); break;
            case QAudioFormat::Int16: *reinterpret_cast<qint16*>(sample) = qint16(value * 32767); break;
            case QAudioFormat::Int32: *reinterpret_cast<qint32*>(sample) = qint32(value * 2147483647.0); break;
            default: *reinterpret_cast<float*>(sample) = float(value); break;
            }
        }
    }
    return bytes;
}

// Compares channel by channel, since lossy video and the way through YUV change colours a little.
// With the default tolerance a blue of 200 accepts 176 to 224.
bool near(const QColor& actual, const QColor& expected, int tolerance = 24)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QString describe(const QColor& color)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

// Globals, because a message handler and a category filter are plain function pointers and can't
// carry any state of their own.
QStringList g_debugLines;
QtMessageHandler g_previousHandler = nullptr;
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;
// Debug lines are switched off for the tests; this one reads the engine's own.
void enableDefaultDebug(QLoggingCategory* category)
{
    if (g_previousFilter) // null while installFilter() runs the new filter over existing categories
        g_previousFilter(category);
    // This comes after the previous filter, which would otherwise switch the category off again.
    // "default" is the category of a plain qDebug().
    if (qstrcmp(category->categoryName(), "default") == 0)
        category->setEnabled(QtDebugMsg, true);
}
// Keeps debug lines and hands everything else on, so that QTest still sees the warnings it was
// told to ignore.
void collectDebug(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg)
        g_debugLines << message;
    else
        g_previousHandler(type, context, message);
}

} // namespace

// All cases share one temporary folder that is deleted with the object, so each uses file names of
// its own. The rate control rows share a name and remove the file first.
class tst_RecorderFfmpegEncoder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Runs before all other slots. If it fails, QTest skips them, so they can rely on a bound API
    // and a usable folder.
    void initTestCase()
    {
        qunsetenv("OPALYN_FFMPEG_RUNTIME_DIR");
        QVERIFY(RecorderFfmpegApi::instance()->ensureReady());
        QVERIFY(m_dir.isValid());
    }

    void writesPlayableVideo_data()
    {
        QTest::addColumn<int>("fileFormat");
        QTest::addColumn<bool>("withAudio");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("sampleFormat");
        QTest::addColumn<int>("quality");

        // The enums travel as int. Quality 0 is high, 1 medium and 2 low, and the zeros for sound
        // mean nothing while withAudio is false. Between them the rows use four sample formats and
        // four rates. Opus has no 44.1 kHz mode, so that row works only if the sound is resampled.
        QTest::newRow("webm, video only") << int(QMediaFormat::WebM) << false << 0 << 0 << 0 << 0;
        QTest::newRow("webm, tone 48 kHz stereo int16") << int(QMediaFormat::WebM) << true << 48000 << 2
                                                         << int(QAudioFormat::Int16) << 0;
        QTest::newRow("mkv, video only, low quality") << int(QMediaFormat::Matroska) << false << 0 << 0 << 0 << 2;
        QTest::newRow("mkv, tone 44.1 kHz mono float") << int(QMediaFormat::Matroska) << true << 44100 << 1
                                                        << int(QAudioFormat::Float) << 1;
        QTest::newRow("webm, tone 16 kHz stereo int32") << int(QMediaFormat::WebM) << true << 16000 << 2
                                                         << int(QAudioFormat::Int32) << 0;
        QTest::newRow("mkv, tone 8 kHz mono uint8") << int(QMediaFormat::Matroska) << true << 8000 << 1
                                                     << int(QAudioFormat::UInt8) << 0;
    }

    void writesPlayableVideo()
    {
        QFETCH(int, fileFormat);
        QFETCH(bool, withAudio);
        QFETCH(int, sampleRate);
        QFETCH(int, channels);
        QFETCH(int, sampleFormat);
        QFETCH(int, quality);

        const RecorderFormatProfile profile = RecorderFormatProfile::forCapture(0, fileFormat);
        // The row's name becomes the file name: "webm, video only" turns into "webm,_video_only"
        // plus the profile's extension. This keeps the rows apart in the shared folder.
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')
                                            + '.' + profile.fileExtension);
        QAudioFormat audioFormat;
        audioFormat.setSampleRate(sampleRate);
        audioFormat.setChannelCount(channels);
        audioFormat.setSampleFormat(QAudioFormat::SampleFormat(sampleFormat));
        {
            RecorderFfmpegEncoder encoder;
            QVERIFY(encoder.open(profile, path, kFps, kSize.width(), kSize.height(), withAudio, quality));
            // Integer division drops the rest: 8000 / 15 gives 533, and each half then has 266
            // samples. Over 30 frames that is 15960 samples or 1.995 seconds, well inside the
            // range checked below.
            const int samplesPerFrame = withAudio ? sampleRate / kFps : 0;
            for (int i = 0; i < kFrames; ++i) {
                QVERIFY(encoder.writeVideoFrame(syntheticFrame(kSize, i), i));
                if (withAudio) // the tone arrives in two chunks per frame, as a capture device delivers it
                    for (int half = 0; half < 2; ++half)
                        QVERIFY(encoder.writeAudioPcm(
                            sineChunk(audioFormat, qint64(i) * samplesPerFrame + half * samplesPerFrame / 2,
                                      samplesPerFrame / 2),
                            audioFormat));
            }
            QCOMPARE(encoder.videoFramesWritten(), qint64(kFrames));
            QVERIFY(encoder.closeAndFinalize());
            // Announced only after the close above has succeeded, so it is used up by the
            // destructor and can't hide a warning from that close.
            QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        }

        const RecordedFile file = RecordedFile::read(path);
        QVERIFY(file.opened);
        // FFmpeg's one demuxer for both containers has this name, so it can't tell WebM from
        // Matroska. The document type in the next check does.
        QCOMPARE(file.containerName, QStringLiteral("matroska,webm"));
        QCOMPARE(file.docType, fileFormat == QMediaFormat::Matroska ? QByteArray("matroska") : QByteArray("webm"));
        QCOMPARE(file.videoCodecId, int(AV_CODEC_ID_VP8));
        QCOMPARE(QSize(file.width, file.height), kSize);
        QCOMPARE(file.decodedVideoFrames, kFrames);
        // At 15 frames a second a frame lasts about 67 ms, so the tolerance allows roughly two
        // frames.
        QVERIFY2(std::abs(file.durationSeconds - 2.0) < 0.15, qPrintable(QString::number(file.durationSeconds)));
        // Without sound the expected 0 is AV_CODEC_ID_NONE.
        QCOMPARE(file.audioCodecId, withAudio ? int(AV_CODEC_ID_OPUS) : 0);
        if (withAudio) // all but the last part of a codec frame, which waits for more samples
            QVERIFY2(file.audioSeconds > 1.9 && file.audioSeconds < 2.1, qPrintable(QString::number(file.audioSeconds)));

        // In frame 0 the first box covers x 20 to 79 and y 40 to 99. The point (8, 8) is clear of
        // both boxes and (50, 70) is the middle of the first, away from edges that the codec
        // blurs.
        const QColor background = file.firstFrame.pixelColor(8, 8);
        const QColor box = file.firstFrame.pixelColor(50, 70);
        QVERIFY2(near(background, kBackground), qPrintable(describe(background)));
        QVERIFY2(near(box, kMovingBox), qPrintable(describe(box)));
    }

    void frameIndicesBecomePresentationTimes()
    {
        const QString path = m_dir.filePath("gaps.webm");
        {
            RecorderFfmpegEncoder encoder;
            QVERIFY(encoder.open(RecorderFormatProfile::forToolbarVideoFormat(QMediaFormat::WebM), path, 10, 64, 48,
                                 false, RecorderFfmpegEncoder::High));
            // Indices 2 to 4 are left out on purpose. The gap must show as time and not be closed
            // up or filled with repeated frames.
            for (qint64 index : {0, 1, 5})
                QVERIFY(encoder.writeVideoFrame(syntheticFrame(QSize(64, 48), int(index)), index));
            QVERIFY(encoder.writeVideoFrame(syntheticFrame(QSize(64, 48), 6))); // the next index: 6
            encoder.closeAndFinalize();
            QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        }
        // At 10 frames a second an index is worth 100 ms, so index 5 lands at 500. The frame
        // without an index follows the last one given and lands at 600.
        QCOMPARE(RecordedFile::read(path).videoPtsMs, (QList<qint64>{0, 100, 500, 600}));
    }

    void requestedKeyframeIsTheNextFrameOnly()
    {
        const QString path = m_dir.filePath("keyframe.webm");
        {
            RecorderFfmpegEncoder encoder;
            QVERIFY(encoder.open(RecorderFormatProfile::forToolbarVideoFormat(QMediaFormat::WebM), path, 30, 64, 48,
                                 false, RecorderFfmpegEncoder::High));
            for (int i = 0; i < 10; ++i) {
                // The request holds for the next frame written and is used up by it, so frame 4
                // becomes a key frame and frame 5 must not.
                if (i == 4)
                    encoder.requestKeyframe();
                QVERIFY(encoder.writeVideoFrame(syntheticFrame(QSize(64, 48), i), i));
            }
            encoder.closeAndFinalize();
            QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        }
        const QList<bool> keys = RecordedFile::read(path).videoKeyPackets;
        // Frame 0 is a key frame because a stream has to start with one. Ten frames at 30 a second
        // are a third of a second, too short for a regular key frame to mix in.
        QCOMPARE(keys, (QList<bool>{true, false, false, false, true, false, false, false, false, false}));
    }

    // A player can seek to every second of a recording: at most one second between key frames.
    void keyFramesAtMostOneSecondApart()
    {
        const QString path = m_dir.filePath("key-spacing.webm");
        {
            RecorderFfmpegEncoder encoder;
            QVERIFY(encoder.open(RecorderFormatProfile::forToolbarVideoFormat(QMediaFormat::WebM), path, 30, 64, 48,
                                 false, RecorderFfmpegEncoder::High));
            // The index repeats after 8 because the box starts at 20 + 6 * 7 = 62 for the last of
            // them and would be outside the 64 pixels from 8 on. The picture keeps changing this
            // way.
            for (int i = 0; i < 130; ++i)
                QVERIFY(encoder.writeVideoFrame(syntheticFrame(QSize(64, 48), i % 8), i));
            encoder.closeAndFinalize();
            QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        }
        const QList<bool> keys = RecordedFile::read(path).videoKeyPackets;
        // One packet for each frame, so a position in the list is also the frame's index.
        QCOMPARE(keys.size(), 130);
        QList<int> keyIndices;
        for (int i = 0; i < keys.size(); ++i)
            if (keys.at(i))
                keyIndices << i;
        // At 30 frames a second one second is 30 frames, and 130 frames have room for five key
        // frames.
        QCOMPARE(keyIndices, (QList<int>{0, 30, 60, 90, 120}));
    }

    // The scaler is made for the first image; an image of another size gets its own instead of
    // being read with the first one's geometry.
    void imageOfAnotherSizeIsScaled()
    {
        const QString path = m_dir.filePath("resized.mkv");
        {
            RecorderFfmpegEncoder encoder;
            QVERIFY(encoder.open(RecorderFormatProfile::forToolbarVideoFormat(QMediaFormat::Matroska), path, kFps,
                                 kSize.width(), kSize.height(), false, RecorderFfmpegEncoder::High));
            // Large, small and large again, so the scaler has to change in both directions. All
            // sizes are 4:3 like the output and fill it without distortion.
            QVERIFY(encoder.writeVideoFrame(syntheticFrame(QSize(1280, 960), 0), 0));
            QVERIFY(encoder.writeVideoFrame(syntheticFrame(QSize(160, 120), 1), 1));
            QVERIFY(encoder.writeVideoFrame(syntheticFrame(QSize(1280, 960), 2), 2));
            encoder.closeAndFinalize();
            QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        }
        const RecordedFile file = RecordedFile::read(path);
        QCOMPARE(QSize(file.width, file.height), kSize);
        QCOMPARE(file.decodedVideoFrames, 3);
        // The first image shrinks by 4, which puts its boxes at about x 5 to 19, y 10 to 24 and x
        // 297 to 309, y 37 to 47.
        const QColor background = file.firstFrame.pixelColor(160, 220); // well away from both boxes
        QVERIFY2(near(background, kBackground), qPrintable(describe(background)));
    }

    // A frame cut out of the screen is a view into a wider picture; what lies right of an odd
    // selection (the recording frame's red border) must not bleed into the encoded picture.
    void oddWidthViewKeepsWhatLiesBesideItOut()
    {
        const QString path = m_dir.filePath("odd.mkv");
        RecorderFfmpegEncoder encoder;
        // The output is 318 wide and the view below 319. The chroma planes have half the width, so
        // an odd last column would have to share a chroma sample with its neighbour.
        QVERIFY(encoder.open(RecorderFormatProfile::forToolbarVideoFormat(QMediaFormat::Matroska), path, kFps, 318,
                             240, false, RecorderFfmpegEncoder::High));
        QImage screen(400, 240, QImage::Format_RGB32);
        screen.fill(QColor(128, 128, 128));
        // The temporary painter ends with this statement, so the red is in place before the pixels
        // are taken below.
        QPainter(&screen).fillRect(QRect(319, 0, 81, 240), Qt::red);
        // The view copies nothing and uses the wide picture's line length, so the red lies
        // directly after each of its rows. The screen image must outlive it.
        const QImage view(screen.constBits(), 319, 240, screen.bytesPerLine(), QImage::Format_RGB32);
        // Only converts, so the planes can be checked before any lossy coding touches them.
        const RecorderVideoPicture picture = encoder.convertVideoFrame(view);
        QVERIFY(!picture.isNull());
        const AVFrame* frame = picture.frame();
        int reddest = 0;
        // Plane 2 holds V, with half the width and half the height: 159 by 120 samples here. Rows
        // are stepped by linesize, which can be larger than the width because of padding.
        for (int y = 0; y < frame->height / 2; ++y) {
            for (int x = 0; x < frame->width / 2; ++x)
                reddest = std::max(reddest, int(frame->data[2][y * frame->linesize[2] + x]));
        }
        // Grey has a V of 128 and pure red one of about 240, so even a small share of red in a
        // sample goes past 136, while rounding stays below it.
        QVERIFY2(reddest < 136, qPrintable(QStringLiteral("V reaches %1").arg(reddest)));
        encoder.closeAndFinalize();
    }

    void rateControlTarget_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("target");
        // The expected rates follow from width * height * fps, divided by 12 for high, 18 for
        // medium and 28 for low. 1920x1080 at 60 is 124416000 pixels a second, which gives
        // 10368000, 6912000 and 4443428. At 640x480 and 30 the high rate would be 768000 and is
        // raised to 2500000; at 3840x2160 and 60 it would be 41472000 and is capped at 24000000.
        QTest::newRow("640x480 at 30, high: raised to the floor") << QSize(640, 480) << 30 << 0 << "2500000";
        QTest::newRow("1920x1080 at 60, high") << QSize(1920, 1080) << 60 << 0 << "10368000";
        QTest::newRow("1920x1080 at 60, low") << QSize(1920, 1080) << 60 << 2 << "4443428";
        QTest::newRow("1920x1080 at 60, medium") << QSize(1920, 1080) << 60 << 1 << "6912000";
        QTest::newRow("3840x2160 at 60, high: capped") << QSize(3840, 2160) << 60 << 0 << "24000000";
        QTest::newRow("unknown quality acts as high") << QSize(1920, 1080) << 60 << 7 << "10368000";
    }

    void rateControlTarget()
    {
        QFETCH(QSize, size);
        QFETCH(int, fps);
        QFETCH(int, quality);
        QFETCH(QString, target);
        // The list is global and would still hold the lines of the row before, which breaks the
        // count of one below.
        g_debugLines.clear();
        g_previousFilter = QLoggingCategory::installFilter(enableDefaultDebug);
        g_previousHandler = qInstallMessageHandler(collectDebug);
        {
            RecorderFfmpegEncoder encoder;
            QFile::remove(m_dir.filePath("rate.webm")); // a recording is made new
            // The result is kept and checked only after the handler and the filter are back. A
            // failing QVERIFY leaves the function at once and would leave both installed for the
            // cases that follow.
            const bool opened = encoder.open(RecorderFormatProfile::forToolbarVideoFormat(QMediaFormat::WebM),
                                             m_dir.filePath("rate.webm"), fps, size.width(), size.height(), false,
                                             quality);
            encoder.closeAndFinalize();
            QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
            qInstallMessageHandler(g_previousHandler);
            QLoggingCategory::installFilter(g_previousFilter);
            QVERIFY(opened);
        }
        const QStringList lines = g_debugLines.filter("video encoder quality:");
        QCOMPARE(lines.size(), 1);
        // The space after the number ends the match, so 2500000 doesn't pass for 25000000.
        QVERIFY2(lines.first().contains("target_bps: " + target + " "), qPrintable(lines.first()));
    }

    // GIF frames map each pixel to the nearest entry of the fixed 8-8-4 palette, ties to the
    // lower index: every one of a spread of colours, checked against a search of all 256 entries.
    void gifPixelsTakeTheNearestPaletteEntry()
    {
        // Red is the outer loop and blue the inner one, so an entry's index is r * 32 + g * 4 + b,
        // up to 7 * 32 + 7 * 4 + 3 = 255. The divisions cut: the second step of red is 36, that of
        // blue 85.
        QList<QRgb> palette;
        for (int r = 0; r < 8; ++r)
            for (int g = 0; g < 8; ++g)
                for (int b = 0; b < 4; ++b)
                    palette.append(qRgb(255 * r / 7, 255 * g / 7, 255 * b / 3));
        const auto nearest = [&palette](QRgb c) {
            int best = 0, bestDistance = std::numeric_limits<int>::max();
            for (int i = 0; i < palette.size(); ++i) {
                const int dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]),
                          db = qBlue(c) - qBlue(palette[i]);
                // The strict comparison keeps the first entry found, which makes a tie go to the
                // lower index. A red of 18 is 18 away from both 0 and 36 and becomes 0.
                if (dr * dr + dg * dg + db * db < bestDistance) {
                    bestDistance = dr * dr + dg * dg + db * db;
                    best = i;
                }
            }
            return palette[best];
        };
        QImage image(128, 96, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) // every value of each channel, ties included
                image.setPixel(x, y, qRgb((x * 2 + y) & 0xff, (y * 37 + x * 3) & 0xff, (x * 5 + y * 11) & 0xff));
        const QString path = m_dir.filePath("palette.gif");
        {
            RecorderFfmpegEncoder encoder;
            QVERIFY(encoder.open(RecorderFormatProfile::forCapture(1, 0), path, 8, image.width(), image.height(),
                                 false, 0));
            QVERIFY(encoder.writeVideoFrame(image, 0));
            QVERIFY(encoder.closeAndFinalize());
            QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        }
        // GIF stores palette indices without loss, so the pixels can be compared exactly and not
        // through near().
        const QImage decoded = RecordedFile::read(path).firstFrame;
        QCOMPARE(decoded.size(), image.size());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(decoded.pixel(x, y) & 0xffffff, nearest(image.pixel(x, y)) & 0xffffff);
    }

    // A full disk: the muxer's buffered writes fail only when the trailer flushes them, and that
    // recording must not look complete.
    void aFailedTrailerIsAFailedClose_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("webm") << int(QMediaFormat::WebM);
        QTest::newRow("mkv") << int(QMediaFormat::Matroska);
    }
    void aFailedTrailerIsAFailedClose()
    {
        QFETCH(int, format);
        // The device fails every write with "no space left", which gives a full disk without
        // filling one.
        if (!QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full here");
        RecorderFfmpegEncoder encoder;
        if (!encoder.open(RecorderFormatProfile::forToolbarVideoFormat(format), "/dev/full", kFps, 64, 48, false, 0))
            return; // the header already failed: refused at the start, which is just as honest
        // The results are not checked, because a write can succeed into the buffer or fail
        // already, depending on when the buffer is flushed.
        for (int i = 0; i < 3; ++i)
            encoder.writeVideoFrame(syntheticFrame(QSize(64, 48), i), i);
        // The error may show while the trailer is written or when the output is closed, so either
        // warning will do.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[ScreenRecorder\\] (av_write_trailer|avio_closep) failed:"));
        QVERIFY(!encoder.closeAndFinalize());
        // A failed close leaves the encoder closed as well, so the destructor finds nothing open
        // and says so.
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
    }

    void failuresLeaveTheEncoderClosed()
    {
        RecorderFormatProfile withoutEncoder = RecorderFormatProfile::forToolbarVideoFormat(QMediaFormat::WebM);
        // Without a name no encoder can be found. The warning then ends after the colon, and the
        // pattern allows for a space there.
        withoutEncoder.videoEncoderName = nullptr;
        RecorderFfmpegEncoder encoder;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[ScreenRecorder\\] video encoder not found: ?$"));
        QVERIFY(!encoder.open(withoutEncoder, m_dir.filePath("none.webm"), kFps, 64, 48, false, 0));
        // After the failed open() a write is refused with false, and the same object can be opened
        // again below.
        QVERIFY(!encoder.writeVideoFrame(syntheticFrame(QSize(64, 48), 0), 0));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[ScreenRecorder\\] output file not made: \".+\" \".+\"$"));
        QVERIFY(!encoder.open(RecorderFormatProfile::forToolbarVideoFormat(QMediaFormat::WebM),
                              m_dir.filePath("no/such/folder/out.webm"), kFps, 64, 48, true, 0));
        QAudioFormat format;
        format.setSampleRate(48000);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
        // 480 samples are 10 ms of valid sound, and open() was asked for sound, so the refusal can
        // only come from the encoder not being open.
        QVERIFY(!encoder.writeAudioPcm(sineChunk(format, 0, 480), format));

        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        // Closing when nothing is open warns but returns true, since no recording was lost. The
        // false of a failed trailer stays distinct from it. The message announced after this
        // belongs to the destructor.
        QVERIFY(encoder.closeAndFinalize());
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
    }
};

// Painting rectangles on a QImage needs no QGuiApplication, so these cases run without a display.
QTEST_GUILESS_MAIN(tst_RecorderFfmpegEncoder)
#include "tst_RecorderFfmpegEncoder.moc"
