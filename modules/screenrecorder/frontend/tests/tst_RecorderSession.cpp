// Whole recording sessions driven through the bus, in the engine's fake-capture mode: the
// recorder's messages in the order the capture scene and the shell rely on, and the file each
// format leaves behind, read back through FFmpeg.

#include "RecordedFile.h"
#include "RecorderController.h"
#include "RecorderOverlayWidget.h"
#include "RecorderPathResolver.h"
#include "RecorderPreferencesStore.h"
#include "RecorderToolBarWidget.h"
#include "RecorderWindowAdmin.h"
#include "RecorderEncodePipeline.h"
#include "WebpAnimation.h"

#include <RecorderFfmpegRuntime.h>
#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QScopeGuard>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <platform/UserFileWriter.h>
#include <platform/PrivateFiles.h>
#include <support/DescriptorRoom.h>
#include <support/TinyFileSystem.h>
#include <velkit/UiLanguage.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every recorder answer, written as "topic:state:message".
class RecorderLog : public EventHandler
{
public:
    explicit RecorderLog(AppEventBus* bus) : m_bus(bus)
    {
        bus->subscribe(this, {RecorderTopic::StateChangedTopic, RecorderTopic::ErrorTopic,
                              RecorderTopic::RecordingProcessingTopic, RecorderTopic::RecordingReadyTopic,
                              RecorderTopic::AlreadyRunningTopic});
    }
    ~RecorderLog() override { m_bus->unsubscribeAll(this); }
    void handleEvent(const Event& event) override
    {
        events.append(event);
        QString topic = event.getTopic().section('/', -1);
        lines.append(QStringLiteral("%1:%2:%3")
                         .arg(topic)
                         .arg(event.getProperty("state").toInt())
                         .arg(event.getProperty("message").toString()));
    }
    // Export progress after the first processing event varies with timing; one is kept.
    QStringList withoutRepeatedProgress() const
    {
        QStringList out;
        for (const QString& line : lines) {
            if (line.startsWith("recordingProcessing") && out.contains(line))
                continue;
            out.append(line);
        }
        return out;
    }
    QList<Event> events;
    QStringList lines;

private:
    AppEventBus* m_bus;
};

// The UI language for one test, restored after it.
struct LanguageScope
{
    explicit LanguageScope(const QString& language) : previous(UiLanguage::currentUiLanguage())
    {
        UiLanguage::applyPreference(language);
    }
    ~LanguageScope() { UiLanguage::applyPreference(previous); }
    QString previous;
};

Event startRequest(const QRect& region, bool autoStart)
{
    return Event(RecorderTopic::StartRequestTopic,
                 {{"regionX", region.x()}, {"regionY", region.y()}, {"regionW", region.width()},
                  {"regionH", region.height()}, {"outputPath", QString()}, {"autoStart", autoStart}});
}

} // namespace

