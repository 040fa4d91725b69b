/*
 * Exports numbered picture files as GIF and WebP animations and reads the results back to check
 * them. The tests write small synthetic frames into a temporary folder, hand that folder to one of
 * the encoder's two export functions, then open the output with RecordedFile, or with
 * WebpAnimation for WebP. They check frame counts, size, timing, progress reports and failures.
 * Expected warnings are registered before the export that prints them, because QTest fails a test
 * whose ignored message never arrives.
 */
#include "RecordedFile.h"
#include "RecorderFfmpegApi.h"
#include "RecorderFfmpegEncoder.h"
#include "RecorderFormatProfile.h"
#include "WebpAnimation.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// GIF and WebP animations from the frame files a recording leaves in its folder.
namespace {

// gifAnimation compares a decoded pixel with this colour, so the frames have to be filled with it.
const QColor kBackground(30, 90, 200);

// The square moves 5 pixels right per index, from x = 10. In a 32 pixel wide picture it is out of
// view from index 5 on (x = 35), so the later frames there are plain background and still have to
// be counted as frames.
QImage syntheticFrame(const QSize& size, int index)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter painter(&image);
    painter.fillRect(QRect(10 + index * 5, 20, 30, 30), QColor(230, 60, 40));
    return image;
}

// Pads the index to five digits, so 4 with "jpg" gives frame_00004.jpg. This has to stay in step
// with the frame_%05d.jpg pattern that the tests pass to exportImageSequence.
QString frameName(int index, const char* suffix)
{
    return QStringLiteral("frame_%1.%2").arg(index, 5, 10, QLatin1Char('0')).arg(QLatin1String(suffix));
}

// Numbers the files from 0 without gaps and stops at the first one that can't be saved. A count of
// 0 writes nothing and still succeeds, which frameFiles relies on for its row without JPEG frames.
bool writeFrames(const QString& dir, int count, const QSize& size, const char* suffix = "jpg")
{
    for (int i = 0; i < count; ++i) {
        if (!syntheticFrame(size, i).save(QDir(dir).filePath(frameName(i, suffix)), nullptr, 80))
            return false;
    }
    return true;
}

// Capture mode 1 is GIF; the WebP tests ask for mode 2.
RecorderFormatProfile gifProfile()
{
    return RecorderFormatProfile::forCapture(1, 0);
}

} // namespace

