/*
 * Runs the install, upgrade and uninstall code on real files in a temporary home, with a fake
 * registry and a fake process list, and checks what is left on disk, in the registry and in the
 * messages. `initTestCase()` builds the home once; `init()` gives each test function and each data
 * row fresh fakes, and `cleanup()` takes them away with the payload and language overrides. Files
 * are not reset in between, so tests work in folders of their own names, and what one leaves in
 * the shared home is there for the next. A typical test builds a payload or a fake installation,
 * calls the engine, and compares folder listings, kept paths and Desktop Entries with the expected
 * ones.
 */
#include "InstallEngine.h"
#include "InstallLocation.h"
#include "InstallLock.h"
#include "InstallManifest.h"
#include "SetupEntry.h"
#include "UpgradeMode.h"
#include "WinShellUtil.h"

#include "DesktopEntryReader.h"
#include "InstallerTestHome.h"
#include "SetupLanguage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace lmScreenSetup;

namespace {

using Hive = RegistryStore::Hive;

// One call of the progress callback, kept so that the order, the totals and the texts can be
// compared once the run is over.
struct ProgressStep
{
    int step;
    int total;
    QString text;
};

// The record an install leaves, for files already in place.
bool recordInstallation(const QString& dir, const QStringList& files, const QStringList& createdFolders)
{
    InstallManifest manifest;
    // These are the folders an uninstall may take away when they are empty. "." is the install
    // folder itself; a record without it says that the folder was there before, and
    // `uninstallLeavesAFolderItDidNotCreate()` relies on that.
    for (const QString& folder : createdFolders)
        manifest.addCreatedFolder(folder);
    for (const QString& file : files) {
        // The entry holds the file's size and hash as they are at this moment. Files must
        // therefore have their final content before they are recorded; one that a test rewrites
        // afterwards counts as changed by the user. A file that cannot be inspected makes the
        // whole helper fail, and no record is written.
        const auto entry = InstallManifest::inspect(dir, file);
        if (!entry)
            return false;
        manifest.addFile(*entry);
    }
    return manifest.write(dir);
}

// Replaces the record with raw bytes, past `InstallManifest`, so that a test can hand the reader
// lines which the writer would not produce.
bool writeManifestText(const QString& dir, const QByteArray& text)
{
    return InstallerTestFiles::writeFile(dir + QStringLiteral("/install-manifest.txt"), text);
}

// Lower-case hex digits, the form in which the record holds a hash, so the result can be compared
// with an entry or pasted into a record line.
QByteArray sha256Hex(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

// An icon file of one size, as Qt writes it.
QByteArray icoOfSize(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(QColor(0x01, 0x53, 0xe5));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The write fails when Qt has no "ico" image plugin. The payload's app.ico is then empty, and
    // the test that looks for the 48x48 theme icon fails.
    return QImageWriter(&buffer, "ico").write(image) ? bytes : QByteArray();
}

} // namespace

// The private home and the fakes are the window tests' own; the engine's tests bring their packages.
class tst_InstallEngine : public QObject, private InstallerTestHome
{
    Q_OBJECT

    QString m_base;
    // Copies of `base()` and `home()`, filled by `initTestCase()` because the temporary folder is
    // not known earlier. The links in them are resolved, so they compare equal to the paths the
    // engine reports.
    QString m_home;
    // Other names for the fakes in the base class. `resetFakes()` assigns new values to the same
    // objects, so these references stay good from test to test.
    FakeRegistryStore& m_registry = registry;
    FakeProcessControl& m_processes = processes;

    // An installed folder as the engine leaves it, with its record, shortcuts and entry.
    QString fakeInstallation(const QString& name)
    {
        // Puts the pieces in place by hand instead of calling `install()`, so no payload is
        // needed. The files come first, as the record needs their size and hash.
        const QString dir = path(name);
        writeFile(dir + QStringLiteral("/LMScreen"), "program");
        writeFile(dir + QStringLiteral("/Uninstall"), "uninstaller");
        writeFile(dir + QStringLiteral("/config/screenshot.ini"), "[export]\n");
        // The settings file is left out of the record, so an uninstall has to treat it as the
        // user's and not as part of the program. "." is in it, so the folder may go once it is
        // empty.
        recordInstallation(dir, {QStringLiteral("LMScreen"), QStringLiteral("Uninstall")}, {QStringLiteral(".")});
        // Entries as installs wrote them before they went on record.
        const QString folder = WinShellUtil::applicationsDirectory() + QStringLiteral("/LMScreen");
        // None of the shortcuts below is added to the record. An uninstall has to know their
        // places and recognise them by the folder they name, which the tests on removal depend on.
        const QString program = dir + QStringLiteral("/LMScreen");
        WinShellUtil::createShortcut(folder + QStringLiteral("/LMScreen.desktop"), program, QString(), dir,
                                     QString(), QString(), nullptr);
        WinShellUtil::createShortcut(folder + QStringLiteral("/Uninstall LMScreen.desktop"),
                                     dir + QStringLiteral("/Uninstall"), QStringLiteral("--uninstall"), dir, QString(),
                                     QString(), nullptr);
        WinShellUtil::createShortcut(WinShellUtil::desktopDirectory() + QStringLiteral("/LMScreen.desktop"), program,
                                     QString(), dir, QString(), QString(), nullptr);
        // Makes this folder the one that `installedDirectoryFromRegistry()` returns. The uninstall
        // command "x" and the size of 1 are fillers.
        WinShellUtil::writeUninstallRegistry(dir, QStringLiteral("1.0.5"), QStringLiteral("x"), 1, nullptr);
        // Leaves two traces, the Run value in the fake registry and the autostart file on disk; an
        // uninstall has to remove both.
        WinShellUtil::setAutoStartEnabled(dir + QStringLiteral("/LMScreen"), true, nullptr);
        return dir;
    }

private slots:
    void initTestCase()
    {
        // `setUpHome()` must come first: it sets the environment variables from which the engine's
        // folders follow, and `base()` and `home()` are empty until it has run. The ready-made
        // package of the base class is not built, as tests here bring their own.
        QVERIFY(setUpHome());
        m_base = base();
        m_home = home();
    }

    // Qt Test calls this before each test function, and for a data-driven one before each row, so
    // no row sees the processes, stop requests or registry values of the row before. No payload is
    // set here; a test that installs has to do it.
    void init() { resetFakes(); }

    void cleanup()
    {
        // Runs even when a check has ended the test early. Without the language reset, a failed
        // language test would hand its language to the next test, whose expected messages are in
        // English.
        tearDown();
        setSetupUiLanguageOverride(QString());
    }

    void validation_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("error");
        QTest::newRow("blanks only") << "   " << "Choose an install folder.";
        QTest::newRow("an existing file") << "<file>" << "The install path must be a folder.";
        QTest::newRow("a .. step") << "/opt/x/../y" << "The install path is invalid.";
        // Two dots are refused wherever they stand, not only as a path step of their own: "x..y"
        // is a legal folder name, yet the expected answer is the same as for "/opt/x/../y".
        QTest::newRow("two dots inside a name") << "/opt/x..y/LMScreen" << "The install path is invalid.";
        QTest::newRow("a folder not there yet") << "/opt/not/there/yet" << "";
    }

    void validation()
    {
        QFETCH(QString, dir);
        QFETCH(QString, error);
        if (dir == QLatin1String("<file>")) {
            dir = path(QStringLiteral("a-file"));
            QVERIFY(writeFile(dir));
        }
        // The marker text shows that an accepted folder leaves the message alone; an empty string
        // could not tell "not written" from "written empty".
        QString message = QStringLiteral("<untouched>");
        QCOMPARE(InstallEngine::validateInstallDirectory(dir, &message), error.isEmpty());
        QCOMPARE(message, error.isEmpty() ? QStringLiteral("<untouched>") : error);
    }

