// Where picture and sound land in a recording's file: the controller on a clock moved by hand,
// the engine's fake screen source and sound handed in by the test. The file is read back
// through FFmpeg.

#include "RecordedFile.h"
#include "RecorderController.h"

#include <RecorderFfmpegRuntime.h>

#include <QAudioFormat>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

constexpr qint64 kStart = 1'700'000'000'000; // any wall-clock time
constexpr int kFps = 30;
constexpr qint64 kStepMs = 40;
// The end of a track is known to within one Opus packet.
constexpr qint64 kAudioPacketMs = 20;
// Opus's pre-skip (6.5 ms) is written in whole milliseconds of the container.
constexpr qint64 kStartToleranceMs = 8;

QAudioFormat stereoFloat()
{
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

// ms of a loud tone, continuing where the last block ended.
QByteArray tone(qint64 ms, qint64* sample)
{
    const int frames = int(ms * 48);
    QByteArray pcm(frames * 2 * int(sizeof(float)), Qt::Uninitialized);
    float* out = reinterpret_cast<float*>(pcm.data());
    for (int i = 0; i < frames; ++i, ++*sample)
        out[2 * i] = out[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 440 * double(*sample) / 48000));
    return pcm;
}

// A recording driven step by step: each step moves the clock, lets the fake source deliver its
// frames and hands in the sound of that step.
struct Session
{
    RecorderController controller;
    std::atomic<qint64> clock{kStart}; // read on the sound thread too
    qint64 sample = 0;
    RecorderController::StartOptions options;

    explicit Session(const QString& path, int videoFileFormat)
    {
        controller.setClock([this] { return clock.load(); });
        controller.setSystemAudioFromCallerForTesting(true);
        options.region = QRect(0, 0, 160, 120);
        options.outputPath = path;
        options.captureMicrophone = false;
        options.captureSystemAudio = true;
        options.videoFileFormat = videoFileFormat;
        options.frameRate = kFps;
        options.inputHintMode = RecorderController::None;
    }
    // live: as long in real time, so that the fake source delivers its frames.
    void run(qint64 ms, bool live = true)
    {
        for (qint64 done = 0; done < ms; done += kStepMs) {
            const qint64 step = std::min(kStepMs, ms - done);
            clock += step;
            QTest::qWait(live ? int(step) : 0);
            controller.acceptAudio(1, tone(step, &sample), stereoFloat());
        }
    }
};

// A sound source as a device is: it hears a tone on the recording's clock and keeps what nobody
// has read for at most 200 ms; what it hears beyond that is lost (an overrun).
class DeviceTone
{
public:
    explicit DeviceTone(const std::atomic<qint64>& clock) : m_clock(clock), m_heardUntil(clock.load()) {}

    QByteArray read()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 now = m_clock.load();
        qint64 ms = now - m_heardUntil;
        if (ms <= 0)
            return QByteArray();
        if (ms > kBufferMs) {
            m_sample += (ms - kBufferMs) * 48; // heard, never read: gone
            ms = kBufferMs;
        }
        m_heardUntil = now;
        return tone(ms, &m_sample);
    }

private:
    static constexpr qint64 kBufferMs = 200;
    const std::atomic<qint64>& m_clock;
    std::mutex m_mutex;
    qint64 m_heardUntil;
    qint64 m_sample = 0;
};

// The sound without a hole, and the picture as long as was recorded (to the end of the slot the
// stop falls in, or one further) and ending with the sound.
void verifyWholeSoundOnOnePictureTimeline(const QString& path, qint64 recorded)
{
    const RecordedFile file = RecordedFile::read(path);
    QVERIFY(file.opened && file.audible);
    QVERIFY2(file.longestQuietMs <= kAudioPacketMs, qPrintable(QString::number(file.longestQuietMs)));
    const qint64 videoStart = file.videoPtsMs.first();
    const qint64 videoLength = file.videoEndMs - videoStart;
    QVERIFY2(videoLength >= recorded && videoLength <= recorded + 2 * 1000 / kFps + 1,
             qPrintable(QStringLiteral("%1 for %2 recorded").arg(videoLength).arg(recorded)));
    QVERIFY2(std::abs(file.audioEndMs - file.videoEndMs) <= kAudioPacketMs,
             qPrintable(QStringLiteral("sound ends at %1, picture at %2").arg(file.audioEndMs).arg(file.videoEndMs)));
}

} // namespace