class tst_RecorderAnimatedExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Cleared before the first ensureReady, so that a value from the caller's environment
        // doesn't reach the binding.
        qunsetenv("OPALYN_FFMPEG_RUNTIME_DIR");
        QVERIFY(RecorderFfmpegApi::instance()->ensureReady());
    }

    void gifAnimation()
    {
        QTemporaryDir frames, out;
        QVERIFY(writeFrames(frames.path(), 6, QSize(160, 120)));
        const QString path = out.filePath("clip.gif");
        // Also an expectation: the test fails if the export doesn't print this warning.
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        QVERIFY(RecorderFfmpegEncoder::exportImageSequence(gifProfile(), frames.path(), "frame_%05d.jpg", 5, path, {}));

        const RecordedFile file = RecordedFile::read(path);
        QCOMPARE(file.containerName, QStringLiteral("gif"));
        QCOMPARE(file.videoCodecId, int(AV_CODEC_ID_GIF));
        QCOMPARE(QSize(file.width, file.height), QSize(160, 120));
        QCOMPARE(file.decodedVideoFrames, 6);
        QCOMPARE(file.audioCodecId, 0);
        // The fixed palette's entries lie up to 42 apart per channel.
        const QColor background = file.firstFrame.pixelColor(140, 100);
        // The pixel at (140, 100) is clear of the square, which in the first frame covers x 10 to
        // 39 and y 20 to 49. With the tolerance, a red of 30 may come back as anything up to 72.
        QVERIFY2(std::abs(background.red() - kBackground.red()) <= 42
                     && std::abs(background.green() - kBackground.green()) <= 42
                     && std::abs(background.blue() - kBackground.blue()) <= 42,
                 qPrintable(background.name()));
        // Six frames at 5 fps last 6 / 5 = 1.2 seconds.
        QVERIFY2(std::abs(file.durationSeconds - 1.2) < 0.05, qPrintable(QString::number(file.durationSeconds)));
    }

    void webpAnimationLoopsForever()
    {
        QTemporaryDir frames, out;
        QVERIFY(writeFrames(frames.path(), 5, QSize(160, 120)));
        const QString path = out.filePath("clip.webp");
        const RecorderFormatProfile profile = RecorderFormatProfile::forCapture(2, 0);
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        QVERIFY(RecorderFfmpegEncoder::exportImageSequence(profile, frames.path(), "frame_%05d.jpg", 10, path, {}));

        const WebpAnimation webp = WebpAnimation::read(path);
        QCOMPARE(webp.canvas, QSize(160, 120));
        QCOMPARE(webp.frames, 5);
        // A stored loop count of 0 means endless repetition in WebP. The reader starts at -1, so a
        // file without an ANIM chunk fails here too.
        QCOMPARE(webp.loopCount, 0);
    }

    // The expected percentages follow the frames encoded out of the files found: with three files
    // 33, 66 and 100, between an opening 0 and a closing 100. When the last frame already reaches
    // 100, that value appears twice.
    void progressReports_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("unreadable"); // index of a broken file, or -1
        QTest::addColumn<QList<int>>("reports");
        QTest::addColumn<int>("encodedFrames");
        QTest::newRow("single frame") << 1 << -1 << QList<int>{0, 100, 100} << 1;
        QTest::newRow("three frames") << 3 << -1 << QList<int>{0, 33, 66, 100, 100} << 3;
        // Nine frames encoded out of ten files reach only 90, so the closing 100 appears once.
        QTest::newRow("ten frames, one unreadable")
            << 10 << 4 << QList<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100} << 9;
        // Each of forty frames is worth 2.5 percent, but the expected reports climb in steps of 5,
        // so there are fewer reports than frames.
        QTest::newRow("forty frames") << 40 << -1
                                      << QList<int>{0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70,
                                                    75, 80, 85, 90, 95, 100, 100}
                                      << 40;
    }

    void progressReports()
    {
        QFETCH(int, frames);
        QFETCH(int, unreadable);
        QFETCH(QList<int>, reports);
        QFETCH(int, encodedFrames);
        QTemporaryDir dir, out;
        QVERIFY(writeFrames(dir.path(), frames, QSize(32, 24)));
        if (unreadable >= 0) {
            // Overwrites a good frame with text, so the file is still found by name but can't be
            // decoded. The export has to skip it and carry on.
            QFile broken(dir.filePath(frameName(unreadable, "jpg")));
            QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
            broken.write("not a picture");
            broken.close();
            // The quotes belong to the message: Qt's debug stream puts them around a QString.
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable("[ScreenRecorder] skip unreadable animated frame: \""
                                            + frameName(unreadable, "jpg") + "\""));
        }
        QList<int> seen;
        const QString path = out.filePath("progress.gif");
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        QVERIFY(RecorderFfmpegEncoder::exportImageSequenceViaQt(gifProfile(), dir.path(), 10, path,
                                                                [&](int percent) { seen << percent; }));
        // Compares the whole sequence, so a missing, repeated or reordered report fails. No event
        // loop runs after the export, so the reports have to arrive before it returns.
        QCOMPARE(seen, reports);
        QCOMPARE(RecordedFile::read(path).decodedVideoFrames, encodedFrames);
    }

    void frameFiles_data()
    {
        QTest::addColumn<int>("jpegFrames");
        QTest::addColumn<int>("pngFrames");
        QTest::addColumn<int>("encodedFrames");
        QTest::newRow("only PNG frames") << 0 << 4 << 4;
        // The PNG frames 2 to 4 have no JPEG of the same number and are still left out: one JPEG
        // in the folder is enough to rule out PNG, and the result has 2 frames, not 5.
        QTest::newRow("JPEG and PNG frames: JPEG only") << 2 << 5 << 2;
    }

    void frameFiles()
    {
        QFETCH(int, jpegFrames);
        QFETCH(int, pngFrames);
        QFETCH(int, encodedFrames);
        QTemporaryDir dir, out;
        QVERIFY(writeFrames(dir.path(), jpegFrames, QSize(32, 24), "jpg"));
        QVERIFY(writeFrames(dir.path(), pngFrames, QSize(32, 24), "png"));
        const QString path = out.filePath("files.gif");
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        QVERIFY(RecorderFfmpegEncoder::exportImageSequenceViaQt(gifProfile(), dir.path(), 10, path, {}));
        QCOMPARE(RecordedFile::read(path).decodedVideoFrames, encodedFrames);
    }

    // The first picture sets the size, with each side rounded down to even: 321x241 gives 320x240.
    // The larger second picture must still be encoded at that size rather than be dropped or
    // change it.
    void oddFirstFrameGivesEvenAnimation()
    {
        QTemporaryDir dir, out;
        QVERIFY(syntheticFrame(QSize(321, 241), 0).save(dir.filePath(frameName(0, "jpg")), nullptr, 80));
        QVERIFY(syntheticFrame(QSize(640, 480), 1).save(dir.filePath(frameName(1, "jpg")), nullptr, 80));
        const QString path = out.filePath("even.gif");
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        QVERIFY(RecorderFfmpegEncoder::exportImageSequenceViaQt(gifProfile(), dir.path(), 10, path, {}));
        const RecordedFile file = RecordedFile::read(path);
        QCOMPARE(QSize(file.width, file.height), QSize(320, 240));
        QCOMPARE(file.decodedVideoFrames, 2);
    }

    // The frame writer names frames by their time slot; a slot the grabber missed makes the
    // frame before it play longer, so the animation lasts as long as the recording.
    void missedSlotsLengthenThePreviousFrame_data()
    {
        QTest::addColumn<int>("mode"); // capture mode: 1 GIF, 2 WebP
        QTest::addColumn<QList<int>>("frameSlots");
        // A frame lasts until the next slot in use, and the last one lasts a single slot. Slots 0,
        // 1, 4, 5 give 100 + 300 + 100 + 100 ms = 0.6 s. Slots before the first frame don't count:
        // 3, 4, 9 give 100 + 500 + 100 ms = 0.7 s.
        QTest::addColumn<double>("seconds"); // at 10 fps
        QTest::newRow("gif, every slot") << 1 << QList<int>{0, 1, 2, 3} << 0.4;
        QTest::newRow("gif, slots 2 and 3 missed") << 1 << QList<int>{0, 1, 4, 5} << 0.6;
        QTest::newRow("gif, first frame late") << 1 << QList<int>{3, 4, 9} << 0.7;
        QTest::newRow("webp, slots 2 and 3 missed") << 2 << QList<int>{0, 1, 4, 5} << 0.6;
    }
    void missedSlotsLengthenThePreviousFrame()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, frameSlots);
        QFETCH(double, seconds);
        QTemporaryDir dir, out;
        // The slot goes into the file name only; the picture is drawn from the plain index, so the
        // square moves evenly whatever the gaps.
        for (int i = 0; i < frameSlots.size(); ++i)
            QVERIFY(syntheticFrame(QSize(32, 24), i).save(dir.filePath(frameName(frameSlots.at(i), "jpg")), nullptr, 80));
        const QString path = out.filePath(mode == 2 ? "timed.webp" : "timed.gif");
        const RecorderFormatProfile profile = RecorderFormatProfile::forCapture(mode, 0);
        QVERIFY(RecorderFfmpegEncoder::exportImageSequenceViaQt(profile, dir.path(), 10, path, {}));
        if (mode == 2) {
            const WebpAnimation webp = WebpAnimation::read(path);
            QCOMPARE(webp.frames, int(frameSlots.size()));
            // The tolerance of 20 ms is well below one slot of 100 ms, so a single slot lost or
            // added is noticed.
            QVERIFY2(qAbs(webp.durationMs / 1000.0 - seconds) < 0.02, qPrintable(QString::number(webp.durationMs)));
        } else {
            const RecordedFile file = RecordedFile::read(path);
            QCOMPARE(file.decodedVideoFrames, int(frameSlots.size()));
            QVERIFY2(qAbs(file.durationSeconds - seconds) < 0.02, qPrintable(QString::number(file.durationSeconds)));
        }
    }

    // A disk that fills during the export: reported as a write failure. Only a file the export
    // made itself is removed, never the device it wrote to.
    void aFullDiskFailsTheExport()
    {
        // On Linux, writes to this device fail with "no space left", which gives a full disk
        // without filling one.
        if (!QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full here");
        QTemporaryDir dir, out;
        QVERIFY(writeFrames(dir.path(), 40, QSize(320, 240)));
        int writeError = 0;
        QVERIFY(!RecorderFfmpegEncoder::exportImageSequenceViaQt(gifProfile(), dir.path(), 10, "/dev/full", {},
                                                                 &writeError));
        // It starts at 0, so another value shows that the export passed on the error of the write.
        QVERIFY(writeError != 0);
        QVERIFY(QFileInfo::exists("/dev/full"));
    }

    // An empty folder and one that doesn't exist end the same way: one warning that names the
    // folder, and false.
    void failures()
    {
        QTemporaryDir dir, out;
        QTest::ignoreMessage(QtWarningMsg, qPrintable("[ScreenRecorder] no JPEG/PNG frames in \"" + dir.path() + "\""));
        QVERIFY(!RecorderFfmpegEncoder::exportImageSequenceViaQt(gifProfile(), dir.path(), 10, out.filePath("a.gif"), {}));
        const QString missing = dir.filePath("missing");
        QTest::ignoreMessage(QtWarningMsg, qPrintable("[ScreenRecorder] no JPEG/PNG frames in \"" + missing + "\""));
        QVERIFY(!RecorderFfmpegEncoder::exportImageSequenceViaQt(gifProfile(), missing, 10, out.filePath("b.gif"), {}));

        // WebP without its encoder: the encoder's warning, then the export's.
        QVERIFY(writeFrames(dir.path(), 2, QSize(32, 24)));
        RecorderFormatProfile webp = RecorderFormatProfile::forCapture(2, 0);
        // The profile is otherwise a valid WebP one and the folder now has frames, so the export
        // gets as far as opening the encoder and fails there.
        webp.videoEncoderName = nullptr;
        // The missing name leaves nothing after the colon; the pattern accepts the text with or
        // without a trailing space.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[ScreenRecorder\\] video encoder not found: ?$"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[ScreenRecorder\\] animated export encoder open failed, encoder: ?$"));
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        QVERIFY(!RecorderFfmpegEncoder::exportImageSequenceViaQt(webp, dir.path(), 10, out.filePath("c.webp"), {}));
    }
};

// A QCoreApplication is enough here, since QImage and a QPainter filling rectangles on it need no
// GUI application.
QTEST_GUILESS_MAIN(tst_RecorderAnimatedExport)
#include "tst_RecorderAnimatedExport.moc"