class tst_RecorderSession : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("OPALYN_CI_TEST_ROOT", m_home.filePath("testroot").toUtf8());
        qputenv("OPALYN_RECORDER_FAKE_CAPTURE", "1");
        QStandardPaths::setTestModeEnabled(false);
        QVERIFY(RecorderFfmpegRuntime::ensureBundleLoaded());
        // No sound: whatever devices this machine has, the sessions record the picture only.
        const auto settings = RecorderPreferencesStore::makeSettings();
        settings->setValue("audio/captureMicrophone", false);
        settings->setValue("audio/captureSystemAudio", false);
    }

    void cleanup() { qunsetenv("OPALYN_RECORDER_SKIP_SAVE_DIALOG"); }

    void recordsEachFormat_data()
    {
        QTest::addColumn<QString>("format"); // "webm", "mkv", "gif" or "webp"
        QTest::addColumn<QStringList>("stopMessages");
        const QStringList video{"recordingProcessing:4:recording_processing", "stateChanged:4:", "stateChanged:0:",
                                "recordingReady:0:recording_ready", "stateChanged:0:recording_ready",
                                "stateChanged:0:recording_stopped"};
        const QStringList animated{"recordingProcessing:4:recording_processing", "stateChanged:4:",
                                   "stateChanged:4:recording_stopped", "stateChanged:0:",
                                   "recordingReady:0:recording_ready", "stateChanged:0:recording_ready"};
        QTest::newRow("webm") << "webm" << video;
        QTest::newRow("mkv") << "mkv" << video;
        QTest::newRow("gif") << "gif" << animated;
        QTest::newRow("webp") << "webp" << animated;
    }

    void recordsEachFormat()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, stopMessages);

        AppEventBus bus;
        RecorderWindowAdmin admin(&bus);
        RecorderLog log(&bus);
        const QRect region(20, 30, 201, 101); // odd sizes: the video is encoded one pixel smaller
        bus.postEvent(startRequest(region, false));
        QTRY_VERIFY(admin.toolBar() && admin.toolBar()->isVisible());
        QVERIFY(admin.awaitingStart());
        QCOMPARE(admin.overlay()->selectionRectGlobal(), region);
        QVERIFY(log.lines.isEmpty()); // nothing is posted while the tool bar waits

        RecorderToolBarWidget* bar = admin.toolBar();
        bar->setAudioSelection(false, false);
        if (format == "gif")
            bar->setGifMode(true);
        else if (format == "webp")
            bar->setWebpMode(true);
        else
            bar->setVideoFileFormat(format == "mkv" ? 2 : 6);
        bar->beginRecordButton()->click();
        QCOMPARE(admin.countdownRemaining(), 3);
        QCOMPARE(admin.overlay()->countdownValue(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(admin.controller()->state(), RecorderController::Recording, 6000);
        QCOMPARE(log.lines, (QStringList{"stateChanged:1:", "stateChanged:2:", "stateChanged:2:recording_started"}));
        QCOMPARE(admin.overlay()->borderVisualState(), RecorderOverlayWidget::Recording);
        QVERIFY(!bar->beginRecordButton()->isHidden() && bar->pauseResumeButton()->isEnabled());
        log.lines.clear();

        QTest::qWait(1500);
        admin.toolBar()->beginRecordButton()->click(); // the same button stops
        QTRY_COMPARE_WITH_TIMEOUT(admin.controller()->state(), RecorderController::Idle, 30000);
        QTRY_COMPARE(log.withoutRepeatedProgress().size(), stopMessages.size());
        QCOMPARE(log.withoutRepeatedProgress(), stopMessages);
        QTRY_VERIFY(!admin.hasRecordingUiSession());

        const Event ready = *std::find_if(log.events.cbegin(), log.events.cend(), [](const Event& e) {
            return e.getTopic() == QLatin1String(RecorderTopic::RecordingReadyTopic);
        });
        const QString path = ready.getProperty("outputPath").toString();
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(QFileInfo(path).suffix(), format);
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("录屏_")));

        // The preview sits in the program's own cache folder, readable by the user only.
        const QString preview = ready.getProperty("previewPath").toString();
        QVERIFY2(QFileInfo::exists(preview), qPrintable(preview));
        QCOMPARE(QFileInfo(preview).absolutePath(), RecorderWindowAdmin::previewDirectory());
        QVERIFY(QFileInfo(preview).absolutePath() != QDir::tempPath()); // never the shared folder itself
        QVERIFY(preview.startsWith(m_home.filePath("cache") + "/"));
        QCOMPARE(QFileInfo(RecorderWindowAdmin::previewDirectory()).permissions() & 0x0077, QFile::Permissions());

        if (format == "webp") {
            const WebpAnimation animation = WebpAnimation::read(path);
            QVERIFY(animation.frames >= 5);
        } else {
            const RecordedFile file = RecordedFile::read(path);
            QVERIFY(file.opened);
            QVERIFY(file.decodedVideoFrames >= (format == "gif" ? 5 : 10));
            if (format != "gif") {
                QCOMPARE(file.width, 200);
                QCOMPARE(file.height, 100);
                QVERIFY2(file.durationSeconds > 1.0 && file.durationSeconds < 3.0,
                         qPrintable(QString::number(file.durationSeconds)));
            }
        }
    }

    void pauseAndResume()
    {
        AppEventBus bus;
        RecorderWindowAdmin admin(&bus);
        RecorderLog log(&bus);
        bus.postEvent(startRequest(QRect(0, 0, 100, 80), true));
        QTRY_COMPARE_WITH_TIMEOUT(admin.controller()->state(), RecorderController::Recording, 6000);
        admin.toolBar()->pauseResumeButton()->click();
        QCOMPARE(admin.controller()->state(), RecorderController::Paused);
        QCOMPARE(admin.overlay()->borderVisualState(), RecorderOverlayWidget::Paused);
        admin.toolBar()->pauseResumeButton()->click();
        QCOMPARE(admin.controller()->state(), RecorderController::Recording);
        bus.postEvent(Event(RecorderTopic::StopRequestTopic));
        QTRY_COMPARE(admin.controller()->state(), RecorderController::Idle);
        QTRY_VERIFY(log.lines.contains("stateChanged:0:recording_ready"));
        QVERIFY(log.lines.contains("stateChanged:3:"));
        QVERIFY(!log.lines.contains("stateChanged:0:recording_stopped")); // not on the stop-request path
    }

    void closingTheWaitingToolBarPostsOneClosedState()
    {
        AppEventBus bus;
        RecorderWindowAdmin admin(&bus);
        RecorderLog log(&bus);
        bus.postEvent(startRequest(QRect(0, 0, 100, 80), false));
        QTRY_VERIFY(admin.toolBar());
        admin.toolBar()->closeButton()->click();
        QCOMPARE(log.lines, QStringList{"stateChanged:0:recording_closed"});
        QVERIFY(admin.hasRecordingUiSession()); // removed in the next pass of the event loop
        QTRY_VERIFY(!admin.hasRecordingUiSession());
        QCOMPARE(log.lines.size(), 1);
    }

    void aStopRequestDuringTheCountdownEndsQuietly()
    {
        AppEventBus bus;
        RecorderWindowAdmin admin(&bus);
        RecorderLog log(&bus);
        bus.postEvent(startRequest(QRect(0, 0, 100, 80), true));
        QTRY_COMPARE(admin.countdownRemaining(), 3);
        bus.postEvent(Event(RecorderTopic::StopRequestTopic));
        QTRY_VERIFY(!admin.hasRecordingUiSession());
        QTest::qWait(3500);
        QCOMPARE(admin.controller()->state(), RecorderController::Idle);
        QVERIFY(log.lines.isEmpty());
    }

    // During the countdown the recording is made ready (its file open); however the countdown
    // ends without a recording, that is closed and the file removed.
    void aCancelledCountdownRemovesWhatItPrepared_data()
    {
        QTest::addColumn<QString>("cancel");
        QTest::newRow("stop request") << "stop request";
        QTest::newRow("close button") << "close button";
        QTest::newRow("a new start request") << "a new start request";
    }

    void aCancelledCountdownRemovesWhatItPrepared()
    {
        QFETCH(QString, cancel);
        AppEventBus bus;
        RecorderWindowAdmin admin(&bus);
        bus.postEvent(startRequest(QRect(0, 0, 100, 80), true));
        QTRY_VERIFY(admin.controller()->hasPreparedRecording());
        const QString prepared = admin.controller()->outputPath();
        QVERIFY2(QFileInfo::exists(prepared), qPrintable(prepared));
        if (cancel == "stop request")
            bus.postEvent(Event(RecorderTopic::StopRequestTopic));
        else if (cancel == "close button")
            admin.toolBar()->closeButton()->click();
        else
            bus.postEvent(startRequest(QRect(10, 10, 120, 90), false));
        QTRY_VERIFY(!admin.controller()->hasPreparedRecording());
        QVERIFY(!QFileInfo::exists(prepared));
        QCOMPARE(admin.controller()->state(), RecorderController::Idle);
    }

    void skipSaveModeMovesTheFile()
    {
        qputenv("OPALYN_RECORDER_SKIP_SAVE_DIALOG", "1");
        AppEventBus bus;
        RecorderWindowAdmin admin(&bus);
        RecorderLog log(&bus);
        bus.postEvent(startRequest(QRect(0, 0, 100, 80), true));
        QTRY_COMPARE_WITH_TIMEOUT(admin.controller()->state(), RecorderController::Recording, 6000);
        const QString staged = admin.controller()->outputPath();
        QTest::qWait(500);
        admin.onStopRecording();
        QTRY_VERIFY(std::any_of(log.events.cbegin(), log.events.cend(),
                                [](const Event& e) { return e.getProperty("message") == "saved"; }));
        const Event saved = *std::find_if(log.events.cbegin(), log.events.cend(),
                                          [](const Event& e) { return e.getProperty("message") == "saved"; });
        QVERIFY(!QFileInfo::exists(staged));
        QVERIFY(QFileInfo::exists(saved.getProperty("outputPath").toString()));
        QVERIFY(!log.lines.contains("recordingReady:0:recording_ready"));
    }

    // A file that cannot be completed is never announced as a recording.
    void anIncompleteFileIsAnError()
    {
        if (!QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full here");
        RecorderController controller;
        QSignalSpy stopped(&controller, &RecorderController::recordingStopped);
        QSignalSpy errors(&controller, &RecorderController::errorOccurred);
        RecorderController::StartOptions options;
        options.region = QRect(0, 0, 64, 48);
        options.outputPath = "/dev/full";
        options.captureMicrophone = options.captureSystemAudio = false;
        options.inputHintMode = RecorderController::None;
        if (controller.startRecording(options)) {
            QTest::qWait(500);
            controller.stopRecording();
        }
        QCOMPARE(controller.state(), RecorderController::Idle);
        QCOMPARE(stopped.count(), 0);
        QCOMPARE(errors.count(), 1);
    }

    void aFolderThatCannotBeMadeFailsTheStart()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        RecorderController controller;
        QSignalSpy errors(&controller, &RecorderController::errorOccurred);
        QSignalSpy states(&controller, &RecorderController::stateChanged);
        RecorderController::StartOptions options;
        options.region = QRect(0, 0, 64, 48);
        options.outputPath = dir.filePath("file/sub/out.webm");
        options.captureMicrophone = options.captureSystemAudio = false;
        QVERIFY(!controller.startRecording(options));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(states.count(), 2); // Preparing, then Idle
        QCOMPARE(controller.state(), RecorderController::Idle);
        QCOMPARE(errors.first().first().toString(),
                 UiLanguage::tr("ui.recordFolderFailed").arg(QDir::toNativeSeparators(dir.filePath("file/sub"))));
    }

    // A recording is on disk, playable up to there, while it still runs: a crash loses seconds,
    // not the whole recording.
    void theFileIsOnDiskWhileRecording()
    {
        QTemporaryDir dir;
        RecorderController controller;
        RecorderController::StartOptions options;
        options.region = QRect(0, 0, 64, 48);
        options.outputPath = dir.filePath("live.webm");
        options.captureMicrophone = options.captureSystemAudio = false;
        options.inputHintMode = RecorderController::None;
        QVERIFY(controller.startRecording(options));
        QTRY_VERIFY_WITH_TIMEOUT(RecordedFile::read(options.outputPath).decodedVideoFrames > 0, 10000);
        controller.stopRecording();
        QVERIFY(RecordedFile::read(options.outputPath).decodedVideoFrames > 0);
    }

    // A recording is made new: a name that is taken (here by a device) is never written through,
    // and the refusal says why before anything is recorded.
    void aTakenNameIsNeverWrittenThrough()
    {
        if (!QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full here");
        LanguageScope english("en");
        RecorderController controller;
        QSignalSpy stopped(&controller, &RecorderController::recordingStopped);
        QSignalSpy errors(&controller, &RecorderController::errorOccurred);
        RecorderController::StartOptions options;
        options.region = QRect(0, 0, 64, 48);
        options.outputPath = "/dev/full";
        options.captureMicrophone = options.captureSystemAudio = false;
        options.inputHintMode = RecorderController::None;
        QVERIFY(!controller.startRecording(options));
        QCOMPARE(controller.state(), RecorderController::Idle);
        QCOMPARE(stopped.count(), 0);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(),
                 QStringLiteral("The recording file /dev/full could not be made: ")
                     + UiLanguage::tr(UserFileWriter::causeKey(UserFileWriter::Failure::TargetExists)));
        QVERIFY(QFileInfo("/dev/full").exists());
    }

    // A logout quits the program while a GIF is being made: the program waits for the file.
    void aGifBeingExportedAtShutdownIsFinished()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("quit.gif");
        auto* controller = new RecorderController;
        RecorderController::StartOptions options;
        options.region = QRect(0, 0, 120, 90);
        options.outputPath = path;
        options.captureMode = RecorderController::Gif;
        options.frameRate = 10;
        options.captureMicrophone = options.captureSystemAudio = false;
        options.inputHintMode = RecorderController::None;
        QVERIFY(controller->startRecording(options));
        QTest::qWait(1500);
        controller->stopRecording();
        delete controller; // what the program's shutdown does next
        const RecordedFile file = RecordedFile::read(path);
        QVERIFY(file.opened);
        QVERIFY(file.decodedVideoFrames > 0);
    }

    // Frame folders of a process that is gone are removed, in the private scratch folder and in
    // the shared temporary folder of earlier versions; those of running ones stay, and so does a
    // link named like one, with everything it points at.
    void framesLeftByAGoneProcessAreRemoved_data()
    {
        QTest::addColumn<bool>("scratch");
        QTest::newRow("scratch folder") << true;
        QTest::newRow("shared temporary folder") << false;
    }
    void framesLeftByAGoneProcessAreRemoved()
    {
        QFETCH(bool, scratch);
        const QDir parent(scratch ? PrivateFiles::scratchFolder() : QDir::tempPath());
        QVERIFY(parent.exists());
        QTemporaryDir victim;
        QVERIFY(QDir(victim.path()).mkpath("photos"));
        QFile precious(victim.filePath("photos/precious.jpg"));
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.close();
        const QString gone = "lmscreen-anim-frames-2147480000-test";
        const QString goneEmpty = "lmscreen-anim-frames-2147480002-empty";
        const QString mine = QStringLiteral("lmscreen-anim-frames-%1-test").arg(QCoreApplication::applicationPid());
        const QString init = "lmscreen-anim-frames-1-test";
        const QString link = "lmscreen-anim-frames-2147480001-link";
        for (const QString& name : {gone, mine, init}) {
            QVERIFY(parent.mkpath(name));
            QFile frame(parent.filePath(name + "/frame_00000.jpg"));
            QVERIFY(frame.open(QIODevice::WriteOnly));
        }
        QVERIFY(parent.mkpath(goneEmpty));
        // Empty, of a process id that is gone here, but held by a program still running (one
        // in another process namespace): left to it.
        const QString goneHeld = "lmscreen-anim-frames-2147480003-held";
        QVERIFY(parent.mkpath(goneHeld));
        const int held = PrivateFiles::hold(parent.filePath(goneHeld));
        QVERIFY(held >= 0);
        QVERIFY(QFile::link(victim.path(), parent.filePath(link)));
        QVERIFY(RecorderController::removeStaleAnimFrameFolders() >= 1);
        QVERIFY(!parent.exists(goneEmpty));
        QVERIFY(parent.exists(goneHeld));
        ::close(held);
        QVERIFY(RecorderController::removeStaleAnimFrameFolders() >= 1);
        QVERIFY(!parent.exists(goneHeld));
        // Frames in the private folder are a recording, offered at the start; the shared folder
        // of earlier versions is only cleaned.
        QCOMPARE(parent.exists(gone), scratch);
        QDir(parent.filePath(gone)).removeRecursively();
        QVERIFY(parent.exists(mine));
        QVERIFY(parent.exists(init));
        QVERIFY(QFileInfo(parent.filePath(link)).isSymLink());
        QVERIFY(QFileInfo::exists(victim.filePath("photos/precious.jpg")));
        QDir(parent.filePath(mine)).removeRecursively();
        QDir(parent.filePath(init)).removeRecursively();
        QFile::remove(parent.filePath(link));
    }

    // What the user reads for each way a recording can fail, in the UI language.
    void failuresAreWordedInTheUiLanguage_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("english");
        QTest::newRow("gif without frames") << int(RecorderController::Gif) << int(RecorderEncodePipeline::NoFrames)
                                            << "No frames were captured, so no GIF could be made.";
        QTest::newRow("webp encoder missing") << int(RecorderController::WebP)
                                              << int(RecorderEncodePipeline::EncoderFailed)
                                              << "The WebP export failed. Check that the bundled FFmpeg libraries "
                                                 "are installed correctly.";
        QTest::newRow("gif on a full disk")
            << int(RecorderController::Gif) << int(RecorderEncodePipeline::WriteFailed)
            << "The GIF could not be written completely (the disk is full or the folder is not writable): /r/a.gif";
    }
    void failuresAreWordedInTheUiLanguage()
    {
        QFETCH(int, mode);
        QFETCH(int, failure);
        QFETCH(QString, english);
        QString text;
        {
            LanguageScope scope("en");
            text = RecorderController::animatedExportFailureText(mode, failure, "/r/a.gif");
        }
        QCOMPARE(text, english);
        LanguageScope chinese("zh_CN");
        QVERIFY(RecorderController::animatedExportFailureText(mode, failure, "/r/a.gif") != english);
    }

    // A start that fails reaches the user as an error in the UI language and ends the session.
    void aStartFailureIsPostedAsAnError()
    {
        LanguageScope english("en");
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppEventBus bus;
        RecorderWindowAdmin admin(&bus);
        RecorderLog log(&bus);
        const QRect region(0, 0, 100, 80);
        bus.postEvent(Event(RecorderTopic::StartRequestTopic,
                            {{"regionX", region.x()}, {"regionY", region.y()}, {"regionW", region.width()},
                             {"regionH", region.height()}, {"outputPath", dir.filePath("file/sub/out.webm")},
                             {"autoStart", true}}));
        QTRY_VERIFY_WITH_TIMEOUT(log.lines.contains(
                                     "error:0:Couldn't create the recording folder: " + dir.filePath("file/sub")),
                                 8000);
        QTRY_VERIFY(!admin.hasRecordingUiSession());
    }

    // The frame cap's automatic stop, queued, meets the time limit's stop (or a second cap
    // report) inside the windows' teardown: the recording still stops once.
    void automaticStopsStopOnce_data()
    {
        QTest::addColumn<bool>("frameCapTwice");
        QTest::addColumn<bool>("timeLimit");
        QTest::newRow("frame cap reported twice") << true << false;
        QTest::newRow("time limit while a frame-cap stop waits") << false << true;
        QTest::newRow("both") << true << true;
    }
    void automaticStopsStopOnce()
    {
        QFETCH(bool, frameCapTwice);
        QFETCH(bool, timeLimit);
        AppEventBus bus;
        RecorderWindowAdmin admin(&bus);
        RecorderLog log(&bus);
        bus.postEvent(startRequest(QRect(0, 0, 100, 80), false));
        QTRY_VERIFY(admin.toolBar() && admin.awaitingStart());
        admin.toolBar()->setGifMode(true);
        admin.onBeginRecordingClicked();
        QTRY_COMPARE_WITH_TIMEOUT(admin.controller()->state(), RecorderController::Recording, 6000);
        QTest::qWait(300);
        emit admin.controller()->autoStopRequested("animated_frame_safety_cap");
        if (frameCapTwice)
            emit admin.controller()->autoStopRequested("animated_frame_safety_cap");
        if (timeLimit) {
            for (int i = 0; i < 60; ++i)
                admin.onRecordDurationTick();
        }
        QTRY_VERIFY_WITH_TIMEOUT(log.lines.contains("recordingReady:0:recording_ready"), 60000);
        QTest::qWait(200);
        QCOMPARE(log.lines.count("stateChanged:4:recording_stopped"), 1);
        QCOMPARE(log.lines.count("recordingReady:0:recording_ready"), 1);
        QCOMPARE(log.lines.count("stateChanged:0:recording_ready"), 1);
    }

    // An export that fails (a full disk, a folder that cannot be written) keeps the recording: it
    // can be saved elsewhere afterwards, and is gone only once it was.
    void aFailedExportKeepsTheRecording_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("videoFileFormat");
        QTest::addColumn<bool>("readOnly");
        const struct {
            const char* name;
            int mode;
            int format;
        } formats[] = {{"gif", RecorderController::Gif, 0},
                       {"webp", RecorderController::WebP, 0},
                       {"webm", RecorderController::Video, 6},
                       {"mkv", RecorderController::Video, 2}};
        for (const auto& format : formats) {
            QTest::addRow("%s, full disk", format.name) << format.mode << format.format << false;
            QTest::addRow("%s, read-only folder", format.name) << format.mode << format.format << true;
        }
    }
    void aFailedExportKeepsTheRecording()
    {
        QFETCH(int, mode);
        QFETCH(int, videoFileFormat);
        QFETCH(bool, readOnly);
        TinyFileSystem first(96);
        TinyFileSystem second(96);
        if (!first.isMounted() || !second.isMounted())
            QSKIP("mounting a small file system needs root");
        LanguageScope english("en");
        const QString suffix = RecorderPathResolver::fileExtensionFor(mode, videoFileFormat);
        const bool animated = RecorderController::isAnimatedCaptureMode(mode);
        RecorderController controller;
        QSignalSpy stopped(&controller, &RecorderController::recordingStopped);
        QSignalSpy errors(&controller, &RecorderController::errorOccurred);
        RecorderController::StartOptions options;
        options.region = QRect(0, 0, 120, 90);
        options.outputPath = first.filePath("first." + suffix);
        options.captureMode = mode;
        options.videoFileFormat = videoFileFormat;
        options.frameRate = 10;
        options.captureMicrophone = options.captureSystemAudio = false;
        options.inputHintMode = RecorderController::None;
        QVERIFY(controller.startRecording(options));

        // The first export fails where the recording was meant to go. A video is written while
        // it is recorded: its disk fills under it. The frames of an animation wait in the private
        // scratch folder, and the folder fails them at the stop.
        if (animated) {
            QTest::qWait(600);
            QVERIFY(readOnly ? first.setReadOnly(true) : first.fill());
        }
        int framesBeforeFull = 0;
        if (!animated) {
            QSignalSpy autoStops(&controller, &RecorderController::autoStopRequested);
            QTRY_VERIFY_WITH_TIMEOUT(RecordedFile::read(options.outputPath).decodedVideoFrames > 0, 10000);
            framesBeforeFull = RecordedFile::read(options.outputPath).decodedVideoFrames;
            QVERIFY(first.fill());
            QTRY_COMPARE_WITH_TIMEOUT(autoStops.count(), 1, 10000);
        }
        controller.stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 30000);
        QCOMPARE(stopped.count(), 0);
        QString kept = errors.last().at(1).toString();
        QCOMPARE(kept, options.outputPath);
        QVERIFY(controller.hasKeptRecording(kept));
        if (!animated) {
            // A video stopped by the full disk is a finished file: it opens, keeps every frame
            // written before the disk filled, and its duration is the picture's length, which
            // is also the length the card names.
            const RecordedFile file = RecordedFile::read(kept);
            QVERIFY(file.opened);
            QVERIFY2(file.decodedVideoFrames >= framesBeforeFull,
                     qPrintable(QStringLiteral("%1 of %2").arg(file.decodedVideoFrames).arg(framesBeforeFull)));
            QVERIFY2(file.durationSeconds > 0 && std::abs(file.durationSeconds * 1000 - file.videoEndMs) <= 250,
                     qPrintable(QStringLiteral("duration %1 s, picture ends at %2 ms")
                                    .arg(file.durationSeconds)
                                    .arg(file.videoEndMs)));
            const QString message = errors.last().at(0).toString();
            const QString saved = UiLanguage::tr("ui.recordDiskFullSaved");
            const QString beforeLength = saved.section(QStringLiteral("%1"), 0, 0);
            QVERIFY2(message.startsWith(beforeLength) && message.endsWith(QDir::toNativeSeparators(kept)),
                     qPrintable(message));
            const QRegularExpressionMatch length =
                QRegularExpression(QStringLiteral("^(\\d+):(\\d\\d)")).match(message.mid(beforeLength.size()));
            QVERIFY2(length.hasMatch(), qPrintable(message));
            const int shownSeconds = length.captured(1).toInt() * 60 + length.captured(2).toInt();
            QVERIFY2(std::abs(shownSeconds - file.durationSeconds) <= 1.0,
                     qPrintable(QStringLiteral("%1 shown, %2 s in the file").arg(message).arg(file.durationSeconds)));
        }

        // Saved to a folder that fails the same way: still kept, and the cause is named.
        QVERIFY(readOnly ? second.setReadOnly(true) : second.fill());
        const QString failing = second.filePath("second." + suffix);
        QVERIFY(controller.exportKeptRecording(kept, failing));
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 2, 30000);
        QCOMPARE(stopped.count(), 0);
        // Still known by its first name, not by the target where no file was made; the refusal
        // names the file that could not be made.
        QCOMPARE(errors.last().at(1).toString(), kept);
        QVERIFY(controller.hasKeptRecording(kept));
        QCOMPARE(controller.keptRecordings(), QStringList{kept});
        QVERIFY2(errors.last().at(0).toString().contains(
                     UiLanguage::tr(readOnly ? "export.readOnly" : "export.diskFull")),
                 qPrintable(errors.last().at(0).toString()));
        QVERIFY2(errors.last().at(0).toString().contains(QDir::toNativeSeparators(failing)),
                 qPrintable(errors.last().at(0).toString()));
        QVERIFY(!QFileInfo(failing).isFile() || QFileInfo(failing).size() == 0);

        // A good folder: the file is there whole, and nothing of the recording is left behind.
        QTemporaryDir good;
        const QString target = good.filePath("saved." + suffix);
        QVERIFY(controller.exportKeptRecording(kept, target));
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 30000);
        QCOMPARE(stopped.first().first().toString(), target);
        QVERIFY(!controller.hasKeptRecording(kept));
        QVERIFY(controller.keptRecordings().isEmpty());
        if (animated) {
            QVERIFY(QFileInfo(target).size() > 0);
            if (mode == RecorderController::Gif)
                QVERIFY(!QImage(target).isNull());
            const QString pattern = QStringLiteral("lmscreen-anim-frames-%1-*").arg(QCoreApplication::applicationPid());
            // The export thread lets go of the frames once it has ended.
            QTRY_VERIFY(QDir(PrivateFiles::scratchFolder()).entryList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        } else {
            QVERIFY(RecordedFile::read(target).decodedVideoFrames > 0);
            QVERIFY(!QFileInfo::exists(options.outputPath));
        }
    }

    // The start-up clean-up spares a gone program's frames for two reasons of its own, each shown
    // by a row that only that reason saves: a note names the folder (its frames PNG, which the
    // writer never makes, but the export reads), or the folder holds the writer's frames with no
    // note. An empty folder that no note names goes.
    void theStartUpCleanUpSparesKeptFrames_data()
    {
        QTest::addColumn<QString>("frameFile");
        QTest::addColumn<bool>("noted");
        QTest::addColumn<bool>("spared");
        QTest::newRow("a note names it") << "frame_00000.png" << true << true;
        QTest::newRow("frames no note names") << "frame_00000.jpg" << false << true;
        QTest::newRow("empty, no note") << QString() << false << false;
    }
    void theStartUpCleanUpSparesKeptFrames()
    {
        QFETCH(QString, frameFile);
        QFETCH(bool, noted);
        QFETCH(bool, spared);
        const QDir scratch(PrivateFiles::scratchFolder());
        const QString folder = "lmscreen-anim-frames-2147480009-gif8-guard";
        QVERIFY(scratch.mkpath(folder));
        QVERIFY(QFile::setPermissions(scratch.filePath(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const auto removeAll = qScopeGuard([&scratch, folder] {
            QDir(scratch.filePath(folder)).removeRecursively();
            QFile::remove(scratch.filePath("lmscreen-kept-guard.note"));
        });
        if (!frameFile.isEmpty()) {
            QImage frame(16, 12, QImage::Format_RGB32);
            frame.fill(Qt::darkCyan);
            QVERIFY(frame.save(scratch.filePath(folder + "/" + frameFile)));
        }
        if (noted) {
            QSettings note(scratch.filePath("lmscreen-kept-guard.note"), QSettings::IniFormat);
            note.setValue("captureMode", int(RecorderController::Gif));
            note.setValue("frameRate", 8);
            note.setValue("keptPath", QDir::home().filePath("guard.gif"));
            note.setValue("framesFolder", folder);
            note.setValue("pid", 2147480009);
        }
        RecorderController::removeStaleAnimFrameFolders();
        QCOMPARE(scratch.exists(folder), spared);
    }

    // A kept recording outlives the program that kept it (Quit keeping it for later, a crash): the
    // start-up clean-up leaves its frames or its file, and the next program offers it again and
    // can save it. An animation is kept when its folder turns read-only at the stop, a video
    // (written as it records) when its disk fills.
    void aKeptRecordingOutlivesTheProgram_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("videoFileFormat");
        QTest::newRow("gif") << int(RecorderController::Gif) << 0;
        QTest::newRow("webp") << int(RecorderController::WebP) << 0;
        QTest::newRow("webm file") << int(RecorderController::Video) << 6;
        QTest::newRow("mkv file") << int(RecorderController::Video) << 2;
    }
    void aKeptRecordingOutlivesTheProgram()
    {
        QFETCH(int, mode);
        QFETCH(int, videoFileFormat);
        TinyFileSystem disk(96);
        if (!disk.isMounted())
            QSKIP("mounting a small file system needs root");
        const bool animated = RecorderController::isAnimatedCaptureMode(mode);
        const QString suffix = RecorderPathResolver::fileExtensionFor(mode, videoFileFormat);
        const QString meant = disk.filePath("a." + suffix);
        int framesKept = 0;
        {
            RecorderController first;
            QSignalSpy errors(&first, &RecorderController::errorOccurred);
            RecorderController::StartOptions options;
            options.region = QRect(0, 0, 120, 90);
            options.outputPath = meant;
            options.captureMode = mode;
            options.videoFileFormat = videoFileFormat;
            options.frameRate = 10;
            options.captureMicrophone = options.captureSystemAudio = false;
            options.inputHintMode = RecorderController::None;
            QVERIFY(first.startRecording(options));
            if (animated) {
                QTest::qWait(600);
                QVERIFY(disk.setReadOnly(true));
            } else {
                QSignalSpy autoStops(&first, &RecorderController::autoStopRequested);
                QTRY_VERIFY_WITH_TIMEOUT(RecordedFile::read(meant).decodedVideoFrames > 0, 10000);
                QVERIFY(disk.fill());
                QTRY_COMPARE_WITH_TIMEOUT(autoStops.count(), 1, 10000);
            }
            first.stopRecording();
            QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 30000);
            QVERIFY(first.hasKeptRecording(meant));
            if (!animated) {
                framesKept = RecordedFile::read(meant).decodedVideoFrames;
                QVERIFY(framesKept > 0);
            }
        } // the program ends without saving or discarding it
        if (!animated) {
            // The file the card named is where it was, whole.
            QCOMPARE(RecordedFile::read(meant).decodedVideoFrames, framesKept);
        }

        if (animated) {
            // The frames as a program that is gone left them: its process id in the folder's name,
            // and the note naming that folder.
            QDir scratch(PrivateFiles::scratchFolder());
            const QStringList mine = scratch.entryList(
                {QStringLiteral("lmscreen-anim-frames-%1-*").arg(QCoreApplication::applicationPid())},
                QDir::Dirs | QDir::NoDotAndDotDot);
            QCOMPARE(mine.size(), 1);
            const QString gone = "lmscreen-anim-frames-2147480003-gif10-test";
            QVERIFY(scratch.rename(mine.first(), gone));
            const QStringList notes = scratch.entryList({"lmscreen-kept-*.note"}, QDir::Files);
            QCOMPARE(notes.size(), 1);
            QSettings note(scratch.filePath(notes.first()), QSettings::IniFormat);
            QCOMPARE(note.value("framesFolder").toString(), mine.first());
            note.setValue("framesFolder", gone);
            note.setValue("pid", 2147480003);
        }
        // The clean-up of the next start removes only what nobody kept.
        RecorderController::removeStaleAnimFrameFolders();
        RecorderController next;
        QCOMPARE(next.restoreKeptRecordings(), QStringList{meant});
        QVERIFY(next.hasKeptRecording(meant));
        QCOMPARE(next.keptRecordingSuffix(meant), suffix);
        // Taken over once: a third program finds nothing more to offer.
        QCOMPARE(next.restoreKeptRecordings(), QStringList());

        QSignalSpy stopped(&next, &RecorderController::recordingStopped);
        QTemporaryDir good;
        const QString target = good.filePath("saved." + suffix);
        QVERIFY(next.exportKeptRecording(meant, target));
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 30000);
        QCOMPARE(stopped.first().first().toString(), target);
        QVERIFY(QFileInfo(target).size() > 0);
        // Saved: nothing of it is left to offer, and its frames or its first file are gone.
        RecorderController after;
        QCOMPARE(after.restoreKeptRecordings(), QStringList());
        if (!animated) {
            QCOMPARE(RecordedFile::read(target).decodedVideoFrames, framesKept);
            QVERIFY(!QFileInfo::exists(meant));
            return;
        }
        const QString pattern = QStringLiteral("lmscreen-anim-frames-%1-*").arg(QCoreApplication::applicationPid());
        QTRY_VERIFY(QDir(PrivateFiles::scratchFolder()).entryList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    // A note planted in the scratch folder is believed only for what the program made and noted
    // itself: nothing is offered, the card never shows one name while another file goes, and
    // Discard and the clean-ups leave every file of the user's as it was.
    void aForgedNoteTouchesNothingOfTheUsers_data()
    {
        QTest::addColumn<QString>("forgery");
        QTest::newRow("video naming another file of the user's") << "other file";
        QTest::newRow("video naming a user file under its own name") << "not a recording";
        QTest::newRow("video naming a user's recording, another file noted") << "other identity";
        QTest::newRow("frames naming a user folder") << "user folder";
        QTest::newRow("frames naming a link of our name") << "link";
    }
    void aForgedNoteTouchesNothingOfTheUsers()
    {
        QFETCH(QString, forgery);
        QTemporaryDir victim;
        QVERIFY(QDir(victim.path()).mkpath("photos"));
        const auto plant = [&victim](const QString& name, const QByteArray& bytes) {
            QFile file(victim.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(plant("photos/precious.jpg", "jpeg"));
        QVERIFY(plant("thesis.pdf", "%PDF-1.7 the user's work"));
        QVERIFY(plant("notes.webm", "not a recording"));
        // A Matroska file of the user's: the first bytes of a recording.
        QVERIFY(plant("holiday.mkv", QByteArray("\x1a\x45\xdf\xa3", 4) + QByteArray(64, 'x')));
        const QDir scratch(PrivateFiles::scratchFolder());
        const QString link = "lmscreen-anim-frames-2147480004-gif8-link";
        QString shown = victim.filePath("shown.webm");
        QSettings note(scratch.filePath("lmscreen-kept-forged.note"), QSettings::IniFormat);
        note.setValue("pid", 2147480004);
        note.setValue("frameRate", 8);
        if (forgery == "other file") {
            note.setValue("captureMode", 0);
            note.setValue("videoFileFormat", 6);
            note.setValue("file", victim.filePath("thesis.pdf"));
        } else if (forgery == "not a recording" || forgery == "other identity") {
            shown = victim.filePath(forgery == "other identity" ? "holiday.mkv" : "notes.webm");
            note.setValue("captureMode", 0);
            note.setValue("videoFileFormat", forgery == "other identity" ? 2 : 6);
            note.setValue("file", shown);
            if (forgery == "not a recording") {
                // Even the file's true identity does not make it a recording.
                struct stat info;
                QCOMPARE(::stat(QFile::encodeName(shown).constData(), &info), 0);
                note.setValue("fileId", QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino)));
            } else {
                note.setValue("fileId", "1:1");
            }
        } else if (forgery == "user folder") {
            shown = victim.filePath("shown.gif");
            note.setValue("captureMode", 1);
            note.setValue("framesFolder", victim.filePath("photos"));
        } else {
            shown = victim.filePath("shown.gif");
            QVERIFY(QFile::link(victim.filePath("photos"), scratch.filePath(link)));
            note.setValue("captureMode", 1);
            note.setValue("framesFolder", link);
        }
        note.setValue("keptPath", shown);
        note.sync();

        RecorderController::removeStaleAnimFrameFolders();
        RecorderController controller;
        QCOMPARE(controller.restoreKeptRecordings(), QStringList());
        QVERIFY(!controller.hasKeptRecording(shown));
        controller.discardKeptRecording(shown);
        RecorderController::removeStaleAnimFrameFolders();

        const auto content = [&victim](const QString& name) {
            QFile file(victim.filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QCOMPARE(content("photos/precious.jpg"), QByteArray("jpeg"));
        QCOMPARE(content("thesis.pdf"), QByteArray("%PDF-1.7 the user's work"));
        QCOMPARE(content("notes.webm"), QByteArray("not a recording"));
        QCOMPARE(content("holiday.mkv").size(), 68);
        if (forgery == "link") {
            QVERIFY(QFileInfo(scratch.filePath(link)).isSymLink());
            QFile::remove(scratch.filePath(link));
        }
        QFile::remove(scratch.filePath("lmscreen-kept-forged.note"));
    }

    // What a killed program leaves while it finishes a GIF (its frames and the note written when
    // the export began) or while it records one (its frames alone) is offered at the next start,
    // whole: made into the animation, every frame is there.
    void framesOfAKilledProgramAreOfferedWhole_data()
    {
        QTest::addColumn<bool>("noted");
        QTest::newRow("killed during the export") << true;
        QTest::newRow("killed while recording") << false;
    }
    void framesOfAKilledProgramAreOfferedWhole()
    {
        QFETCH(bool, noted);
        const QDir scratch(PrivateFiles::scratchFolder());
        const QString folder = "lmscreen-anim-frames-2147480005-gif10-test";
        QVERIFY(scratch.mkpath(folder));
        QVERIFY(QFile::setPermissions(scratch.filePath(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const int frames = 18;
        for (int i = 0; i < frames; ++i) {
            QImage frame(64, 48, QImage::Format_RGB32);
            frame.fill(QColor::fromHsv(i * 20, 200, 220));
            QVERIFY(frame.save(scratch.filePath(folder + QStringLiteral("/frame_%1.jpg").arg(i, 5, 10, QChar('0'))),
                               "JPEG"));
        }
        QTemporaryDir meantFolder;
        const QString meant = meantFolder.filePath("clip.gif");
        if (noted) {
            QSettings note(scratch.filePath("lmscreen-kept-killed.note"), QSettings::IniFormat);
            note.setValue("captureMode", int(RecorderController::Gif));
            note.setValue("frameRate", 10);
            note.setValue("keptPath", meant);
            note.setValue("framesFolder", folder);
            note.setValue("pending", true);
            note.setValue("pid", 2147480005);
        }
        QCOMPARE(RecorderController::removeStaleAnimFrameFolders(), 0);
        RecorderController controller;
        const QStringList offered = controller.restoreKeptRecordings();
        QCOMPARE(offered.size(), 1);
        if (noted)
            QCOMPARE(offered.first(), meant);
        else
            QVERIFY2(QFileInfo(offered.first()).fileName().startsWith(QStringLiteral("录屏_"))
                         && offered.first().endsWith(".gif"),
                     qPrintable(offered.first()));
        QCOMPARE(controller.keptRecordingSuffix(offered.first()), QString("gif"));

        QSignalSpy stopped(&controller, &RecorderController::recordingStopped);
        QTemporaryDir good;
        const QString target = good.filePath("saved.gif");
        QVERIFY(controller.exportKeptRecording(offered.first(), target));
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 30000);
        QImageReader gif(target);
        QCOMPARE(gif.imageCount(), frames);
        QVERIFY(!scratch.exists(folder));
        RecorderController after;
        QCOMPARE(after.restoreKeptRecordings(), QStringList());
    }

    // A kept recording whose note cannot be written (the cache disk is full) says so: it lasts
    // only while the program runs. Its frames are never removed unasked, by its program's end or
    // by the next start's clean-up.
    void aRecordingThatCannotBeNotedSaysSoAndKeepsItsFrames()
    {
        TinyFileSystem cache(4096);
        TinyFileSystem target(96);
        if (!cache.isMounted() || !target.isMounted())
            QSKIP("mounting a small file system needs root");
        LanguageScope english("en");
        const QByteArray previousCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        const auto restoreCache = qScopeGuard([&previousCache] { qputenv("XDG_CACHE_HOME", previousCache); });
        QDir scratch(PrivateFiles::scratchFolder());
        QVERIFY(scratch.exists());
        {
            RecorderController controller;
            QSignalSpy errors(&controller, &RecorderController::errorOccurred);
            RecorderController::StartOptions options;
            options.region = QRect(0, 0, 120, 90);
            options.outputPath = target.filePath("a.gif");
            options.captureMode = RecorderController::Gif;
            options.frameRate = 10;
            options.captureMicrophone = options.captureSystemAudio = false;
            options.inputHintMode = RecorderController::None;
            QVERIFY(controller.startRecording(options));
            QTest::qWait(600);
            QVERIFY(target.setReadOnly(true));
            QVERIFY(cache.fill());
            controller.stopRecording();
            QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 30000);
            QCOMPARE(errors.last().at(1).toString(), options.outputPath);
            QVERIFY(controller.keptRecordingLastsOnlyWhileRunning(options.outputPath));
            QVERIFY2(errors.last().at(0).toString().endsWith(UiLanguage::tr("ui.recordKeptRunOnly")),
                     qPrintable(errors.last().at(0).toString()));
            QCOMPARE(scratch.entryList({"lmscreen-kept-*.note"}, QDir::Files), QStringList());
        } // the program ends
        const QStringList left = scratch.entryList({"lmscreen-anim-frames-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(left.size(), 1);
        const int frames = QDir(scratch.filePath(left.first())).entryList({"frame_*.jpg"}, QDir::Files).size();
        QVERIFY(frames > 0);
        // The next start, in another process: its clean-up leaves them.
        const QString gone = "lmscreen-anim-frames-2147480006-gif10-test";
        QVERIFY(scratch.rename(left.first(), gone));
        RecorderController::removeStaleAnimFrameFolders();
        QCOMPARE(QDir(scratch.filePath(gone)).entryList({"frame_*.jpg"}, QDir::Files).size(), frames);
        QDir(scratch.filePath(gone)).removeRecursively();
    }

    // A recording folder that is there but cannot be written is said to be so at once: no
    // countdown runs, nothing is prepared or started.
    void anUnwritableRecordingFolderIsToldBeforeTheCountdown()
    {
        TinyFileSystem disk(96);
        if (!disk.isMounted())
            QSKIP("mounting a small file system needs root");
        QVERIFY(disk.setReadOnly(true));
        LanguageScope english("en");
        AppEventBus bus;
        RecorderWindowAdmin admin(&bus);
        RecorderLog log(&bus);
        bus.postEvent(Event(RecorderTopic::StartRequestTopic,
                            {{"regionX", 20}, {"regionY", 30}, {"regionW", 200}, {"regionH", 100},
                             {"outputPath", disk.filePath("a.webm")}, {"autoStart", true}}));
        const QString expected = UiLanguage::tr("ui.recordFolderNotWritable").arg(QDir::toNativeSeparators(disk.path()));
        QTRY_VERIFY(log.lines.contains("error:0:" + expected));
        QCOMPARE(admin.countdownRemaining(), 0);
        QVERIFY(!log.lines.contains("stateChanged:1:"));
        QCOMPARE(log.lines.last(), QString("stateChanged:0:start_ignored"));
        QTRY_VERIFY(!admin.hasRecordingUiSession());
        QCOMPARE(admin.controller()->state(), RecorderController::Idle);
    }

    // A few descriptors short, a recording does not start (its threads would end the program and
    // its frames fail to save): the user reads why, and nothing is left running.
    void aRecordingShortOfDescriptorsSaysWhy_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("gif") << int(RecorderController::Gif);
        QTest::newRow("webm") << int(RecorderController::Video);
    }
    void aRecordingShortOfDescriptorsSaysWhy()
    {
        QFETCH(int, mode);
        LanguageScope english("en");
        QTemporaryDir folder;
        RecorderController controller;
        QSignalSpy errors(&controller, &RecorderController::errorOccurred);
        RecorderController::StartOptions options;
        options.region = QRect(0, 0, 120, 90);
        options.outputPath = folder.filePath(mode == RecorderController::Gif ? "a.gif" : "a.webm");
        options.captureMode = mode;
        options.videoFileFormat = 6;
        options.frameRate = 10;
        options.captureMicrophone = options.captureSystemAudio = false;
        options.inputHintMode = RecorderController::None;
        {
            DescriptorRoom room(6);
            QVERIFY(!controller.startRecording(options));
        }
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), UiLanguage::tr("ui.recordTooManyFiles"));
        QCOMPARE(controller.state(), RecorderController::Idle);
        QVERIFY(!QFileInfo::exists(options.outputPath));
    }

    // A GIF whose every frame failed to save (its cache disk full from the start) is never called
    // an FFmpeg failure, and nothing of it is kept, noted or offered at the next start.
    void anAnimationWithoutSavedFramesIsNotKept()
    {
        TinyFileSystem cache(4096);
        if (!cache.isMounted())
            QSKIP("mounting a small file system needs root");
        LanguageScope english("en");
        const QByteArray previousCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        const auto restoreCache = qScopeGuard([&previousCache] { qputenv("XDG_CACHE_HOME", previousCache); });
        const QDir scratch(PrivateFiles::scratchFolder());
        QVERIFY(scratch.exists());
        QTemporaryDir folder;
        RecorderController controller;
        QSignalSpy errors(&controller, &RecorderController::errorOccurred);
        RecorderController::StartOptions options;
        options.region = QRect(0, 0, 120, 90);
        options.outputPath = folder.filePath("a.gif");
        options.captureMode = RecorderController::Gif;
        options.frameRate = 10;
        options.captureMicrophone = options.captureSystemAudio = false;
        options.inputHintMode = RecorderController::None;
        QVERIFY(cache.fill());
        QVERIFY(controller.startRecording(options));
        QTest::qWait(700);
        controller.stopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(errors.count() >= 1, 30000);
        const QString said = errors.first().first().toString();
        QVERIFY2(said != UiLanguage::tr("ui.animExportFailed").arg("GIF"), qPrintable(said));
        QVERIFY(!controller.hasKeptRecording(options.outputPath));
        QCOMPARE(scratch.entryList({"lmscreen-kept-*.note"}, QDir::Files), QStringList());
        RecorderController next;
        QCOMPARE(next.restoreKeptRecordings(), QStringList());
    }

    // Discarded by the user: the kept frames or file are gone.
    void aDiscardedRecordingIsGone()
    {
        TinyFileSystem disk(96);
        if (!disk.isMounted())
            QSKIP("mounting a small file system needs root");
        RecorderController controller;
        QSignalSpy errors(&controller, &RecorderController::errorOccurred);
        RecorderController::StartOptions options;
        options.region = QRect(0, 0, 120, 90);
        options.outputPath = disk.filePath("a.gif");
        options.captureMode = RecorderController::Gif;
        options.frameRate = 10;
        options.captureMicrophone = options.captureSystemAudio = false;
        options.inputHintMode = RecorderController::None;
        QVERIFY(controller.startRecording(options));
        QTest::qWait(500);
        QVERIFY(disk.setReadOnly(true));
        controller.stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 30000);
        const QString pattern = QStringLiteral("lmscreen-anim-frames-%1-*").arg(QCoreApplication::applicationPid());
        QCOMPARE(QDir(PrivateFiles::scratchFolder()).entryList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        controller.discardKeptRecording(options.outputPath);
        QVERIFY(!controller.hasKeptRecording(options.outputPath));
        QVERIFY(QDir(PrivateFiles::scratchFolder()).entryList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
};

QTEST_MAIN(tst_RecorderSession)
#include "tst_RecorderSession.moc"
