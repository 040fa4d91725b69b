/*
 * Checks where recordings are stored and what they are called, and which audio input and camera
 * the capability checks report. Environment variables steer the resolver, so each test starts with
 * the switches cleared and with a scratch home and settings root of its own. A test then sets the
 * variables it needs and compares the returned path with one built separately here. The hooks that
 * run before and after each test must stay paired, or one test's variables would leak into the
 * next.
 */
#include "CaptureExportPaths.h"
#include "RecorderCapabilities.h"
#include "RecorderPathResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

// Lets a list of candidates serve as a test column in loopbackChoice_data(), since Qt derives the
// list's metatype from that of its element.
Q_DECLARE_METATYPE(RecorderCapabilities::LoopbackCandidate)

// Recording names and folders with a scratch home and settings root, so nothing reaches the
// real home or the real recording folder.
class tst_RecorderPathResolver : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // init() replaces both folders before each test, which also deletes the previous pair from
    // disk.
    std::unique_ptr<QTemporaryDir> m_appRoot;
    // Holds the caller's HOME as raw bytes, so that cleanup() can put it back unchanged.
    QByteArray m_realHome;

    // Runs before and after each test, so that neither the calling shell nor a test that stopped
    // halfway can influence the next one.
    static void clearSwitches()
    {
        for (const char* name : {"OPALYN_CI_TEST_ROOT", "OPALYN_RECORDER_SKIP_SAVE_DIALOG",
                                 "OPALYN_RECORDER_HEADLESS_CI", "OPALYN_RECORDER_FAKE_CAMERA",
                                 "OPALYN_RECORDER_FAKE_CAPTURE"})
            qunsetenv(name);
    }

    // Worked out anew on each call, because the cache location depends on the home folder that
    // init() changes.
    static QString cacheStaging()
    {
        return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/ScreenRecorder/staging";
    }

    static void verifyRecordingName(const QString& path, const QString& folder, const QString& suffix)
    {
        const QFileInfo info(path);
        // Both sides are normalised, so that doubled slashes or dot segments do not count as a
        // difference.
        QCOMPARE(QDir::cleanPath(info.absolutePath()), QDir::cleanPath(folder));
        // Exactly eight and six digits must be followed by the suffix, so a name with a counter
        // such as _1 does not match. Callers therefore use this check where the folder holds no
        // earlier recording.
        static const QRegularExpression pattern(QStringLiteral("^录屏_(\\d{8}_\\d{6})\\.(\\w+)$"));
        const auto match = pattern.match(info.fileName());
        QVERIFY2(match.hasMatch(), qPrintable(info.fileName()));
        QCOMPARE(match.captured(2), suffix);
        // The pattern checks digits alone; parsing also rejects impossible times such as month 13.
        const QDateTime stamp = QDateTime::fromString(match.captured(1), "yyyyMMdd_hhmmss");
        QVERIFY(stamp.isValid());
        // The name carries the time of the call, so it is compared with the clock, with two
        // minutes allowed for a slow machine.
        QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 120);
    }