    void copyReplacesKeepsAndSkipsHidden()
    {
        // The target starts with an old copy of one file and with a file that the source does not
        // have, so one call shows replacing, adding and keeping. The source's hidden file must not
        // arrive.
        const QString source = path(QStringLiteral("copy/source"));
        const QString target = path(QStringLiteral("copy/target"));
        QVERIFY(writeFile(source + QStringLiteral("/LMScreen"), "new"));
        QVERIFY(writeFile(source + QStringLiteral("/ocr/models/det.onnx"), "model"));
        QVERIFY(writeFile(source + QStringLiteral("/.hidden"), "secret"));
        QVERIFY(writeFile(target + QStringLiteral("/LMScreen"), "old"));
        QVERIFY(writeFile(target + QStringLiteral("/config/screenshot.ini"), "kept"));
        // The source program is executable but not writable. The copy has to carry the executable
        // bit over, or the installed program could not be started.
        QFile::setPermissions(source + QStringLiteral("/LMScreen"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        QVERIFY(InstallEngine::copyDirectoryRecursive(source, target, nullptr));
        QCOMPARE(readFile(target + QStringLiteral("/LMScreen")), QByteArray("new"));
        QVERIFY(QFileInfo(target + QStringLiteral("/LMScreen")).permissions() & QFileDevice::ExeOwner);
        QCOMPARE(readFile(target + QStringLiteral("/ocr/models/det.onnx")), QByteArray("model"));
        // Copying adds to the target and does not mirror the source: a file known only to the
        // target keeps its content. This is what lets settings live through an upgrade.
        QCOMPARE(readFile(target + QStringLiteral("/config/screenshot.ini")), QByteArray("kept"));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/.hidden")));

        QString error;
        // With a source that does not exist the call fails, and the message names the source and
        // not the target.
        QVERIFY(!InstallEngine::copyDirectoryRecursive(path(QStringLiteral("copy/none")), target, &error));
        QCOMPARE(error, QStringLiteral("Payload not found: ") + path(QStringLiteral("copy/none")));
    }

    void readOnlyTreeIsRemoved()
    {
        const QString dir = path(QStringLiteral("readonly"));
        QVERIFY(writeFile(dir + QStringLiteral("/sub/file")));
        QFile::setPermissions(dir + QStringLiteral("/sub/file"), QFileDevice::ReadOwner);
        // On Linux, deleting an entry takes write permission on the folder that holds it, not on
        // the file. For an ordinary user it is this line that makes a plain delete of "sub/file"
        // fail, so the engine has to give permissions back before it can remove the tree.
        QFile::setPermissions(dir + QStringLiteral("/sub"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(InstallEngine::removeDirectoryRecursive(dir, nullptr));
        QVERIFY(!QFileInfo::exists(dir));
        // A folder that is not there is removed already.
        QVERIFY(InstallEngine::removeDirectoryRecursive(dir, nullptr));
    }

    void userFoldersAreNeverRemoved_data()
    {
        // The words in angle brackets are replaced in the test, as the paths depend on the
        // temporary folder. The last row is the folder that holds the home: removing it would take
        // the home along.
        QTest::addColumn<QString>("dir");
        QTest::newRow("home") << "<home>";
        QTest::newRow("a link to home") << "<link to home>";
        QTest::newRow("root") << "/";
        QTest::newRow("desktop") << "<desktop>";
        QTest::newRow("above home") << "<above home>";
    }

    void userFoldersAreNeverRemoved()
    {
        QFETCH(QString, dir);
        if (dir == QLatin1String("<home>"))
            dir = m_home;
        else if (dir == QLatin1String("<desktop>"))
            dir = WinShellUtil::desktopDirectory();
        else if (dir == QLatin1String("<above home>"))
            dir = m_base;
        else if (dir == QLatin1String("<link to home>")) {
            // The link has a harmless name and lies outside the home, so only resolving it shows
            // that it leads to a protected folder.
            dir = path(QStringLiteral("homelink"));
            QFile::link(m_home, dir);
        }
        // The desktop folder may not be there yet, and removing a missing folder counts as
        // success, as `readOnlyTreeIsRemoved()` shows. It has to exist for the refusal to mean
        // something.
        QDir().mkpath(dir);
        QVERIFY(writeFile(m_home + QStringLiteral("/precious.txt"), "precious"));
        QString error;
        QVERIFY(!InstallEngine::removeDirectoryRecursive(dir, &error));
        // The message gives the path as the caller wrote it: for the link row that is the link,
        // not the home it leads to.
        QCOMPARE(error, QStringLiteral("Couldn't delete the folder: ") + dir);
        // `isDir()` follows links, so for the link row this checks both that the link is still
        // there and that its target is.
        QVERIFY(QFileInfo(dir).isDir());
        QCOMPARE(readFile(m_home + QStringLiteral("/precious.txt")), QByteArray("precious"));
    }

    void extraFoldersOfAnInstallation()
    {
        const QString install = path(QStringLiteral("extras/LMScreen"));
        const QString configured = path(QStringLiteral("extras/My Shots"));
        // Only folders that exist are offered, so the configured folder and the two in the home
        // are made before the engine is asked.
        QVERIFY(QDir().mkpath(install));
        QVERIFY(QDir().mkpath(configured));
        QVERIFY(QDir().mkpath(m_home + QStringLiteral("/LMShot")));
        QVERIFY(QDir().mkpath(m_home + QStringLiteral("/Lumaro录屏")));
        {
            // The inner block matters: QSettings writes its file at the latest when it is
            // destroyed, and the engine reads that file right after.
            QSettings ini(install + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
            // The path is stored with a trailing slash and expected back without one, so the
            // engine has to tidy it before it compares or returns it.
            ini.setValue(QStringLiteral("export/defaultScreenshotDirectory"), QString(configured + QLatin1Char('/')));
            // A folder around the installation is never offered.
            ini.setValue(QStringLiteral("export/defaultRecordingDirectory"), path(QStringLiteral("extras")));
        }
        // The folder in the home comes first, then the configured one. For recordings the
        // configured folder "extras" is missing from the list, since it holds the installation
        // itself.
        QCOMPARE(InstallEngine::screenshotDirectories(install),
                 (QList<QString>{m_home + QStringLiteral("/LMShot"), configured}));
        QCOMPARE(InstallEngine::recordingDirectories(install), QList<QString>{m_home + QStringLiteral("/Lumaro录屏")});

        {
            // The home is now the configured screenshot folder. Offering it would put the user's
            // whole home up for deletion, so only the folder in the home with the fixed name
            // remains.
            QSettings ini(install + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
            // The user's pictures folder itself holds more than our screenshots.
            ini.setValue(QStringLiteral("export/defaultScreenshotDirectory"), m_home);
        }
        QCOMPARE(InstallEngine::screenshotDirectories(install), QList<QString>{m_home + QStringLiteral("/LMShot")});

        // Checked before and after the download folder is made: user data folders are listed only
        // while they exist.
        QVERIFY(InstallEngine::userDataDirectories(install).isEmpty());
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                                  + QStringLiteral("/LMScreen/opalyn-updates");
        QVERIFY(QDir().mkpath(downloads));
        QCOMPARE(InstallEngine::userDataDirectories(install), QList<QString>{downloads});

        // The home is shared with later tests. `linkedCaptureFoldersAreNeverFollowed()`, for one,
        // needs the name "LMShot" free to make a link there.
        QDir(m_home + QStringLiteral("/LMShot")).removeRecursively();
        QDir(m_home + QStringLiteral("/Lumaro录屏")).removeRecursively();
        QDir(downloads).removeRecursively();
    }

    void detection_data()
    {
        // The program's name is compared as a whole and without regard to case, so "LMSCREEN"
        // matches while "LMScreen2" and "LMScreen.bak", which only begin alike, do not.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("running");
        QTest::newRow("LMScreen") << "LMScreen" << true;
        QTest::newRow("LMSCREEN") << "LMSCREEN" << true;
        QTest::newRow("LMScreen2") << "LMScreen2" << false;
        QTest::newRow("LMScreen.bak") << "LMScreen.bak" << false;
    }

    void detection()
    {
        QFETCH(QString, name);
        QFETCH(bool, running);
        m_processes.add(100, name);
        QString found = QStringLiteral("<untouched>");
        QCOMPARE(InstallEngine::isLmScreenRunning(&found), running);
        // The found name comes back in lower case whatever the process list says: "LMSCREEN" gives
        // "lmscreen". When nothing matches, the caller's string is not touched.
        QCOMPARE(found, running ? name.toLower() : QStringLiteral("<untouched>"));
    }

    void terminationEndsEveryInstanceButTheCaller()
    {
        m_processes.add(100, QStringLiteral("LMScreen"));
        m_processes.add(101, QStringLiteral("bash"));
        m_processes.add(102, QStringLiteral("lmscreen"));
        // 4242 is the pid that `resetFakes()` gives the fake as its own. This process has the
        // right name and must still be spared, or the caller would end itself. Of the other three,
        // 101 has another name, which leaves 100 and 102.
        m_processes.add(4242, QStringLiteral("LMScreen"));
        InstallEngine::terminateLmScreenProcesses(15000, nullptr);
        QCOMPARE(m_processes.stopRequests, (QList<qint64>{100, 102}));
    }

    void terminationSucceedsWhenNoneIsLeft()
    {
        m_processes.add(100, QStringLiteral("LMScreen"));
        m_processes.add(102, QStringLiteral("LMScreen"));
        QString error = QStringLiteral("<untouched>");
        QVERIFY(InstallEngine::terminateLmScreenProcesses(15000, &error));
        QCOMPARE(error, QStringLiteral("<untouched>"));
        // Both processes end as soon as they are asked, so no time may be spent waiting, whatever
        // the timeout allows.
        QCOMPARE(m_processes.elapsedMs, 0);
    }

    void instanceThatCannotBeEndedFailsAfterTheTimeout()
    {
        // The last argument adds a process that does not end when it is asked to.
        m_processes.add(100, QStringLiteral("LMScreen"), false);
        QString error;
        QVERIFY(!InstallEngine::terminateLmScreenProcesses(15000, &error));
        QCOMPARE(error, QStringLiteral("Couldn't close the running LMScreen."));
        // The waiting is counted by the fake, so the 15 seconds do not pass in real time. The
        // engine has to use up the whole timeout before it gives up, and no more than that.
        QCOMPARE(m_processes.elapsedMs, 15000);

        m_processes.elapsedMs = 0;
        // A timeout of 0 means one try without waiting. The counter is set back first, since it
        // still holds the 15000 of the first call.
        QVERIFY(!InstallEngine::terminateLmScreenProcesses(0, nullptr));
        QCOMPARE(m_processes.elapsedMs, 0);
    }

    void noProcessListMeansNotRunningButNoTermination()
    {
        // Without a process list the two questions get different answers. "Is it running?" says
        // no, but ending the program reports a failure, because nothing shows that no instance is
        // left.
        m_processes.snapshotFails = true;
        QVERIFY(!InstallEngine::isLmScreenRunning(nullptr));
        QString error;
        QVERIFY(!InstallEngine::terminateLmScreenProcesses(15000, &error));
        QCOMPARE(error, QStringLiteral("Couldn't list running processes."));
    }

    // An installation's program is the one whose file lies in its folder: the program of
    // another installation, or of a copy elsewhere, runs on while this one is replaced, until the
    // folder's program is started in its place.
    void terminationInAFolderEndsOnlyItsProgram_data()
    {
        QTest::addColumn<QString>("program"); // relative to the test's folder; empty: no path known
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("elsewhere"); // a copy outside the folder, which holds the one instance
        // The first two rows belong to the folder "Tools": the program directly in it, and the one
        // in its "LMScreen" subfolder. "Tools2" catches a comparison of path beginnings that
        // forgets the separator. "LMScreen2" lies in the folder but is another program, so it
        // counts neither as inside nor as elsewhere.
        QTest::newRow("in the folder") << "Tools/LMScreen" << true << false;
        QTest::newRow("in its LMScreen subfolder") << "Tools/LMScreen/LMScreen" << true << false;
        QTest::newRow("another installation") << "Programs/LMScreen/LMScreen" << false << true;
        QTest::newRow("a folder whose name begins alike") << "Tools2/LMScreen" << false << true;
        QTest::newRow("another program in the folder") << "Tools/LMScreen2" << false << false;
        // A process whose file is unknown could belong to either side, so both questions are
        // answered with yes: it is ended with the folder's program, and it is also reported as
        // running elsewhere.
        QTest::newRow("file the system does not name") << "" << true << true;
    }

    void terminationInAFolderEndsOnlyItsProgram()
    {
        QFETCH(QString, program);
        QFETCH(bool, ended);
        QFETCH(bool, elsewhere);
        const QString dir = path(QStringLiteral("Tools"));
        QVERIFY(QDir().mkpath(dir));
        if (program.isEmpty()) {
            // The process is added by name and then loses its path, which is how a process looks
            // when the system does not reveal its file.
            m_processes.addProgram(100, QStringLiteral("LMScreen"));
            m_processes.processes.last().entry.executablePath.clear();
        } else {
            m_processes.addProgram(100, path(program));
        }
        QCOMPARE(!InstallEngine::lmScreenRunningOutside(dir).isEmpty(), elsewhere);
        QCOMPARE(InstallEngine::isLmScreenRunningIn(dir, nullptr), ended);
        QVERIFY(InstallEngine::terminateLmScreenProcessesIn(dir, 15000, nullptr));
        QCOMPARE(m_processes.stopRequests, ended ? QList<qint64>{100} : QList<qint64>());
        // The list shows the effect and not just the request: an ended process is gone from it, a
        // spared one is still there.
        QCOMPARE(m_processes.processes.isEmpty(), ended);
        // An empty folder name matches nothing. Were it taken as the beginning of every path, each
        // running copy would count as inside.
        QVERIFY(!InstallEngine::isLmScreenRunningIn(QString(), nullptr));

        // Starting the folder's program ends the copy elsewhere, and only it.
        m_processes.stopRequests.clear();
        QVERIFY(InstallEngine::terminateLmScreenProcessesOutside(dir, 15000, nullptr));
        // Traced by row: a program in another installation is spared by the first call and stopped
        // by this one, giving {100}. The process without a path was already stopped by the first
        // call, so nothing is left to stop here, hence the `!ended`.
        QCOMPARE(m_processes.stopRequests, elsewhere && !ended ? QList<qint64>{100} : QList<qint64>());
        QVERIFY(InstallEngine::lmScreenRunningOutside(dir).isEmpty());
    }

    void uninstallWithoutAFolderFailsBeforeAnyProgress()
    {
        // The options name no folder and the fresh registry has no entry to fall back on. The
        // error has to come before the first progress call, so that a window does not show work
        // that never started.
        int calls = 0;
        UninstallOptions options;
        options.progress = [&calls](int, int, const QString&) { ++calls; };
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY(!result.ok);
        QCOMPARE(result.errorMessage, QStringLiteral("The install folder was not found."));
        QCOMPARE(calls, 0);
    }

    void uninstallRemovesEverythingAndChosenExtras()
    {
        const QString dir = fakeInstallation(QStringLiteral("full/LMScreen"));
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                                  + QStringLiteral("/LMScreen/opalyn-updates");
        // This folder and the one for recordings lie in the home under fixed names. The files in
        // them carry names the program gives its captures, so an uninstall may delete them, but
        // only for the kind that was chosen.
        const QString factoryShots = m_home + QStringLiteral("/LMShot");
        const QString factoryRecordings = m_home + QStringLiteral("/LMCapture");
        QVERIFY(writeFile(downloads + QStringLiteral("/setup.bin")));
        QVERIFY(writeFile(factoryShots + QStringLiteral("/截图_20260101_120000.png")));
        QVERIFY(writeFile(factoryRecordings + QStringLiteral("/录屏_20260101_120000.webm")));
        {
            // The configured folder is the install folder: skipped, not deleted twice.
            QSettings ini(dir + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("export/defaultScreenshotDirectory"), QString(dir + QLatin1Char('/')));
        }
        m_processes.addProgram(100, dir + QStringLiteral("/LMScreen"));
        // Another installation's program is not this uninstall's to end.
        m_processes.addProgram(101, path(QStringLiteral("other/LMScreen/LMScreen")));

        QList<ProgressStep> steps;
        UninstallOptions options;
        options.installDir = dir;
        // Screenshots and user data are chosen, recordings are not; this is why the recordings
        // folder has to be there at the end.
        options.deleteScreenshots = true;
        options.deleteUserData = true;
        options.progress = [&steps](int step, int total, const QString& text) { steps.append({step, total, text}); };
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY2(result.ok, qPrintable(result.errorMessage));
        QVERIFY(result.errorMessage.isEmpty());

        QCOMPARE(m_processes.stopRequests, QList<qint64>{100});
        // The process that is left is 101, the program of the other installation.
        QCOMPARE(m_processes.processes.size(), 1);
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(!QFileInfo::exists(downloads));
        QVERIFY(!QFileInfo::exists(factoryShots));
        QVERIFY(QFileInfo::exists(factoryRecordings));
        QVERIFY(!QFileInfo::exists(WinShellUtil::applicationsDirectory() + QStringLiteral("/LMScreen")));
        QVERIFY(!QFileInfo::exists(WinShellUtil::desktopDirectory() + QStringLiteral("/LMScreen.desktop")));
        QVERIFY(!QFileInfo::exists(WinShellUtil::autoStartFilePath()));
        // Auto-start is checked in both places, the file above and the value here; either one left
        // over would name a program that is gone.
        QVERIFY(!m_registry.value(Hive::CurrentUser, WinShellUtil::runRegistryKey(), QStringLiteral("LMKTOpalyn")).isValid());
        QVERIFY(InstallEngine::installedDirectoryFromRegistry().isEmpty());

        QStringList texts;
        for (const ProgressStep& step : steps) {
            // The total stays at 5 for the whole run, even while single folders are reported, so a
            // progress bar does not jump.
            QCOMPARE(step.total, 5);
            texts << QString::number(step.step) + QLatin1Char(' ') + step.text;
        }
        // The extra folders are reported within step 3, each with a text of its own and without
        // moving the step on. User data comes before screenshots. There is no line for the install
        // folder, although the settings name it as the screenshot folder, as it went in step 2.
        QCOMPARE(texts, (QStringList{
                            QStringLiteral("0 Closing the app…"),
                            QStringLiteral("1 Removing shortcuts…"),
                            QStringLiteral("2 Removing program files…"),
                            QStringLiteral("3 Cleaning extra data…"),
                            QStringLiteral("3 Deleting: ") + downloads,
                            QStringLiteral("3 Deleting: ") + factoryShots,
                            QStringLiteral("4 Cleaning registry entries…"),
                            QStringLiteral("5 Uninstall complete"),
                        }));
        // The recordings were kept on purpose and lie in the shared home, where later tests use
        // the same folder.
        QDir(factoryRecordings).removeRecursively();
    }

    void uninstallThatCannotEndTheProgramTouchesNothing()
    {
        const QString dir = fakeInstallation(QStringLiteral("busy/LMScreen"));
        // The process refuses to end. Closing the program is the first step, so a failure there
        // has to leave the files and the uninstall entry as they were, and the user can try again.
        m_processes.addProgram(100, dir + QStringLiteral("/LMScreen"), false);
        UninstallOptions options;
        options.installDir = dir;
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY(!result.ok);
        QCOMPARE(result.errorMessage, QStringLiteral("Couldn't close the running LMScreen."));
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/LMScreen")));
        QCOMPARE(InstallEngine::installedDirectoryFromRegistry(), dir);
    }

    void uninstallEntryThatCannotBeRemovedFailsAtTheEnd()
    {
        const QString dir = fakeInstallation(QStringLiteral("stuck/LMScreen"));
        // Set only after `fakeInstallation()`, which has to write the entry first. From here on
        // the registry refuses changes.
        m_registry.readOnly = true;
        UninstallOptions options;
        options.installDir = dir;
        const InstallResult result = InstallEngine::uninstall(options);
        // The registry is cleaned last, so the failure shows up when the files are already gone.
        // The result must still be a failure, as the entry would otherwise stay behind unnoticed.
        QVERIFY(!result.ok);
        QCOMPARE(result.errorMessage, QStringLiteral("Couldn't delete the uninstall registry key."));
        // The program's files are gone; only its settings stay, as the user data was not chosen.
        QCOMPARE(snapshot(dir), (QStringList{"config", "config/screenshot.ini"}));
    }

    void installRefusesWhileTheProgramRuns()
    {
        InstallOptions options;
        options.installDir = path(QStringLiteral("refused/LMScreen"));
        // The fake needs only a path, so the program can "run" from a folder that does not exist.
        // That makes it easy to see whether the refused install has created anything.
        m_processes.addProgram(100, options.installDir + QStringLiteral("/LMScreen"));
        const InstallResult result = InstallEngine::install(options);
        QVERIFY(!result.ok);
        // The test binary's folder has no payload; either way nothing may be written.
        QVERIFY(!QFileInfo::exists(options.installDir));
        QVERIFY(InstallEngine::installedDirectoryFromRegistry().isEmpty());
    }

    void silentUpgradeThatCannotEndTheProgramExitsWith2()
    {
        const QString dir = path(QStringLiteral("upgrade/LMScreen"));
        m_processes.addProgram(100, dir + QStringLiteral("/LMScreen"), false);
        // `--launch` is given as well, as in an upgrade started from the program. Exit code 2 is
        // the answer when the running program cannot be closed.
        const int code = runSilentUpgrade({QStringLiteral("lmScreenSetup"), QStringLiteral("--upgrade"),
                                           QStringLiteral("--silent"), QStringLiteral("--launch"),
                                           QStringLiteral("--dir"), dir});
        QCOMPARE(code, 2);
        QVERIFY(!QFileInfo::exists(dir));
        // The marker says that an upgrade was completed, so a failed one must not leave it.
        QVERIFY(!QFileInfo::exists(upgradeCompletedMarkerPath(dir)));
    }

    void upgradeMarker()
    {
        const QString dir = path(QStringLiteral("marker"));
        // The folder does not exist yet; writing the marker has to make it and its "config"
        // subfolder.
        writeUpgradeCompletedMarker(dir);
        const QSettings marker(dir + QStringLiteral("/config/upgrade-completed.ini"), QSettings::IniFormat);
        // The version is a literal here and has to match what the marker's writer stores.
        QCOMPARE(marker.value(QStringLiteral("upgrade/version")).toString(), QStringLiteral("1.0.5"));
        clearUpgradeCompletedMarker(dir);
        QVERIFY(!QFileInfo::exists(upgradeCompletedMarkerPath(dir)));
    }

    void upgradeDirectoryFallsBackToEntryThenDefault()
    {
        // Shows the order in which the folder is chosen. With no argument and no entry it is the
        // default; once the registry has an entry, that wins; and `--dir` wins over both. The last
        // call uses the form with "=", other tests the form with two separate words.
        const QStringList noDir{QStringLiteral("lmScreenSetup"), QStringLiteral("--upgrade")};
        QCOMPARE(upgradeDirectory(noDir), InstallEngine::defaultInstallDirectory());
        QVERIFY(InstallEngine::defaultInstallDirectory().endsWith(QLatin1String("/Programs/LMScreen")));
        QVERIFY(m_registry.setValue(Hive::CurrentUser, WinShellUtil::uninstallRegistryKey(),
                                    QStringLiteral("InstallLocation"), QStringLiteral("/opt/LM")));
        QCOMPARE(upgradeDirectory(noDir), QStringLiteral("/opt/LM"));
        QCOMPARE(upgradeDirectory(noDir + QStringList{QStringLiteral("--dir=/x")}), QStringLiteral("/x"));
    }

    void canonicalFolders_data()
    {
        // "<c>" is the folder the test builds, put in at run time. An empty `expected` means that
        // the path cannot be resolved.
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absolute") << "<c>/real" << "<c>/real";
        QTest::newRow("relative to the working folder") << "real/sub" << "<c>/real/sub";
        QTest::newRow("through a link") << "<c>/link/sub" << "<c>/real/sub";
        // "deeplink" leads to "deep/inner", so ".." after it is "deep" and the result is "deep/x",
        // as the file system would have it. Shortening the text alone would give "<c>/x", a
        // different folder.
        QTest::newRow("a step up after a link goes up from its target") << "<c>/deeplink/../x" << "<c>/deep/x";
        // Parts that do not exist yet are allowed and kept as written, since an install may be
        // given a folder still to be made.
        QTest::newRow("not there yet") << "<c>/new/one" << "<c>/new/one";
        QTest::newRow("double and trailing separators") << "<c>//real/" << "<c>/real";
        // Neither this row nor the next but one can be answered with certainty: the link's target
        // is missing, or ".." follows a folder that does not exist. The answer is empty rather
        // than a guess.
        QTest::newRow("a dangling link") << "<c>/dangling/x" << "";
        QTest::newRow("a step up where nothing is") << "<c>/new/../x" << "";
        QTest::newRow("empty") << "" << "";
    }

    void canonicalFolders()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        const QString c = path(QStringLiteral("canonical"));
        QVERIFY(QDir().mkpath(c + QStringLiteral("/real/sub")));
        QVERIFY(QDir().mkpath(c + QStringLiteral("/deep/inner")));
        // The test runs once for each row and the links stay on disk. From the second row on these
        // calls fail because the names are taken, which does no harm, so their results are not
        // checked.
        QFile::link(c + QStringLiteral("/real"), c + QStringLiteral("/link"));
        QFile::link(c + QStringLiteral("/deep/inner"), c + QStringLiteral("/deeplink"));
        QFile::link(c + QStringLiteral("/gone"), c + QStringLiteral("/dangling"));
        const QString before = QDir::currentPath();
        // The relative row is resolved against the working folder, so that has to be the folder
        // with the fixtures.
        QVERIFY(QDir::setCurrent(c));
        const QString canonical = InstallLocation::canonicalDirectory(given.replace(QLatin1String("<c>"), c));
        // Set back before the comparison: a failing QCOMPARE leaves the function at once, and
        // later tests would then run in the wrong folder.
        QDir::setCurrent(before);
        QCOMPARE(canonical, expected.replace(QLatin1String("<c>"), c));
    }

    void protectedFolders_data()
    {
        // Protected are the home, the folders above it, the user's standard folders and the
        // temporary folder. A folder below one of them may be used, as the rows for
        // "apps/LMScreen" and "<documents>/LMScreen" show.
        QTest::addColumn<QString>("dir");
        QTest::addColumn<bool>("isProtected");
        QTest::newRow("home") << "<home>" << true;
        QTest::newRow("home with a trailing separator") << "<home>/" << true;
        QTest::newRow("a link to home") << "<links>/home" << true;
        QTest::newRow("home by a relative path") << "<rel home>" << true;
        QTest::newRow("the folder above home") << "<base>" << true;
        QTest::newRow("root") << "/" << true;
        QTest::newRow("documents") << "<documents>" << true;
        QTest::newRow("a link to documents") << "<links>/documents" << true;
        QTest::newRow("pictures") << "<pictures>" << true;
        QTest::newRow("downloads") << "<downloads>" << true;
        QTest::newRow("desktop") << "<desktop>" << true;
        QTest::newRow("the data folder") << "<data>" << true;
        QTest::newRow("the temporary folder") << "<temp>" << true;
        // Where a dangling link leads cannot be known, so it is treated as protected and not as
        // free to use.
        QTest::newRow("a dangling link") << "<links>/dangling" << true;
        QTest::newRow("a folder below home") << "<home>/apps/LMScreen" << false;
        QTest::newRow("a folder below documents") << "<documents>/LMScreen" << false;
        // "HOME" lies beside "home" and is a folder of its own. The row needs a file system that
        // tells the two cases apart.
        QTest::newRow("home in other case is another folder") << "<HOME>" << false;
        QTest::newRow("a folder beside home") << "<base>/apps" << false;
    }

    void protectedFolders()
    {
        QFETCH(QString, dir);
        QFETCH(bool, isProtected);
        const QString links = path(QStringLiteral("links"));
        QVERIFY(QDir().mkpath(links));
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Makes sure that the folder lies in the private home before the test creates it;
        // otherwise the next line could make a folder in the home of whoever runs the tests.
        QVERIFY(documents.startsWith(m_home));
        QDir().mkpath(documents);
        QFile::link(m_home, links + QStringLiteral("/home"));
        QFile::link(documents, links + QStringLiteral("/documents"));
        QFile::link(path(QStringLiteral("nowhere")), links + QStringLiteral("/dangling"));
        const QString upper = path(QStringLiteral("HOME"));
        QDir().mkpath(upper);
        // `replace()` tells upper from lower case, so "<home>" and "<HOME>" do not disturb each
        // other. "<rel home>" contains neither and comes through the chain unchanged for the
        // comparison further down.
        dir.replace(QLatin1String("<home>"), m_home)
            .replace(QLatin1String("<HOME>"), upper)
            .replace(QLatin1String("<links>"), links)
            .replace(QLatin1String("<base>"), m_base)
            .replace(QLatin1String("<documents>"), documents)
            .replace(QLatin1String("<pictures>"), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
            .replace(QLatin1String("<downloads>"), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
            .replace(QLatin1String("<desktop>"), WinShellUtil::desktopDirectory())
            .replace(QLatin1String("<data>"), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .replace(QLatin1String("<temp>"), QDir::tempPath());
        const QString before = QDir::currentPath();
        if (dir == QLatin1String("<rel home>")) {
            // The parent of the home becomes the working folder, so the bare name "home" leads to
            // the home.
            QVERIFY(QDir::setCurrent(m_home + QStringLiteral("/..")));
            dir = QStringLiteral("home");
        }
        const bool answer = InstallEngine::isProtectedDirectory(dir);
        // Goes before the check, as a failing one returns and would leave the changed working
        // folder to the tests that follow.
        QDir::setCurrent(before);
        QCOMPARE(answer, isProtected);
    }

    void manifestKeepsEveryFileName_data()
    {
        // The record is text with one entry on each line and tabs between its fields, so a name
        // holding a tab or a line end would tear an entry apart unless the writer escapes it.
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "LMScreen";
        QTest::newRow("blanks") << "lib/a b  c";
        QTest::newRow("tab and line end") << "odd\tname\nhere";
        // Looks as if it were escaped already. It has to come back as it is; decoding it once too
        // often would give "100% A".
        QTest::newRow("percent signs") << "100%25 %41";
        QTest::newRow("Chinese") << "模型/识别.onnx";
        QTest::newRow("deep") << "a/b/c/d/e.txt";
    }

    void manifestKeepsEveryFileName()
    {
        QFETCH(QString, name);
        // The hash gives each row a folder of its own; the name itself cannot serve, as it may
        // hold slashes, tabs or line ends.
        const QString dir = path(QStringLiteral("names/") + QString::number(qHash(name)));
        QVERIFY(writeFile(dir + QLatin1Char('/') + name, "content"));
        QVERIFY(recordInstallation(dir, {name}, {QStringLiteral(".")}));
        const auto manifest = InstallManifest::read(dir);
        QVERIFY(manifest);
        QCOMPARE(manifest->files().size(), 1);
        QCOMPARE(manifest->files().first().path, name);
        // "content" has 7 bytes.
        QCOMPARE(manifest->files().first().size, qint64(7));
        QCOMPARE(manifest->files().first().sha256, sha256Hex("content"));
        QCOMPARE(manifest->createdFolders(), QStringList{QStringLiteral(".")});
    }

    void uninstallRemovesOnlyWhatItInstalled()
    {
        const QString dir = fakeInstallation(QStringLiteral("mixed/LMScreen"));
        const QStringList installed{QStringLiteral("LMScreen"), QStringLiteral("Uninstall"), QStringLiteral("lib/a.so"),
                                    QStringLiteral("lib/b.so"), QStringLiteral("lib/c.so"),
                                    QStringLiteral("models/m.onnx")};
        QVERIFY(writeFile(dir + QStringLiteral("/lib/a.so"), "a"));
        QVERIFY(writeFile(dir + QStringLiteral("/lib/b.so"), "b"));
        QVERIFY(writeFile(dir + QStringLiteral("/lib/c.so"), "c"));
        QVERIFY(writeFile(dir + QStringLiteral("/models/m.onnx"), "m"));
        // Replaces the smaller record made by `fakeInstallation()`. It has to be written now,
        // while the files still have the content that was "installed"; the changes below are then
        // seen as the user's.
        QVERIFY(recordInstallation(dir, installed,
                                   {QStringLiteral("."), QStringLiteral("lib"), QStringLiteral("models")}));

        // What the user did since: own files, a changed file, links where our files were.
        const QString outside = path(QStringLiteral("mixed/outside.txt"));
        const QString outsideFolder = path(QStringLiteral("mixed/outside-folder"));
        // Has the same content as the installed "lib/c.so", and the file in the outside folder the
        // same as "models/m.onnx". A check that followed the links would find size and hash right
        // and delete them, so only noticing the links themselves protects these files.
        QVERIFY(writeFile(outside, "c"));
        QVERIFY(writeFile(outsideFolder + QStringLiteral("/m.onnx"), "m"));
        QVERIFY(writeFile(dir + QStringLiteral("/notes.txt"), "mine"));
        QVERIFY(writeFile(dir + QStringLiteral("/config/mine.ini"), "mine"));
        // Same path, other content: size and hash no longer fit the record, so the file belongs to
        // the user now.
        QVERIFY(writeFile(dir + QStringLiteral("/lib/b.so"), "changed by the user"));
        QVERIFY(QFile::remove(dir + QStringLiteral("/lib/c.so")));
        QVERIFY(QFile::link(outside, dir + QStringLiteral("/lib/c.so")));
        QVERIFY(QDir(dir + QStringLiteral("/models")).removeRecursively());
        // Here the link replaces a recorded folder, not a file. The record's "models/m.onnx" can
        // still be reached through it, but that file lies outside the installation.
        QVERIFY(QFile::link(outsideFolder, dir + QStringLiteral("/models")));

        UninstallOptions options;
        options.installDir = dir;
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY2(result.ok, qPrintable(result.errorMessage));
        QCOMPARE(result.installDir, dir);
        // The settings stay too: the user data was not chosen.
        QCOMPARE(result.keptPaths, (QList<QString>{"config/mine.ini", "config/screenshot.ini", "lib/b.so", "lib/c.so",
                                                   "models", "notes.txt"}));

        // "lib" is in the record as a created folder and stays all the same, because it is not
        // empty. "a.so", which nobody touched, is the one file in it that went.
        QCOMPARE(snapshot(dir), (QStringList{"config", "config/mine.ini", "config/screenshot.ini", "lib", "lib/b.so",
                                             "lib/c.so", "models", "notes.txt"}));
        QCOMPARE(readFile(dir + QStringLiteral("/lib/b.so")), QByteArray("changed by the user"));
        // Both targets must be as they were: removing through a link would have hit them and not
        // the installation.
        QCOMPARE(readFile(outside), QByteArray("c"));
        QCOMPARE(readFile(outsideFolder + QStringLiteral("/m.onnx")), QByteArray("m"));
        QVERIFY(InstallEngine::installedDirectoryFromRegistry().isEmpty());
    }

    void uninstallLeavesAFolderItDidNotCreate()
    {
        const QString dir = path(QStringLiteral("given/Chosen"));
        QVERIFY(writeFile(dir + QStringLiteral("/LMScreen"), "program"));
        QVERIFY(writeFile(dir + QStringLiteral("/Uninstall"), "uninstaller"));
        // The list of created folders is empty, so the record says that the user had "Chosen"
        // before the install.
        QVERIFY(recordInstallation(dir, {QStringLiteral("LMScreen"), QStringLiteral("Uninstall")}, {}));
        UninstallOptions options;
        options.installDir = dir;
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY2(result.ok, qPrintable(result.errorMessage));
        QVERIFY(result.keptPaths.isEmpty());
        QVERIFY(QFileInfo(dir).isDir());
        // The folder is left but has to be empty, hidden entries included, so the record itself
        // must be gone too.
        QVERIFY(QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void uninstallRefusesWhatIsNoInstallation_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("message");
        // "<dir>" in the messages is replaced by the folder's path in the test. The two texts keep
        // apart a folder without a usable record and a folder that is refused whatever it holds.
        const QString notOurs = QStringLiteral("No installation of LMScreen was found in <dir>. Nothing was removed.");
        const QString personal = QStringLiteral("<dir> is a personal or system folder. Choose another folder.");
        QTest::newRow("a folder with the user's files") << "user files" << notOurs;
        QTest::newRow("an empty folder") << "empty" << notOurs;
        QTest::newRow("program and uninstaller without a manifest") << "no manifest" << notOurs;
        QTest::newRow("a manifest of another kind") << "foreign manifest" << notOurs;
        // The damaged records below differ from a good one in a single point, so each row shows
        // that this point alone is enough for a refusal.
        QTest::newRow("a manifest that steps out of the folder") << "step out" << notOurs;
        QTest::newRow("a manifest with an absolute path") << "absolute" << notOurs;
        QTest::newRow("a manifest without the program") << "no program listed" << notOurs;
        QTest::newRow("a manifest whose program is gone") << "program gone" << notOurs;
        QTest::newRow("a manifest whose program is a link") << "program link" << notOurs;
        QTest::newRow("a manifest that is a link") << "manifest link" << notOurs;
        QTest::newRow("the home folder, even with a manifest") << "home" << personal;
        QTest::newRow("a link to the home folder") << "home link" << personal;
        QTest::newRow("a folder that is not there")
            << "missing" << QStringLiteral("The install folder was not found.");
    }

    void uninstallRefusesWhatIsNoInstallation()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, message);
        // `replace()` changes the string it is called on, so it works on a copy; `fixture` is
        // still needed to choose the case. "step out" gives the folder "refused/step-out".
        const QString base =
            path(QStringLiteral("refused/") + QString(fixture).replace(QLatin1Char(' '), QLatin1Char('-')));
        QString dir = base + QStringLiteral("/LMScreen");
        // Lies beside the install folder, not in it, and is what the two escaping records point
        // at.
        const QString victim = base + QStringLiteral("/victim.txt");
        QVERIFY(writeFile(victim, "victim"));
        // The first three fields of a record line; the cases below add the path. Hash and size (6
        // bytes) are the right ones for the victim, so a reader that let the path through would
        // find the file unchanged and remove it.
        const QByteArray victimLine = "file\t" + sha256Hex("victim") + "\t6\t";
        const QByteArray header = "LMScreen install manifest 1\n";
        auto installed = [&dir] {
            writeFile(dir + QStringLiteral("/LMScreen"), "program");
            writeFile(dir + QStringLiteral("/Uninstall"), "uninstaller");
        };
        if (fixture == QLatin1String("user files")) {
            QVERIFY(writeFile(dir + QStringLiteral("/thesis.odt"), "thesis"));
        } else if (fixture == QLatin1String("empty")) {
            QVERIFY(QDir().mkpath(dir));
        } else if (fixture == QLatin1String("no manifest")) {
            installed();
        } else if (fixture == QLatin1String("foreign manifest")) {
            installed();
            QVERIFY(recordInstallation(dir, {QStringLiteral("LMScreen")}, {QStringLiteral(".")}));
            QByteArray text = readFile(dir + QStringLiteral("/install-manifest.txt"));
            // Changes just the first line. The entries below it are still right, so it is the kind
            // of file that leads to the refusal.
            QVERIFY(writeManifestText(dir, text.replace("LMScreen install manifest 1", "Other install manifest 1")));
        } else if (fixture == QLatin1String("step out")) {
            installed();
            QVERIFY(recordInstallation(dir, {QStringLiteral("LMScreen")}, {QStringLiteral(".")}));
            // The good record is kept and one line added. From "LMScreen" the path "../victim.txt"
            // leads to the victim beside it. One such line has to make the whole record worthless,
            // not just be skipped.
            QVERIFY(writeManifestText(dir, readFile(dir + QStringLiteral("/install-manifest.txt")) + victimLine
                                               + "../victim.txt\n"));
        } else if (fixture == QLatin1String("absolute")) {
            installed();
            QVERIFY(recordInstallation(dir, {QStringLiteral("LMScreen")}, {QStringLiteral(".")}));
            QVERIFY(writeManifestText(dir, readFile(dir + QStringLiteral("/install-manifest.txt")) + victimLine
                                               + victim.toUtf8() + '\n'));
        } else if (fixture == QLatin1String("no program listed")) {
            installed();
            // The program lies in the folder, but the record lists only the uninstaller. A record
            // that does not name the program does not prove an installation.
            QVERIFY(recordInstallation(dir, {QStringLiteral("Uninstall")}, {QStringLiteral(".")}));
        } else if (fixture == QLatin1String("program gone")) {
            installed();
            QVERIFY(recordInstallation(dir, {QStringLiteral("LMScreen")}, {QStringLiteral(".")}));
            QVERIFY(QFile::remove(dir + QStringLiteral("/LMScreen")));
        } else if (fixture == QLatin1String("program link")) {
            installed();
            QVERIFY(recordInstallation(dir, {QStringLiteral("LMScreen")}, {QStringLiteral(".")}));
            QVERIFY(QFile::remove(dir + QStringLiteral("/LMScreen")));
            // The name is right, but it is a link to the victim, so the folder no longer holds the
            // program that was installed.
            QVERIFY(QFile::link(victim, dir + QStringLiteral("/LMScreen")));
        } else if (fixture == QLatin1String("manifest link")) {
            // The real record lies in another folder whose program has the same content.
            // Everything in it fits this folder too, apart from the record being a link.
            const QString real = base + QStringLiteral("/real");
            QVERIFY(writeFile(real + QStringLiteral("/LMScreen"), "program"));
            QVERIFY(recordInstallation(real, {QStringLiteral("LMScreen")}, {QStringLiteral(".")}));
            installed();
            QVERIFY(QFile::link(real + QStringLiteral("/install-manifest.txt"),
                                dir + QStringLiteral("/install-manifest.txt")));
        } else if (fixture == QLatin1String("home") || fixture == QLatin1String("home link")) {
            // Even a home folder that holds a record of ours is never the folder of an install.
            writeFile(m_home + QStringLiteral("/LMScreen"), "program");
            // The record is complete and true, which shows that the check for personal folders
            // does not depend on it.
            QVERIFY(recordInstallation(m_home, {QStringLiteral("LMScreen")}, {QStringLiteral(".")}));
            QVERIFY(writeFile(m_home + QStringLiteral("/precious.txt"), "precious"));
            if (fixture == QLatin1String("home")) {
                dir = m_home;
            } else {
                QVERIFY(QDir().mkpath(base));
                // The uninstall is given the link here, not the home itself.
                QVERIFY(QFile::link(m_home, dir));
            }
        }
        // For both home rows the message names the real home, even when the link was given, so the
        // user sees which folder is meant. The other rows get back the path they passed.
        const QString reported = fixture.startsWith(QLatin1String("home")) ? m_home : dir;
        message.replace(QLatin1String("<dir>"), reported);
        // Gives the refusal something to spoil: at the end the entry must still name `dir`,
        // exactly as written here.
        QVERIFY(m_registry.setValue(Hive::CurrentUser, WinShellUtil::uninstallRegistryKey(),
                                    QStringLiteral("InstallLocation"), dir));
        // Lists the fixture's whole folder, not just the install folder, so a file removed beside
        // it would be noticed too.
        QStringList before;
        QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            before << it.next();

        int calls = 0;
        UninstallOptions options;
        options.installDir = dir;
        options.progress = [&calls](int, int, const QString&) { ++calls; };
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY(!result.ok);
        QCOMPARE(result.errorMessage, message);
        // A refusal comes before the first step, so no progress may have been reported.
        QCOMPARE(calls, 0);

        QStringList after;
        QDirIterator again(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (again.hasNext())
            after << again.next();
        QCOMPARE(after, before);
        QCOMPARE(readFile(victim), QByteArray("victim"));
        QCOMPARE(InstallEngine::installedDirectoryFromRegistry(), dir);
        if (fixture.startsWith(QLatin1String("home"))) {
            QCOMPARE(readFile(m_home + QStringLiteral("/precious.txt")), QByteArray("precious"));
            QVERIFY(QFileInfo::exists(m_home + QStringLiteral("/install-manifest.txt")));
            // The home is shared by the whole run. Left there, the record and the program would
            // make it look like an installation to later tests.
            QFile::remove(m_home + QStringLiteral("/install-manifest.txt"));
            QFile::remove(m_home + QStringLiteral("/LMScreen"));
        }
    }

    void secondInstallerIsRefusedWhileOneRuns()
    {
        const QString dir = fakeInstallation(QStringLiteral("locked/LMScreen"));
        // Stands for another installer that is at work. It lives until the end of the test, so the
        // lock is held during the whole uninstall. The lock file lies in the private runtime
        // folder, which `setUpHome()` has checked.
        InstallLock first;
        QVERIFY(first.acquire(0));
        int calls = 0;
        UninstallOptions options;
        options.installDir = dir;
        options.progress = [&calls](int, int, const QString&) { ++calls; };
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY(!result.ok);
        QCOMPARE(result.errorMessage, QStringLiteral("Another installer or uninstaller of LMScreen is running. "
                                                     "Wait until it has finished, then try again."));
        // Neither progress nor changes: the lock has to be asked for before anything else is done.
        QCOMPARE(calls, 0);
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/LMScreen")));
        QCOMPARE(InstallEngine::installedDirectoryFromRegistry(), dir);
    }

    void linkedCaptureFoldersAreNeverFollowed()
    {
        const QString install = path(QStringLiteral("linked/LMScreen"));
        const QString target = path(QStringLiteral("linked/photos"));
        QVERIFY(QDir().mkpath(install));
        QVERIFY(writeFile(target + QStringLiteral("/holiday.png"), "png"));
        // The program's screenshot folder is now a link to the user's photos. Listing it would
        // offer the photos for deletion.
        QVERIFY(QFile::link(target, m_home + QStringLiteral("/LMShot")));
        QVERIFY(InstallEngine::screenshotDirectories(install).isEmpty());
        QString error;
        // The second barrier: even a direct call with the link is refused, and the message names
        // the link.
        QVERIFY(!InstallEngine::removeDirectoryRecursive(m_home + QStringLiteral("/LMShot"), &error));
        QCOMPARE(error, QStringLiteral("Couldn't delete the folder: ") + m_home + QStringLiteral("/LMShot"));
        QCOMPARE(readFile(target + QStringLiteral("/holiday.png")), QByteArray("png"));
        // Removes the link and not its target, and frees the name in the shared home.
        QFile::remove(m_home + QStringLiteral("/LMShot"));
    }

    // The package of a kit: the program, a library, and the icon.
    QString makePayload(const QString& name)
    {
        // Has no "Uninstall" file: the uninstaller that the records list later on is made by the
        // install itself. Each caller gives a name, and calls with the same name write the same
        // folder again.
        const QString payload = path(name + QStringLiteral("/payload"));
        writeFile(payload + QStringLiteral("/LMScreen"), "#!/bin/sh\n");
        // The installed copy takes its permissions from here, and
        // `secondInstallIntoAnotherFolder()` checks that the program can be executed.
        QFile::setPermissions(payload + QStringLiteral("/LMScreen"),
                              QFile::permissions(payload + QStringLiteral("/LMScreen")) | QFileDevice::ExeOwner);
        writeFile(payload + QStringLiteral("/lib/data.txt"), "data");
        // The icon holds one size, so an install makes exactly one theme icon, in "48x48/apps".
        writeFile(payload + QStringLiteral("/app.ico"), icoOfSize(48));
        return payload;
    }

    // Leftovers of other tests out of the way: each language test starts from a user without entries.
    static void clearShortcutFolders()
    {
        // Removes whole folders, applications and desktop included. This is acceptable only
        // because `setUpHome()` has moved them into the temporary home.
        QDir(WinShellUtil::applicationsDirectory()).removeRecursively();
        QDir(WinShellUtil::desktopDirectory()).removeRecursively();
        QDir(QFileInfo(WinShellUtil::autoStartFilePath()).absolutePath()).removeRecursively();
        QDir(WinShellUtil::iconThemeDirectory()).removeRecursively();
    }

    // Every Desktop Entry a user's desktop would show: menus, desktop, autostart.
    static QStringList desktopEntries()
    {
        // Each part is sorted and the order of the parts is fixed, so two lists can be compared
        // directly as long as no entry has changed.
        return filesEndingIn(WinShellUtil::applicationsDirectory(), QStringLiteral(".desktop"))
               + filesEndingIn(WinShellUtil::desktopDirectory(), QStringLiteral(".desktop"))
               + filesEndingIn(QFileInfo(WinShellUtil::autoStartFilePath()).absolutePath(), QStringLiteral(".desktop"));
    }

    void shortcutsGoWhateverTheLanguageAtUninstall_data()
    {
        // File and folder names of the entries depend on the language of the install. An uninstall
        // in another language would look for other names, so it has to go by the record; each row
        // pairs two languages, the last one the same twice.
        QTest::addColumn<QString>("installLanguage");
        QTest::addColumn<QString>("uninstallLanguage");
        QTest::newRow("Chinese, then English") << "zh_CN" << "en";
        QTest::newRow("English, then German") << "en" << "de";
        QTest::newRow("German, then traditional Chinese") << "de" << "zh_TW";
        QTest::newRow("French, then Japanese") << "fr" << "ja";
        QTest::newRow("Korean, then French") << "ko" << "fr";
        QTest::newRow("the same language") << "en" << "en";
    }

    void shortcutsGoWhateverTheLanguageAtUninstall()
    {
        QFETCH(QString, installLanguage);
        QFETCH(QString, uninstallLanguage);
        clearShortcutFolders();
        const QStringList before = desktopEntries();
        // The entries alone would not show a menu folder left empty, so the folders are compared
        // as well.
        const QStringList foldersBefore = menuFolders();
        InstallEngine::setPayloadDirectoryOverride(makePayload(QStringLiteral("kit")));
        setSetupUiLanguageOverride(installLanguage);
        InstallOptions options;
        options.installDir = path(QStringLiteral("languages/") + installLanguage + uninstallLanguage);
        options.createStartMenuFolder = true;
        options.createDesktopShortcut = true;
        InstallResult result = InstallEngine::install(options);
        QVERIFY2(result.ok, qPrintable(result.errorMessage));
        const QString dir = result.installDir;
        // As the wizard switches auto-start on after the install.
        QVERIFY(WinShellUtil::setAutoStartEnabled(dir + QStringLiteral("/LMScreen"), true, nullptr));
        // Auto-start is switched on after the install has written its record. Without this call
        // the record would not know the file.
        QVERIFY(InstallEngine::recordShortcut(dir, WinShellUtil::autoStartFilePath()));

        QStringList added = desktopEntries();
        for (const QString& entry : before)
            added.removeAll(entry);
        // The program and its uninstaller in the menu, the program on the desktop, and the
        // autostart entry.
        QCOMPARE(added.size(), 4);
        const QString icon = WinShellUtil::iconThemeDirectory() + QStringLiteral("/48x48/apps/lmscreen.png");
        // A missing or broken icon gives a null image of size 0x0, so one check covers existence,
        // format and size.
        QCOMPARE(QImage(icon).size(), QSize(48, 48));
        QVERIFY(added.contains(WinShellUtil::autoStartFilePath()));
        for (const QString& entry : std::as_const(added)) {
            QString problem;
            const QMap<QString, QString> keys = DesktopEntryReader::read(entry, &problem);
            // The reader is strict, so an empty `problem` means that the escapes are valid and
            // that Type, Name and Exec are there.
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            // A real icon of the theme, and a place in the menus.
            QCOMPARE(keys.value(QStringLiteral("Icon")), WinShellUtil::iconThemeName());
            // The semicolon belongs to the check: each category in the list has to end with one.
            QVERIFY2(keys.value(QStringLiteral("Categories")).contains(QStringLiteral("Utility;")), qPrintable(entry));
        }

        // Switched between install and uninstall; from here on the translated names differ from
        // those on disk, except in the last row.
        setSetupUiLanguageOverride(uninstallLanguage);
        UninstallOptions removal;
        removal.installDir = dir;
        result = InstallEngine::uninstall(removal);
        QVERIFY2(result.ok, qPrintable(result.errorMessage));
        // Has to match the state before the install, so nothing of ours is left and nothing else
        // was taken.
        QCOMPARE(desktopEntries(), before);
        QVERIFY(!QFileInfo::exists(icon));
        // The theme folders the install made for its icon went with it.
        QVERIFY(!QFileInfo::exists(WinShellUtil::iconThemeDirectory()));
        QVERIFY(!QFileInfo::exists(dir));
        // The menu folder named in the install's language went with its entries.
        QCOMPARE(menuFolders(), foldersBefore);
    }

    static QStringList menuFolders()
    {
        // Folders directly below the applications folder. The menu folder is one of them, named in
        // the language of the install.
        return QDir(WinShellUtil::applicationsDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    void reinstallInAnotherLanguageReplacesTheEntries()
    {
        clearShortcutFolders();
        const QStringList before = desktopEntries();
        InstallEngine::setPayloadDirectoryOverride(makePayload(QStringLiteral("kit")));
        InstallOptions options;
        options.installDir = path(QStringLiteral("relanguage/LMScreen"));
        options.createStartMenuFolder = true;
        options.createDesktopShortcut = true;
        // The same options are used for both installs, so the second goes over the first in the
        // same folder and only the names of the entries change.
        setSetupUiLanguageOverride(QStringLiteral("zh_CN"));
        QVERIFY(InstallEngine::install(options).ok);
        setSetupUiLanguageOverride(QStringLiteral("en"));
        QVERIFY(InstallEngine::install(options).ok);
        QStringList added = desktopEntries();
        for (const QString& entry : before)
            added.removeAll(entry);
        added.sort();
        const QString menu = WinShellUtil::applicationsDirectory() + QStringLiteral("/LMScreen/");
        // Exactly the three English entries. If the second install did not clear away what the
        // first had recorded, the Chinese ones would show up here as extra files. Auto-start was
        // not switched on, so it is missing.
        QStringList expected{menu + QStringLiteral("LMScreen.desktop"), menu + QStringLiteral("Uninstall LMScreen.desktop"),
                             WinShellUtil::desktopDirectory() + QStringLiteral("/LMScreen.desktop")};
        expected.sort();
        QCOMPARE(added, expected);
        // The menu folder of the first install has to go too, not only the entries in it.
        QVERIFY(!QFileInfo::exists(WinShellUtil::applicationsDirectory() + QStringLiteral("/Lumaro截图")));
        UninstallOptions removal;
        removal.installDir = options.installDir;
        QVERIFY(InstallEngine::uninstall(removal).ok);
        QCOMPARE(desktopEntries(), before);
    }

    void recordedShortcutsThatAreNotOursStay()
    {
        const QString dir = fakeInstallation(QStringLiteral("foreign/LMScreen"));
        const QString applications = WinShellUtil::applicationsDirectory();
        // Another program's entry, a link to one of ours, and a file that is no entry at all.
        const QString other = applications + QStringLiteral("/editor.desktop");
        // A valid Desktop Entry whose command has nothing to do with the install folder, which is
        // what tells it from ours.
        QVERIFY(WinShellUtil::createShortcut(other, QStringLiteral("/usr/bin/editor"), QString(), QString(), QString(),
                                             QString(), nullptr));
        const QString linked = applications + QStringLiteral("/linked.desktop");
        // The link's target is one of our entries, so reading through the link would make it look
        // like ours.
        QVERIFY(QFile::link(applications + QStringLiteral("/LMScreen/LMScreen.desktop"), linked));
        const QString notes = path(QStringLiteral("foreign/notes.txt"));
        QVERIFY(writeFile(notes, "mine"));
        // Reading the record, adding to it and writing it back keeps its file entries; a new one
        // with nothing but shortcuts would no longer count as an installation.
        auto manifest = InstallManifest::read(dir);
        QVERIFY(manifest);
        for (const QString& shortcut : {other, linked, notes})
            manifest->addShortcut(shortcut);
        QVERIFY(manifest->write(dir));
        // Paths come back complete and in the order in which they were added, so the record really
        // names all three when the uninstall starts.
        QCOMPARE(InstallManifest::read(dir)->shortcuts(), (QStringList{other, linked, notes}));

        UninstallOptions options;
        options.installDir = dir;
        QVERIFY(InstallEngine::uninstall(options).ok);
        QVERIFY(QFileInfo(other).isFile());
        // Asks for the link itself. Its target is removed by the uninstall, so the link dangles
        // and a check that follows it would say that nothing is there.
        QVERIFY(QFileInfo(linked).isSymLink());
        QCOMPARE(readFile(notes), QByteArray("mine"));
        // Both lie in the shared applications folder and would turn up in the entry lists of later
        // tests.
        QFile::remove(other);
        QFile::remove(linked);
    }

    void manifestRefusesARelativeShortcut()
    {
        const QString dir = path(QStringLiteral("relative-shortcut/LMScreen"));
        QVERIFY(writeFile(dir + QStringLiteral("/LMScreen"), "program"));
        QVERIFY(recordInstallation(dir, {QStringLiteral("LMScreen")}, {QStringLiteral(".")}));
        // Added to a good record, so this line is the only reason for the refusal. A relative path
        // would depend on the working folder of whoever runs the uninstall.
        QVERIFY(writeManifestText(dir, readFile(dir + QStringLiteral("/install-manifest.txt"))
                                           + "shortcut\t../applications/x.desktop\n"));
        QString problem;
        // The record is refused as a whole, and `problem` says why.
        QVERIFY(!InstallManifest::read(dir, &problem));
        QVERIFY2(problem.contains(QStringLiteral("malformed")), qPrintable(problem));
    }

    void settingsStayUnlessUserDataIsDeleted_data()
    {
        QTest::addColumn<bool>("deleteUserData");
        QTest::newRow("user data kept") << false;
        QTest::newRow("user data deleted") << true;
    }

    void settingsStayUnlessUserDataIsDeleted()
    {
        QFETCH(bool, deleteUserData);
        const QString dir = fakeInstallation(QStringLiteral("settings-") + QString::number(deleteUserData)
                                             + QStringLiteral("/LMScreen"));
        // Overwrites the settings of `fakeInstallation()` with content that can be recognised
        // afterwards.
        QVERIFY(writeFile(dir + QStringLiteral("/config/screenshot.ini"), "[settings]\nlanguage=de\n"));
        QVERIFY(writeFile(dir + QStringLiteral("/config/appupdate.ini"), "[update]\n"));
        // Sits among the settings but is the engine's own marker of an upgrade, not something the
        // user set. It has to go in both rows.
        QVERIFY(writeFile(dir + QStringLiteral("/config/upgrade-completed.ini"), "[upgrade]\n"));
        UninstallOptions options;
        options.installDir = dir;
        options.deleteUserData = deleteUserData;
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY2(result.ok, qPrintable(result.errorMessage));
        if (deleteUserData) {
            QVERIFY(!QFileInfo::exists(dir));
            return;
        }
        // Of the three files in "config" the two settings files stay. The folder stays with them,
        // although the record allows its removal once empty.
        QCOMPARE(snapshot(dir),
                 (QStringList{"config", "config/appupdate.ini", "config/screenshot.ini"}));
        QCOMPARE(readFile(dir + QStringLiteral("/config/screenshot.ini")), QByteArray("[settings]\nlanguage=de\n"));
        // The result tells the user the same as the disk: a file that goes, such as the marker, is
        // not reported as kept.
        QCOMPARE(result.keptPaths, (QList<QString>{"config/appupdate.ini", "config/screenshot.ini"}));
    }

    void captureFoldersKeepTheUsersFiles()
    {
        const QString dir = fakeInstallation(QStringLiteral("captures/LMScreen"));
        const QString shots = path(QStringLiteral("captures/My Shots"));
        const QString recordings = m_home + QStringLiteral("/LMCapture");
        const QString outside = path(QStringLiteral("captures/outside.png"));
        QVERIFY(writeFile(outside, "outside"));
        // Only the first two are captures by name and place. The others are a user's file, a
        // renamed copy and a file with a capture's name in a subfolder. Each file holds its own
        // name as content, which makes a mix-up visible.
        for (const char* name : {"截图_20260101_120000.png", "截图_20260101_120000_2.jpg", "design.psd",
                                 "截图 copy.png", "notes/截图_20260101_120000.png"})
            QVERIFY(writeFile(shots + QLatin1Char('/') + QString::fromUtf8(name), name));
        // A link that looks like one of ours is not followed, nor removed.
        QVERIFY(QFile::link(outside, shots + QStringLiteral("/截图_20260101_130000.png")));
        // Both files here have capture names, with and without a number at the end, so nothing
        // will hold this folder back.
        QVERIFY(writeFile(recordings + QStringLiteral("/录屏_20260101_120000.webm")));
        QVERIFY(writeFile(recordings + QStringLiteral("/录屏_20260101_120000_1.gif")));
        {
            QSettings ini(dir + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
            // Makes "My Shots" the screenshot folder of this installation. The recordings need no
            // setting, since their folder is the one in the home.
            ini.setValue(QStringLiteral("export/defaultScreenshotDirectory"), shots);
        }
        UninstallOptions options;
        options.installDir = dir;
        options.deleteScreenshots = true;
        options.deleteRecordings = true;
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY2(result.ok, qPrintable(result.errorMessage));
        // The subfolder is not searched, so the capture in "notes" stays, and the folder itself
        // stays because it is not empty.
        QCOMPARE(snapshot(shots),
                 (QStringList{"design.psd", "notes", "notes/截图_20260101_120000.png", "截图 copy.png",
                              "截图_20260101_130000.png"}));
        QCOMPARE(readFile(shots + QStringLiteral("/design.psd")), QByteArray("design.psd"));
        QCOMPARE(readFile(outside), QByteArray("outside"));
        // Holding only what the program made, the folder went with it.
        QVERIFY(!QFileInfo::exists(recordings));
    }

    void ownCaptureFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("own");
        // A capture's name is the prefix, "_", eight digits, "_", six digits, perhaps "_" and a
        // number, then a suffix. A blank or other text in between makes it the user's file, and a
        // date of seven digits does not fit either.
        QTest::newRow("screenshot") << "截图_20260101_120000.png" << true;
        QTest::newRow("second in a second") << "截图_20260101_120000_12.png" << true;
        QTest::newRow("recording") << "录屏_20261231_235959.webm" << true;
        QTest::newRow("renamed by the user") << "截图_20260101_120000 final.png" << false;
        QTest::newRow("user's own") << "design.psd" << false;
        QTest::newRow("no suffix") << "截图_20260101_120000" << false;
        QTest::newRow("short date") << "截图_2026011_120000.png" << false;
    }

    void ownCaptureFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, own);
        QCOMPARE(InstallEngine::isOwnCaptureFileName(name), own);
    }

    void upgradeOverACopyWithoutARecordGoesInPlace()
    {
        const QString payload = makePayload(QStringLiteral("kit"));
        InstallEngine::setPayloadDirectoryOverride(payload);
        // The program copied there by hand, beside files of the user's: no record, no entry.
        const QString dir = path(QStringLiteral("unrecorded/LMScreen"));
        QVERIFY(writeFile(dir + QStringLiteral("/LMScreen"), "old program"));
        // The old copy gets the executable bit, so it is a program that could be run, not just a
        // file of the same name.
        QVERIFY(QFile::setPermissions(dir + QStringLiteral("/LMScreen"),
                                      QFile::permissions(dir + QStringLiteral("/LMScreen")) | QFileDevice::ExeOwner));
        QVERIFY(writeFile(dir + QStringLiteral("/notes.txt"), "mine"));
        // Lies in "lib", a folder the package also writes to, so keeping it shows that the upgrade
        // does not replace whole folders.
        QVERIFY(writeFile(dir + QStringLiteral("/lib/old.so"), "old library"));
        const int code = runSilentUpgrade({QStringLiteral("lmScreenSetup"), QStringLiteral("--upgrade"),
                                           QStringLiteral("--silent"), QStringLiteral("--dir"), dir});
        QCOMPARE(code, 0);
        // The upgrade has to recognise the old copy and go over it, not make a second "LMScreen"
        // folder inside.
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/LMScreen/LMScreen")));
        QCOMPARE(readFile(dir + QStringLiteral("/LMScreen")), readFile(payload + QStringLiteral("/LMScreen")));
        QCOMPARE(readFile(dir + QStringLiteral("/notes.txt")), QByteArray("mine"));
        QCOMPARE(readFile(dir + QStringLiteral("/lib/old.so")), QByteArray("old library"));
        // The copy had no entry before; the upgrade has made it a proper installation.
        QCOMPARE(InstallEngine::installedDirectoryFromRegistry(), dir);
        const auto manifest = InstallManifest::read(dir);
        QVERIFY(manifest);
        QStringList recorded;
        for (const InstallManifest::FileEntry& entry : manifest->files())
            recorded << entry.path;
        recorded.sort();
        // Only what the upgrade wrote. Had it recorded "notes.txt" or "lib/old.so" as well, the
        // uninstall below would delete the user's files. The sort puts capitals before small
        // letters.
        QCOMPARE(recorded, (QStringList{"LMScreen", "Uninstall", "app.ico", "lib/data.txt"}));

        // The uninstall takes what the upgrade put there, and nothing of the user's.
        UninstallOptions options;
        options.installDir = dir;
        QVERIFY(InstallEngine::uninstall(options).ok);
        QCOMPARE(snapshot(dir), (QStringList{"lib", "lib/old.so", "notes.txt"}));
    }
    // What names an installation to the user: each menu, desktop and autostart entry with its
    // contents, and the folder the uninstall entry holds.
    static QMap<QString, QByteArray> entriesAsFound()
    {
        // The contents are kept and not just the names, so an entry rewritten to name another
        // folder is noticed. The key for the registry cannot clash with the others, as those are
        // absolute paths.
        QMap<QString, QByteArray> found;
        for (const QString& entry : desktopEntries())
            found.insert(entry, readFile(entry));
        found.insert(QStringLiteral("uninstall entry"), InstallEngine::installedDirectoryFromRegistry().toUtf8());
        return found;
    }

    // The row's name as a folder name.
    static QString rowFolder()
    {
        // Each run of other characters becomes one "-": "silent install, the first folder deleted
        // by hand" gives "silent-install-the-first-folder-deleted-by-hand". Useful only in
        // data-driven tests, since it takes the name of the current row.
        return QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                                                                   QStringLiteral("-"));
    }

    static QStringList recordedFiles(const QString& dir)
    {
        QStringList recorded;
        // A missing or refused record gives an empty list, so a comparison fails with a readable
        // difference.
        if (const auto manifest = InstallManifest::read(dir)) {
            for (const InstallManifest::FileEntry& entry : manifest->files())
                recorded << entry.path;
        }
        recorded.sort();
        return recorded;
    }

    void settingsInThePackageAreNeverInstalled_data()
    {
        // `extraFiles` are put into the package, and `installed` names those of them that should
        // arrive. Only "config" at the top of the package is left out; the last row shows that a
        // folder of that name deeper down is ordinary content.
        QTest::addColumn<QStringList>("extraFiles");
        QTest::addColumn<QStringList>("installed");
        QTest::newRow("the update schedule of a run in the package")
            << QStringList{"config/appupdate.ini"} << QStringList{};
        QTest::newRow("settings and a folder below them")
            << QStringList{"config/screenshot.ini", "config/cache/state.bin"} << QStringList{};
        QTest::newRow("a folder of that name deeper down")
            << QStringList{"lib/config/defaults.ini"} << QStringList{"lib/config/defaults.ini"};
    }

    void settingsInThePackageAreNeverInstalled()
    {
        QFETCH(QStringList, extraFiles);
        QFETCH(QStringList, installed);
        // Package and install folder both lie below a folder named after the row, so files added
        // for one row are not in the package of the next.
        const QString name = QStringLiteral("package-settings/") + rowFolder();
        const QString payload = makePayload(name + QStringLiteral("/kit"));
        for (const QString& file : extraFiles)
            QVERIFY(writeFile(payload + QLatin1Char('/') + file, "language=de\n"));
        InstallEngine::setPayloadDirectoryOverride(payload);
        InstallOptions options;
        options.installDir = path(name + QStringLiteral("/LMScreen"));
        const InstallResult result = InstallEngine::install(options);
        QVERIFY2(result.ok, qPrintable(result.errorMessage));

        QStringList expected{"LMScreen", "Uninstall", "app.ico", "lib/data.txt"};
        expected += installed;
        expected.sort();
        QCOMPARE(recordedFiles(result.installDir), expected);
        for (const QString& file : extraFiles)
            QCOMPARE(QFileInfo::exists(result.installDir + QLatin1Char('/') + file), installed.contains(file));
        // Not even an empty folder may be made, as a later uninstall would meet a "config" that
        // nobody had asked for. In the last row "lib/config" is there, but not this one.
        QVERIFY(!QFileInfo::exists(result.installDir + QStringLiteral("/config")));
        // The size the wizard asks for is what goes in.
        qint64 copied = 0;
        const auto manifest = InstallManifest::read(result.installDir);
        QVERIFY(manifest);
        for (const InstallManifest::FileEntry& entry : manifest->files()) {
            // The uninstaller is recorded but is not a file of the package, so it does not count.
            // The rest has to add up to `payloadByteSize()`, which therefore must leave out the
            // package's settings too.
            if (entry.path != InstallEngine::uninstallerName())
                copied += entry.size;
        }
        QCOMPARE(InstallEngine::payloadByteSize(), copied);
    }

    void secondInstallIntoAnotherFolder_data()
    {
        // `how` chooses the way the second install is started. `firstStillThere` decides who owns
        // the menu, desktop, autostart and registry entries afterwards: the first installation
        // while its folder exists, else the second.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("firstStillThere");
        QTest::newRow("silent install") << "silent" << true;
        QTest::newRow("install asking for every entry") << "engine" << true;
        QTest::newRow("silent upgrade") << "upgrade" << true;
        QTest::newRow("silent install, the first folder deleted by hand") << "silent" << false;
    }

    void secondInstallIntoAnotherFolder()
    {
        QFETCH(QString, how);
        QFETCH(bool, firstStillThere);
        clearShortcutFolders();
        InstallEngine::setPayloadDirectoryOverride(makePayload(QStringLiteral("kit")));
        const QString tag = rowFolder();
        InstallOptions first;
        first.installDir = path(QStringLiteral("second/") + tag + QStringLiteral("/first"));
        first.createStartMenuFolder = true;
        first.createDesktopShortcut = true;
        const InstallResult installed = InstallEngine::install(first);
        QVERIFY2(installed.ok, qPrintable(installed.errorMessage));
        QVERIFY(WinShellUtil::setAutoStartEnabled(installed.installDir + QStringLiteral("/LMScreen"), true, nullptr));
        // Has to come before the folder is removed below, because the record lies in that folder.
        QVERIFY(InstallEngine::recordShortcut(installed.installDir, WinShellUtil::autoStartFilePath()));
        // Leaves the entries and the registry value behind, now naming a folder that no longer
        // exists.
        if (!firstStillThere)
            QVERIFY(QDir(installed.installDir).removeRecursively());
        // Taken just before the second install, and compared after it and again after its removal.
        const QMap<QString, QByteArray> firstEntries = entriesAsFound();

        const QString other = path(QStringLiteral("second/") + tag + QStringLiteral("/other"));
        if (how == QLatin1String("silent")) {
            QCOMPARE(SetupEntry::runSilentInstall({QStringLiteral("lmScreenSetup"), QStringLiteral("--silent"),
                                                   QStringLiteral("--dir=") + other}),
                     0);
        } else if (how == QLatin1String("upgrade")) {
            QCOMPARE(runSilentUpgrade({QStringLiteral("lmScreenSetup"), QStringLiteral("--upgrade"),
                                       QStringLiteral("--silent"), QStringLiteral("--dir"), other}),
                     0);
        } else {
            // Asks for the menu folder and the desktop shortcut just as the first did, so their
            // absence later is a decision of the engine and not of the options.
            InstallOptions second = first;
            second.installDir = other;
            const InstallResult result = InstallEngine::install(second);
            QVERIFY2(result.ok, qPrintable(result.errorMessage));
            // Tells the caller that the files went in but the entries it asked for were left with
            // the other installation.
            QCOMPARE(result.withoutEntries, firstStillThere);
        }
        // Files and record are complete in each case; giving up the entries does not make it a
        // lesser installation on disk.
        QCOMPARE(recordedFiles(other), (QStringList{"LMScreen", "Uninstall", "app.ico", "lib/data.txt"}));

        if (!firstStillThere) {
            // Entries of a folder that is gone name nobody: the new installation takes them.
            QCOMPARE(InstallEngine::installedDirectoryFromRegistry(), other);
            const QString menuEntry =
                WinShellUtil::applicationsDirectory() + QStringLiteral("/LMScreen/LMScreen.desktop");
            // The menu entry has the same name as before, so its content has to be read to see
            // that it now starts the program in the new folder.
            QVERIFY(readFile(menuEntry).contains(other.toUtf8()));
            // No folder is set: the uninstall finds it through the registry entry, which names the
            // new installation now.
            UninstallOptions options;
            QVERIFY(InstallEngine::uninstall(options).ok);
            QVERIFY(!QFileInfo::exists(menuEntry));
            return;
        }
        // The first installation keeps every entry, as it had them.
        QCOMPARE(entriesAsFound(), firstEntries);
        UninstallOptions second;
        // The folder has to be given, since the registry still names the first installation.
        second.installDir = other;
        const InstallResult removed = InstallEngine::uninstall(second);
        QVERIFY2(removed.ok, qPrintable(removed.errorMessage));
        QVERIFY(!QFileInfo::exists(other));
        // Removing the second may not take along entries of the same names that belong to the
        // first.
        QCOMPARE(entriesAsFound(), firstEntries);
        QVERIFY(QFileInfo(installed.installDir + QStringLiteral("/LMScreen")).isExecutable());

        // And its own uninstall, found through the entry, still takes them all.
        QVERIFY(InstallEngine::uninstall(UninstallOptions()).ok);
        // The first uninstall still knows its entries, the autostart file included, because
        // neither the second install nor its removal has changed the record or the registry entry.
        QVERIFY(desktopEntries().isEmpty());
        QVERIFY(InstallEngine::installedDirectoryFromRegistry().isEmpty());
    }

    void reinstallAfterAnUninstallThatKeptTheSettings_data()
    {
        // A name that ends in "/" is made as an empty folder, others as files. `inPlace` says
        // whether the second install goes back into the same folder.
        QTest::addColumn<QStringList>("leftovers");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("the settings") << QStringList{} << true;
        QTest::newRow("the settings and an empty recognition tree") << QStringList{"ocr/models/"} << true;
        QTest::newRow("the settings and a file of the user's") << QStringList{"notes.txt"} << false;
    }

    void reinstallAfterAnUninstallThatKeptTheSettings()
    {
        QFETCH(QStringList, leftovers);
        QFETCH(bool, inPlace);
        InstallEngine::setPayloadDirectoryOverride(makePayload(QStringLiteral("kit")));
        const QString dir = path(QStringLiteral("reinstall/") + rowFolder() + QStringLiteral("/LMScreen"));
        InstallOptions options;
        options.installDir = dir;
        options.createStartMenuFolder = true;
        QVERIFY(InstallEngine::install(options).ok);
        // Kept in a variable because the same bytes are compared after the second install.
        const QByteArray settings = "[settings]\nlanguage=de\n";
        QVERIFY(writeFile(dir + QStringLiteral("/config/screenshot.ini"), settings));
        QVERIFY(writeFile(dir + QStringLiteral("/config/appupdate.ini"), "[update]\n"));
        UninstallOptions keep;
        keep.installDir = dir;
        QVERIFY(InstallEngine::uninstall(keep).ok);
        // The starting point of all rows: the program is gone, and its settings have kept the
        // folder alive.
        QCOMPARE(snapshot(dir), (QStringList{"config", "config/appupdate.ini", "config/screenshot.ini"}));
        for (const QString& leftover : leftovers) {
            if (leftover.endsWith(QLatin1Char('/')))
                QVERIFY(QDir().mkpath(dir + QLatin1Char('/') + leftover));
            else
                QVERIFY(writeFile(dir + QLatin1Char('/') + leftover, "mine"));
        }

        const InstallResult again = InstallEngine::install(options);
        QVERIFY2(again.ok, qPrintable(again.errorMessage));
        // Settings and empty folders do not stand in the way. A file of the user's makes the
        // folder somebody else's, so the install goes into a subfolder "LMScreen", which is
        // possible because the program file of that name is gone.
        QCOMPARE(again.installDir, inPlace ? dir : dir + QStringLiteral("/LMScreen"));
        if (!inPlace)
            return;
        // A nested installation would start without the settings, as the program looks for them
        // beside itself.
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/LMScreen/LMScreen")));
        // The program finds its settings where it keeps them, beside itself.
        QCOMPARE(readFile(dir + QStringLiteral("/config/screenshot.ini")), settings);
        QCOMPARE(InstallEngine::installedDirectoryFromRegistry(), dir);

        // With the user data, nothing of either install is left.
        UninstallOptions all;
        all.installDir = dir;
        all.deleteUserData = true;
        const InstallResult removed = InstallEngine::uninstall(all);
        QVERIFY2(removed.ok, qPrintable(removed.errorMessage));
        // Nothing may be reported as kept, not even the empty "ocr/models" of the second row. The
        // folder has to go as well, though it was there before the second install.
        QCOMPARE(removed.keptPaths, QStringList());
        QVERIFY(!QFileInfo::exists(dir));
    }

    void uninstallOfACopyLeavesNoEmptyFolders()
    {
        const QString payload = makePayload(QStringLiteral("kit-with-models"));
        // Adds folders two levels deep, "ocr" and "ocr/models", each holding nothing else, so both
        // are left empty once the model is removed.
        QVERIFY(writeFile(payload + QStringLiteral("/ocr/models/det.onnx"), "model"));
        InstallEngine::setPayloadDirectoryOverride(payload);
        // The package unpacked by hand, then updated there: its folders were there before.
        const QString dir = path(QStringLiteral("copy-with-models/LMScreen"));
        // Made before the copy, so for the upgrade the folder and all that is in it were already
        // there.
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(InstallEngine::copyDirectoryRecursive(payload, dir, nullptr));
        QCOMPARE(runSilentUpgrade({QStringLiteral("lmScreenSetup"), QStringLiteral("--upgrade"),
                                   QStringLiteral("--silent"), QStringLiteral("--dir"), dir}),
                 0);
        UninstallOptions options;
        options.installDir = dir;
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY2(result.ok, qPrintable(result.errorMessage));
        // The folders were not created by the upgrade, but nothing is left in them. They have to
        // go without being reported as kept.
        QCOMPARE(result.keptPaths, QStringList());
        // Nothing may be left below the folder. A folder that is gone would give the same empty
        // list, so this does not say what happens to the folder itself.
        QCOMPARE(snapshot(dir), QStringList());
    }
};

// Starts the tests with a core application, so they run without a display; drawing into a QImage
// does not need one. The include after it brings in the code that Qt's moc makes for the Q_OBJECT
// class above, which is needed here because the class is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_InstallEngine)
#include "tst_InstallEngine.moc"
