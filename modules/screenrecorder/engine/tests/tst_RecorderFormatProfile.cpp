/*
 * Checks how a capture mode and a file format choose a recording profile, and what the probe
 * reports about encoders and finished files. The profile table feeds plain numbers to
 * RecorderFormatProfile::forCapture() and compares the fields of its result. The probe tests share
 * one piece of process-wide state, the OPALYN_FFMPEG_RUNTIME_DIR variable: it is cleared before
 * the first test, and the byte search sets it for its own use. The duration test first records a
 * short clip with RecorderFfmpegEncoder, then has the probe measure it.
 */
#include "RecorderFfmpegApi.h"
#include "RecorderFfmpegEncoder.h"
#include "RecorderFfmpegProbe.h"
#include "RecorderFormatProfile.h"

#include <QFile>
#include <QMediaFormat>
#include <QTemporaryDir>
#include <QTest>

// Profiles and the probe against the system's FFmpeg, which carries every encoder the recorder uses.
class tst_RecorderFormatProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A value inherited from the calling shell would point the probe at some other directory
        // and change its answers.
        qunsetenv("OPALYN_FFMPEG_RUNTIME_DIR");
        QVERIFY(RecorderFfmpegProbe::isBundleReady());
    }

    void profiles_data()
    {
        QTest::addColumn<int>("captureMode");
        QTest::addColumn<int>("fileFormat");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("muxer");
        QTest::addColumn<QByteArray>("video");
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<bool>("hasAudio");
        QTest::addColumn<QString>("extension");

        const int webm = QMediaFormat::WebM, mkv = QMediaFormat::Matroska;
        QTest::newRow("video, webm") << 0 << webm << int(RecorderFormatProfile::WebM) << QByteArray("webm")
                                     << QByteArray("libvpx") << QByteArray("libopus") << true << "webm";
        QTest::newRow("video, matroska") << 0 << mkv << int(RecorderFormatProfile::Mkv) << QByteArray("matroska")
                                         << QByteArray("libvpx") << QByteArray("libopus") << true << "mkv";
        // Formats without a profile of their own fall back to WebM, be it a real QMediaFormat
        // value or a number such as 999.
        QTest::newRow("video, mpeg4 file format") << 0 << int(QMediaFormat::MPEG4) << int(RecorderFormatProfile::WebM)
                                                  << QByteArray("webm") << QByteArray("libvpx")
                                                  << QByteArray("libopus") << true << "webm";
        QTest::newRow("video, out of range") << 0 << 999 << int(RecorderFormatProfile::WebM) << QByteArray("webm")
                                             << QByteArray("libvpx") << QByteArray("libopus") << true << "webm";
        // An unknown mode is handled like mode 0, so the chosen file format still counts: Matroska
        // stays Matroska.
        QTest::newRow("unknown capture mode") << 9 << mkv << int(RecorderFormatProfile::Mkv)
                                              << QByteArray("matroska") << QByteArray("libvpx")
                                              << QByteArray("libopus") << true << "mkv";
        // Modes 1 and 2 ignore the file format. The expected audio name is empty, which matches a
        // null pointer as well as an empty string, because QByteArray compares the two as equal.
        QTest::newRow("gif, matroska chosen") << 1 << mkv << int(RecorderFormatProfile::Gif) << QByteArray("gif")
                                              << QByteArray("gif") << QByteArray() << false << "gif";
        QTest::newRow("webp") << 2 << webm << int(RecorderFormatProfile::WebP) << QByteArray("webp")
                              << QByteArray("libwebp") << QByteArray() << false << "webp";
    }

    void profiles()
    {
        QFETCH(int, captureMode);
        QFETCH(int, fileFormat);
        const RecorderFormatProfile profile = RecorderFormatProfile::forCapture(captureMode, fileFormat);
        QTEST(profile.kind, "kind");
        QTEST(QByteArray(profile.muxerName), "muxer");
        QTEST(QByteArray(profile.videoEncoderName), "video");
        QTEST(QByteArray(profile.audioEncoderName), "audio");
        QTEST(profile.hasAudio, "hasAudio");
        QTEST(profile.fileExtension, "extension");
    }

    void probeAnswers()
    {
        const int webm = QMediaFormat::WebM, mkv = QMediaFormat::Matroska;
        QVERIFY(RecorderFfmpegProbe::isVideoFileFormatAvailable(webm));
        QVERIFY(RecorderFfmpegProbe::isVideoFileFormatAvailable(mkv));
        QVERIFY(RecorderFfmpegProbe::isVideoFileFormatRuntimeEncodable(webm));
        QVERIFY(RecorderFfmpegProbe::isVideoFileFormatRuntimeEncodable(mkv));
        QVERIFY(RecorderFfmpegProbe::isAnimatedGifAvailable());
        QVERIFY(RecorderFfmpegProbe::isAnimatedWebpAvailable());
        QCOMPARE(QByteArray(RecorderFfmpegProbe::resolveVp8EncoderName()), QByteArray("libvpx"));
        QCOMPARE(QByteArray(RecorderFfmpegProbe::resolveAnimatedWebpEncoderName()), QByteArray("libwebp"));
        QVERIFY(RecorderFfmpegProbe::isEncoderRuntimeAvailable("libopus"));
        QVERIFY(!RecorderFfmpegProbe::isEncoderRuntimeAvailable("no_such_encoder"));
        QVERIFY(!RecorderFfmpegProbe::isEncoderAvailable("no_such_encoder"));
        QVERIFY(!RecorderFfmpegProbe::isEncoderAvailable(nullptr));
        QVERIFY(!RecorderFfmpegProbe::isEncoderRuntimeAvailable(nullptr));
    }

    // The quick test reads the bundled avcodec library's bytes and loads nothing: a name found
    // there counts even when the loaded FFmpeg has no such encoder.
    void byteSearchOfTheBundledLibrary()
    {
        QTemporaryDir bundle;
        QFile avcodec(bundle.filePath("libavcodec.so.59"));
        QVERIFY(avcodec.open(QIODevice::WriteOnly));
        // The literal is split after \x7f because the E of ELF is a hex digit and would be read as
        // part of the escape. Subtracting 1 from sizeof drops the final terminator but keeps the
        // zero byte in the middle.
        static const char library[] = "\x7f" "ELF....encoder:lm_fake_vp8_2000\0...";
        avcodec.write(library, sizeof library - 1);
        // Closing flushes the buffered bytes, so the probe finds them on disk.
        avcodec.close();
        qputenv("OPALYN_FFMPEG_RUNTIME_DIR", QFile::encodeName(bundle.path()));
        QVERIFY(RecorderFfmpegProbe::isEncoderAvailable("lm_fake_vp8"));
        // The match may start inside a longer name: this text begins after the "lm_" of the stored
        // one.
        QVERIFY(RecorderFfmpegProbe::isEncoderAvailable("fake_vp8_2000"));
        QVERIFY(!RecorderFfmpegProbe::isEncoderRuntimeAvailable("lm_fake_vp8"));
        QVERIFY(!RecorderFfmpegProbe::isEncoderAvailable("LM_FAKE_VP8")); // case counts
        QVERIFY(!RecorderFfmpegProbe::isEncoderAvailable("no_such_encoder"));
        QVERIFY(RecorderFfmpegProbe::isEncoderAvailable("libvpx")); // the loaded FFmpeg still answers
        // The environment outlives this slot, and the tests after it expect the system's FFmpeg.
        qunsetenv("OPALYN_FFMPEG_RUNTIME_DIR");
    }

    void containerDuration()
    {
        QCOMPARE(RecorderFfmpegProbe::probeContainerDurationSec("   "), -1.0);
        QCOMPARE(RecorderFfmpegProbe::probeContainerDurationSec("/nonexistent/clip.webm"), -1.0);

        QTemporaryDir dir;
        const QString path = dir.filePath("clip.webm");
        {
            RecorderFfmpegEncoder encoder;
            QVERIFY(encoder.open(RecorderFormatProfile::forToolbarVideoFormat(QMediaFormat::WebM), path, 10, 32, 32,
                                 false, RecorderFfmpegEncoder::High));
            QImage frame(32, 32, QImage::Format_RGB32);
            // 15 frames at 10 per second last 1.5 seconds. The tolerance of 0.11 below allows for
            // one frame, 0.1 seconds, more or less.
            for (int i = 0; i < 15; ++i) {
                frame.fill(QColor(i * 10, 0, 0));
                QVERIFY(encoder.writeVideoFrame(frame, i));
            }
            encoder.closeAndFinalize();
            // The explicit close has already happened, so this warning is expected from the
            // encoder's destructor at the closing brace. An announced message that does not arrive
            // fails the test.
            QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        }
        const double seconds = RecorderFfmpegProbe::probeContainerDurationSec(path);
        QVERIFY2(std::abs(seconds - 1.5) < 0.11, qPrintable(QString::number(seconds)));
    }
};

QTEST_GUILESS_MAIN(tst_RecorderFormatProfile)
#include "tst_RecorderFormatProfile.moc"