private slots:
    // Runs once, before the first init() overwrites HOME, so this is the one place where the real
    // value can be read.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_realHome = qgetenv("HOME");
    }

    // Qt Test calls this before each test and each data row, so rows cannot see each other's
    // files.
    void init()
    {
        clearSwitches();
        m_home = std::make_unique<QTemporaryDir>();
        m_appRoot = std::make_unique<QTemporaryDir>();
        // A failed scratch folder stops the test before HOME is pointed at an empty path.
        QVERIFY(m_home->isValid() && m_appRoot->isValid());
        qputenv("HOME", m_home->path().toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_appRoot->path().toUtf8());
    }

    // Qt Test runs this after a failed test as well, so the variables are reset in any case.
    void cleanup()
    {
        clearSwitches();
        qunsetenv("OPALYN_CI_TEST_APP_ROOT");
        qputenv("HOME", m_realHome);
    }

    void fileExtension_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("suffix");
        // In video mode, format 2 gives mkv and the other listed formats webm. Modes 1 and 2 fix
        // the suffix themselves, and an unknown mode is treated as video.
        QTest::newRow("video, WebM") << 0 << 6 << "webm";
        QTest::newRow("video, Matroska") << 0 << 2 << "mkv";
        QTest::newRow("video, unknown format") << 0 << 3 << "webm";
        QTest::newRow("gif ignores format") << 1 << 2 << "gif";
        QTest::newRow("webp ignores format") << 2 << 2 << "webp";
        QTest::newRow("unknown mode is video") << 7 << 0 << "webm";
        QTest::newRow("unknown mode, Matroska") << 7 << 2 << "mkv";
    }
    void fileExtension()
    {
        QFETCH(int, mode);
        QFETCH(int, format);
        QFETCH(QString, suffix);
        QCOMPARE(RecorderPathResolver::fileExtensionFor(mode, format), suffix);
    }

    void recordingFileName()
    {
        // Single-digit parts show the zero padding: 5 March, 9:07:03 becomes 20250305_090703.
        const QDateTime time(QDate(2025, 3, 5), QTime(9, 7, 3));
        QCOMPARE(RecorderPathResolver::recordingFileName(time, "webm"), QString("录屏_20250305_090703.webm"));
    }

    void skipSavePrompt_data()
    {
        QTest::addColumn<QByteArray>("skipDialog");
        QTest::addColumn<QByteArray>("headless");
        QTest::addColumn<bool>("skipped");
        // The value must be exactly 1, so "true" and "2" do not count. Either variable is enough,
        // and a 0 in one does not cancel a 1 in the other.
        QTest::newRow("neither set") << QByteArray() << QByteArray() << false;
        QTest::newRow("skip dialog 1") << QByteArray("1") << QByteArray() << true;
        QTest::newRow("headless 1") << QByteArray() << QByteArray("1") << true;
        QTest::newRow("skip dialog \"true\"") << QByteArray("true") << QByteArray() << false;
        QTest::newRow("skip dialog 2") << QByteArray("2") << QByteArray() << false;
        QTest::newRow("skip dialog 0, headless 1") << QByteArray("0") << QByteArray("1") << true;
    }
    void skipSavePrompt()
    {
        QFETCH(QByteArray, skipDialog);
        QFETCH(QByteArray, headless);
        QFETCH(bool, skipped);
        // A null array leaves the variable unset, which is a different state from setting it to an
        // empty value.
        if (!skipDialog.isNull())
            qputenv("OPALYN_RECORDER_SKIP_SAVE_DIALOG", skipDialog);
        if (!headless.isNull())
            qputenv("OPALYN_RECORDER_HEADLESS_CI", headless);
        QCOMPARE(RecorderPathResolver::skipSavePrompt(), skipped);
    }

    void stagingDirectoryUnderTestRootIsCreated()
    {
        QTemporaryDir root;
        qputenv("OPALYN_CI_TEST_ROOT", root.path().toUtf8());
        // With a test root the folder lies at a fixed place below it, and asking for it also
        // creates it. The next test shows the other case.
        const QString expected = root.path() + "/bundles/screenrecorder/cache/ScreenRecorder/staging";
        QCOMPARE(RecorderPathResolver::stagingDirectory(), expected);
        QVERIFY(QDir(expected).exists());
    }

    void stagingDirectoryWithoutRootIsOnlyNamed()
    {
        QCOMPARE(RecorderPathResolver::stagingDirectory(), cacheStaging());
        // The home folder is new for this test, so a folder found here could only have been made
        // by the call above.
        QVERIFY(!QDir(cacheStaging()).exists());
    }

    // Where a new recording goes when its start options name no file.
    void newRecordingFolder_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("expectedFolder"); // "@staging", "@root" or "@recordings"
        // The two switches that suppress the save prompt send a new recording to staging; without
        // them it goes to the recording folder.
        QTest::newRow("headless CI, no test root") << QByteArray("OPALYN_RECORDER_HEADLESS_CI") << "@staging";
        QTest::newRow("skip save dialog") << QByteArray("OPALYN_RECORDER_SKIP_SAVE_DIALOG") << "@staging";
        QTest::newRow("test root") << QByteArray("OPALYN_CI_TEST_ROOT") << "@root";
        QTest::newRow("normal run") << QByteArray() << "@recordings";
    }
    void newRecordingFolder()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, expectedFolder);
        QTemporaryDir root;
        // The test root variable holds a path, whereas the other switches are turned on by 1.
        if (variable == "OPALYN_CI_TEST_ROOT")
            qputenv(variable.constData(), root.path().toUtf8());
        else if (!variable.isEmpty())
            qputenv(variable.constData(), "1");

        // The placeholders are resolved here because the scratch home and the root differ for each
        // row and are not known when the table is built.
        QString folder;
        if (expectedFolder == "@staging")
            folder = cacheStaging();
        else if (expectedFolder == "@root")
            folder = root.path() + "/bundles/screenrecorder/cache/ScreenRecorder/staging";
        else
            folder = CaptureExportPaths::resolveRecordingDirectory(false);
        // Checked before the resolver creates anything: a folder outside the scratch directories
        // ends the test without touching it.
        QVERIFY(folder.startsWith(m_home->path()) || folder.startsWith(root.path()));

        // Mode 0 with format 2 is a Matroska video, hence the mkv suffix below.
        const QString path = RecorderPathResolver::resolveStagingPath(0, 2);
        verifyRecordingName(path, folder, "mkv");
        QVERIFY(QDir(folder).exists());
        // A file in the chosen recording folder must not pass for a staged one, as staged files
        // may be deleted.
        QCOMPARE(RecorderPathResolver::isStagingPath(path), expectedFolder != "@recordings");
    }

    void storedRecordingFolderIsUsed()
    {
        QTemporaryDir chosen;
        const QString ini = m_appRoot->path() + "/config/screenshot.ini";
        // The scratch settings root starts empty, so the config folder has to be made before the
        // file can be written.
        QDir().mkpath(QFileInfo(ini).absolutePath());
        {
            // QSettings writes its changes at the latest when it is destroyed. The inner block
            // ends its life before the resolver reads the file.
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(CaptureExportPaths::keyDefaultRecordingDirectory(), chosen.path());
        }
        // Mode 1 gives gif although format 6 alone would mean webm.
        verifyRecordingName(RecorderPathResolver::resolveStagingPath(1, 6), chosen.path(), "gif");
    }

    void defaultExportGoesToMovies()
    {
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        // Makes sure the movies folder lies in the scratch home before the resolver creates it.
        QVERIFY(movies.startsWith(m_home->path()));
        const QString path = RecorderPathResolver::resolveDefaultExportPath(2, 6);
        verifyRecordingName(path, movies, "webp");
        QVERIFY(QDir(movies).exists());
    }

    void sameSecondDoesNotReplaceEarlierRecording()
    {
        QTemporaryDir folder;
        const QDateTime time(QDate(2025, 3, 5), QTime(9, 7, 3));
        const QString first = RecorderPathResolver::uniqueRecordingPath(folder.path(), time, "webm");
        QCOMPARE(first, folder.path() + "/录屏_20250305_090703.webm");
        // Opening for writing creates an empty file, and the temporary object closes it at once.
        // That is enough to make the name taken for the next call.
        QVERIFY(QFile(first).open(QIODevice::WriteOnly));
        const QString second = RecorderPathResolver::uniqueRecordingPath(folder.path(), time, "webm");
        QCOMPARE(second, folder.path() + "/录屏_20250305_090703_1.webm");
        QVERIFY(QFile(second).open(QIODevice::WriteOnly));
        // With the plain name and _1 both taken, the counter moves on to 2.
        QCOMPARE(RecorderPathResolver::uniqueRecordingPath(folder.path(), time, "webm"),
                 folder.path() + "/录屏_20250305_090703_2.webm");
        // Another suffix is another file.
        QCOMPARE(RecorderPathResolver::uniqueRecordingPath(folder.path(), time, "gif"),
                 folder.path() + "/录屏_20250305_090703.gif");
    }

    // A name that is taken by something that is no file (a link leading nowhere, a pipe) is
    // taken all the same: the recording gets a new name beside it and the link's target is
    // never made.
    void uniqueRecordingPathPassesOverPlantedNames_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("dangling link") << "link";
        QTest::newRow("fifo") << "fifo";
    }
    void uniqueRecordingPathPassesOverPlantedNames()
    {
        QFETCH(QString, planted);
        QTemporaryDir folder, elsewhere;
        const QDateTime time(QDate(2025, 3, 5), QTime(9, 7, 3));
        // This is the name the resolver would pick first for that time and suffix.
        const QString taken = folder.filePath("录屏_20250305_090703.mkv");
        const QString target = elsewhere.filePath("x.mkv");
        // A plain existence test follows a link and reports a dangling one as missing, so the name
        // would look free. A pipe would slip past a test for regular files.
        if (planted == "link")
            QVERIFY(QFile::link(target, taken));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(taken).constData(), 0600), 0);
        const QString chosen = RecorderPathResolver::uniqueRecordingPath(folder.path(), time, "mkv");
        QCOMPARE(chosen, folder.filePath("录屏_20250305_090703_1.mkv"));
        // The link's target must still be missing; opening the taken name for writing would have
        // created it through the link.
        QVERIFY(!QFileInfo::exists(target));
    }

    void stagingPath_data()
    {
        QTest::addColumn<QString>("path"); // "@" stands for the staging folder
        QTest::addColumn<bool>("staging");
        QTest::newRow("file in staging") << "@/a.webm" << true;
        // Another folder on a case-sensitive file system: its files are never deleted as staged.
        QTest::newRow("other letter case") << "@UPPER/a.webm" << false;
        // The path is cleaned before comparing, so "@/../staging/./a.webm" counts as "@/a.webm".
        QTest::newRow("dot segments") << "@/../staging/./a.webm" << true;
        // The file must lie directly in the staging folder; neither a subfolder nor the parent
        // counts.
        QTest::newRow("one folder deeper") << "@/sub/a.webm" << false;
        QTest::newRow("the folder's parent") << "@/../a.webm" << false;
        QTest::newRow("blank") << "   " << false;
        QTest::newRow("empty") << "" << false;
    }
    void stagingPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, staging);
        QTemporaryDir root;
        qputenv("OPALYN_CI_TEST_ROOT", root.path().toUtf8());
        const QString dir = RecorderPathResolver::stagingDirectory();
        // The longer placeholder has to go first. Replacing "@" before it would turn "@UPPER" into
        // the folder's path followed by the letters UPPER.
        path.replace("@UPPER", dir.toUpper());
        path.replace("@", dir);
        QCOMPARE(RecorderPathResolver::isStagingPath(path), staging);
    }

    void loopbackChoice_data()
    {
        using C = RecorderCapabilities::LoopbackCandidate;
        QTest::addColumn<QList<C>>("devices");
        QTest::addColumn<int>("chosen");
        // Each candidate lists its name, whether it is usable and whether it is the default input.
        // The result is an index into the list, or -1 when nothing fits.
        QTest::newRow("nothing listed") << QList<C>{} << -1;
        QTest::newRow("output without input never")
            << QList<C>{{"Monitor of Output", true, false}, {"Microphone", true, true}} << -1;
        // No name here is a known loopback name, so the second pass looks for one that contains
        // both "output" and "input", which is entry 1.
        QTest::newRow("output and input, second pass")
            << QList<C>{{"Mic", true, true}, {"Output to Input bridge", true, false}} << 1;
        // The second pass leaves out the default input, so the same name as above is refused here.
        QTest::newRow("output and input, but default")
            << QList<C>{{"Output to Input bridge", true, true}} << -1;
        // Known loopback names are tried over the whole list first, so entry 1 wins although entry
        // 0 would suit the second pass. Case does not matter, and being the default is no
        // obstacle.
        QTest::newRow("stereo mix beats second pass, even as default")
            << QList<C>{{"output input", true, false}, {"STEREO MIX (Realtek)", true, true}} << 1;
        QTest::newRow("chinese name") << QList<C>{{"Mic", true, true}, {"立体声混音", true, false}} << 1;
        // An unusable device is passed over even with a fitting name, yet it still counts in the
        // index, so the answer is 1 and not 0.
        QTest::newRow("unusable skipped")
            << QList<C>{{"Loopback", false, false}, {"What U Hear", true, false}} << 1;
    }
    void loopbackChoice()
    {
        QFETCH(QList<RecorderCapabilities::LoopbackCandidate>, devices);
        QFETCH(int, chosen);
        QCOMPARE(RecorderCapabilities::chooseLoopbackInput(devices), chosen);
    }

    void fakeSwitchesMakeACamera_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("fake camera") << QByteArray("OPALYN_RECORDER_FAKE_CAMERA");
        QTest::newRow("fake capture") << QByteArray("OPALYN_RECORDER_FAKE_CAPTURE");
    }
    void fakeSwitchesMakeACamera()
    {
        QFETCH(QByteArray, variable);
        // Either switch alone has to be enough for a camera to be reported. cleanup() removes it
        // again after the row.
        qputenv(variable.constData(), "1");
        QVERIFY(RecorderCapabilities::isCameraCaptureAvailable());
    }
};

// Paths, settings and environment need no window system, so a core application object without a
// GUI is enough.
QTEST_GUILESS_MAIN(tst_RecorderPathResolver)
#include "tst_RecorderPathResolver.moc"