class tst_RecorderTimeline : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("OPALYN_RECORDER_FAKE_CAPTURE", "1");
        QVERIFY(RecorderFfmpegRuntime::ensureBundleLoaded());
    }

    // Recorded and paused stretches in turn, in milliseconds: record, pause, record, ...
    void pictureAndSoundShareOneTimeline_data()
    {
        QTest::addColumn<int>("videoFileFormat");
        QTest::addColumn<QList<qint64>>("stretches");
        QTest::newRow("webm, no pause") << 6 << QList<qint64>{1000};
        QTest::newRow("mkv, one pause") << 2 << QList<qint64>{600, 1500, 700};
        QTest::newRow("webm, three pauses") << 6 << QList<qint64>{400, 900, 300, 2000, 500, 700, 360};
    }

    void pictureAndSoundShareOneTimeline()
    {
        QFETCH(int, videoFileFormat);
        QFETCH(QList<qint64>, stretches);
        const QString path = m_dir.filePath(QStringLiteral("%1.%2").arg(QTest::currentDataTag(), videoFileFormat == 2 ? "mkv" : "webm"));
        Session session(path, videoFileFormat);

        // The countdown: everything is opened, nothing is recorded.
        QVERIFY(session.controller.prepareRecording(session.options));
        QCOMPARE(session.controller.state(), RecorderController::Idle);
        session.run(3000, false);
        QVERIFY(session.controller.startRecording(session.options));
        // The clock stands still until the first frame is in: it is taken when the countdown ends.
        QTRY_VERIFY(!session.controller.firstPreviewFrame().isNull());

        qint64 recorded = 0;
        for (int i = 0; i < stretches.size(); ++i) {
            const bool paused = i % 2 == 1;
            if (paused)
                QVERIFY(session.controller.pauseRecording());
            else if (i > 0)
                QVERIFY(session.controller.resumeRecording());
            session.run(stretches.at(i), !paused);
            if (!paused)
                recorded += stretches.at(i);
        }
        QCOMPARE(session.controller.recordedMs(), recorded);
        session.controller.stopRecording();
        QCOMPARE(session.controller.state(), RecorderController::Idle);

        const RecordedFile file = RecordedFile::read(path);
        QVERIFY(file.opened);
        QVERIFY(file.audioCodecId != 0);
        QVERIFY(!file.videoPtsMs.isEmpty());
        // Picture and sound begin together, with the first frame (the sound's start is known to
        // the container's millisecond, after Opus's pre-skip).
        const qint64 videoStart = file.videoPtsMs.first();
        QVERIFY2(std::abs(file.audioStartMs - videoStart) <= kStartToleranceMs,
                 qPrintable(QStringLiteral("sound starts at %1, picture at %2").arg(file.audioStartMs).arg(videoStart)));
        QVERIFY2(file.audible && std::abs(file.firstAudibleMs - videoStart) <= kStartToleranceMs,
                 qPrintable(QString::number(file.firstAudibleMs)));
        // The picture lasts as long as was recorded, the pauses left out: to the end of the slot
        // the stop falls in, or one further when the last frame ran a slot ahead of the clock (as
        // frames that come in quicker than the frame rate may). The sound ends with it.
        const qint64 videoLength = file.videoEndMs - videoStart;
        QVERIFY2(videoLength >= recorded && videoLength <= recorded + 2 * 1000 / kFps + 1,
                 qPrintable(QStringLiteral("%1 for %2 recorded").arg(file.videoEndMs).arg(recorded)));
        QVERIFY2(std::abs(file.audioEndMs - file.videoEndMs) <= kAudioPacketMs,
                 qPrintable(QStringLiteral("sound ends at %1, picture at %2").arg(file.audioEndMs).arg(file.videoEndMs)));
    }

    // The grab held up for 600 ms (another X client holding the server, a capture opening):
    // no frame comes, and the sound, which played on, is handed over late, each block with how
    // long ago it was heard. The sound has no hole; the picture repeats its last frame and keeps
    // to the same timeline.
    void aStalledGrabLeavesTheSoundWhole()
    {
        const QString path = m_dir.filePath(QStringLiteral("stall.webm"));
        Session session(path, 6);
        QVERIFY(session.controller.prepareRecording(session.options));
        QVERIFY(session.controller.startRecording(session.options));
        QTRY_VERIFY(!session.controller.firstPreviewFrame().isNull());
        session.run(800);

        constexpr qint64 kStallMs = 600;
        constexpr qint64 kBlockMs = 20;
        session.clock += kStallMs;
        for (qint64 heard = kBlockMs; heard <= kStallMs; heard += kBlockMs)
            session.controller.acceptAudio(1, tone(kBlockMs, &session.sample), stereoFloat(), kStallMs - heard);
        session.run(800);
        const qint64 recorded = 800 + kStallMs + 800;
        QCOMPARE(session.controller.recordedMs(), recorded);
        session.controller.stopRecording();

        verifyWholeSoundOnOnePictureTimeline(path, recorded);
    }

    // The same stall with the sound read from a device, as a recording reads it: the GUI thread
    // (where the grabs run) is held for 600 ms while the clock and the sound go on. The device
    // is read on through the stall, so it loses nothing and the sound has no hole; the picture
    // keeps to the same timeline.
    void theSoundIsReadThroughAStalledGrab()
    {
        const QString path = m_dir.filePath(QStringLiteral("stall-device.webm"));
        Session session(path, 6);
        session.controller.setSystemAudioFromCallerForTesting(false);
        DeviceTone device(session.clock);
        session.controller.setSystemAudioSourceForTesting([&device] { return device.read(); }, stereoFloat());
        QVERIFY(session.controller.prepareRecording(session.options));
        QVERIFY(session.controller.startRecording(session.options));
        QTRY_VERIFY(!session.controller.firstPreviewFrame().isNull());
        const auto advance = [&session](qint64 ms) {
            for (qint64 done = 0; done < ms; done += 20) {
                session.clock += 20;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        };
        // The clock goes on beside the GUI thread; sound only from the device.
        const auto runWithoutHandingIn = [&](qint64 ms) {
            std::thread ticking(advance, ms);
            QTest::qWait(int(ms));
            ticking.join();
            QCoreApplication::processEvents();
        };
        runWithoutHandingIn(800);

        constexpr qint64 kStallMs = 600;
        std::thread ticking(advance, kStallMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs)); // the grab is held
        ticking.join();
        runWithoutHandingIn(800);
        const qint64 recorded = session.controller.recordedMs();
        QVERIFY(recorded >= 800 + kStallMs + 800);
        session.controller.stopRecording();
        session.controller.setSystemAudioSourceForTesting({}, QAudioFormat());

        verifyWholeSoundOnOnePictureTimeline(path, recorded);
    }

    void aCancelledCountdownLeavesNothing()
    {
        const QString path = m_dir.filePath(QStringLiteral("cancelled.webm"));
        Session session(path, 6);
        QVERIFY(session.controller.prepareRecording(session.options));
        QVERIFY(QFileInfo::exists(path)); // the encoder is open during the countdown
        session.controller.releasePreparedRecording();
        QVERIFY(!session.controller.hasPreparedRecording());
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(session.controller.state(), RecorderController::Idle);

        // A file the user named is never opened before the recording starts.
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("the user's own file");
        existing.close();
        QVERIFY(!session.controller.prepareRecording(session.options));
        QCOMPARE(QFileInfo(path).size(), qint64(19));
    }

    void aStartWithOtherOptionsPreparesAgain()
    {
        const QString path = m_dir.filePath(QStringLiteral("other.webm"));
        Session session(path, 6);
        QVERIFY(session.controller.prepareRecording(session.options));
        RecorderController::StartOptions other = session.options;
        other.outputPath = m_dir.filePath(QStringLiteral("other-start.mkv"));
        other.videoFileFormat = 2;
        QVERIFY(session.controller.startRecording(other));
        QVERIFY(!QFileInfo::exists(path)); // the preparation's file went with it
        session.run(200);
        session.controller.stopRecording();
        const RecordedFile file = RecordedFile::read(other.outputPath);
        QVERIFY(file.opened);
        QCOMPARE(file.docType, QByteArray("matroska"));
    }
};

QTEST_MAIN(tst_RecorderTimeline)
#include "tst_RecorderTimeline.moc"
