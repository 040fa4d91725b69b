/*
 * Checks the desktop integration of the installer: shortcuts, the uninstall entry, autostart,
 * removal of old brand shortcuts and the failure log. Shortcuts are written as .desktop files and
 * parsed back with DesktopEntryReader, while registry values go to a FakeRegistryStore and are
 * read from it directly. The environment is redirected into one temporary folder before the first
 * case, and all cases share that folder. Only the registry is renewed for each case, so files stay
 * behind unless a case removes them, which matters most for the log.
 */
#include "DesktopEntryReader.h"
#include "SetupLanguage.h"
#include "SetupLogFile.h"
#include "WinShellUtil.h"

#include <platform/fake/FakeRegistryStore.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lmScreenSetup;

namespace {

using Hive = RegistryStore::Hive;

// Creates the missing parent folders and then an empty file; a file already there is truncated.
// The result of mkpath need not be checked, because opening fails when the folder is missing.
bool touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// A file that cannot be opened gives a null string, so a comparison with expected text fails
// instead of needing a check of its own.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class tst_WinShellUtil : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // RegistryStore keeps a pointer to this member. Renewing it by assignment leaves its address
    // unchanged.
    FakeRegistryStore m_registry;

    // Reads one value of the current user's uninstall entry. A missing value comes back as an
    // invalid QVariant, which the cases use to tell "not written" from zero or empty.
    QVariant entryValue(const char* name) const
    {
        return m_registry.value(Hive::CurrentUser, WinShellUtil::uninstallRegistryKey(), QLatin1String(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString home = m_root.filePath(QStringLiteral("home"));
        // HOME is redirected as well as the XDG folders, because Qt's test mode places its
        // standard paths beneath the home folder.
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
        qputenv("XDG_DESKTOP_DIR", (home + QStringLiteral("/Desktop")).toUtf8());
        // m_root already exists at this point, so QDir::tempPath() becomes a folder inside it,
        // next to home. This lets a later case tell the cache folder from the temporary one
        // although both lie under m_root.
        qputenv("TMPDIR", m_root.filePath(QStringLiteral("tmp")).toUtf8());
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("tmp"))));
        QStandardPaths::setTestModeEnabled(true);
        // A failure in initTestCase skips all the cases. These checks therefore stop the run
        // before anything is written to, or deleted from, the real user's folders.
        QVERIFY(WinShellUtil::applicationsDirectory().startsWith(home));
        QCOMPARE(WinShellUtil::desktopDirectory(), home + QStringLiteral("/Desktop"));
        QVERIFY(WinShellUtil::failureLogPath().startsWith(m_root.path()));
    }

    void init()
    {
        // Assigning a new store drops the values of the previous case and also the readOnly flag
        // that several cases set and leave on.
        m_registry = FakeRegistryStore();
        RegistryStore::setCurrent(&m_registry);
    }

    void cleanup()
    {
        RegistryStore::setCurrent(nullptr);
    }

    // The folder becomes part of the target path, so its characters must survive the quoting of
    // the Exec key. The arguments go in as one command line string and are expected back as a
    // list.
    void shortcutReadsBackAsWritten_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QStringList>("expectedArguments");
        QTest::addColumn<QString>("icon");
        QTest::newRow("plain") << "plain/LMScreen" << "" << QStringList{} << "app.ico";
        QTest::newRow("blanks") << "Program Files/LMScreen" << "--uninstall" << QStringList{"--uninstall"} << "";
        // The folder is a"b$c`d once the C++ escapes are resolved. Quote, dollar and backtick each
        // need a backslash inside a quoted Exec argument.
        QTest::newRow("quote, dollar, backtick") << "a\"b$c`d" << "--uninstall" << QStringList{"--uninstall"}
                                                 << "app.ico";
        // The folder is 50%\x %f. A percent sign starts a field code in Exec, and %f stands for a
        // file to open, so each one must be written doubled to come back as plain text.
        QTest::newRow("backslash and percent") << "50%\\x %f" << "" << QStringList{} << "";
        // The quotes only group: --dir "/a b" must come back as the two arguments --dir and /a b.
        QTest::newRow("quoted argument with blank") << "LM" << "--dir \"/a b\"" << QStringList{"--dir", "/a b"} << "";
    }

    void shortcutReadsBackAsWritten()
    {
        QFETCH(QString, folder);
        QFETCH(QString, arguments);
        QFETCH(QStringList, expectedArguments);
        QFETCH(QString, icon);
        const QString dir = m_root.filePath(QStringLiteral("inst/") + folder);
        const QString target = dir + QStringLiteral("/LMScreen");
        const QString iconPath = icon.isEmpty() ? QString() : dir + QLatin1Char('/') + icon;
        // All rows write to the same link, so each row after the first also replaces the shortcut
        // of the row before.
        const QString link = m_root.filePath(QStringLiteral("links/Uninstall LMScreen.desktop"));
        QString error;
        QVERIFY(WinShellUtil::createShortcut(link, target, arguments, dir, QStringLiteral("Uninstall LMScreen"),
                                             iconPath, &error));
        QVERIFY(error.isEmpty());

        QString problem;
        const QMap<QString, QString> keys = DesktopEntryReader::read(link, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Uninstall LMScreen"));
        QCOMPARE(keys.value(QStringLiteral("Comment")), QStringLiteral("Uninstall LMScreen"));
        QCOMPARE(keys.value(QStringLiteral("Path")), dir);
        // Without an icon path the shortcut falls back to the target itself as its icon.
        QCOMPARE(keys.value(QStringLiteral("Icon")), icon.isEmpty() ? target : iconPath);
        const QStringList exec = DesktopEntryReader::execArguments(keys.value(QStringLiteral("Exec")), &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The first Exec element must be the whole target path, even with blanks in it, followed
        // by the separate arguments.
        QCOMPARE(exec, QStringList{target} + expectedArguments);
        // Some desktops start a launcher only if the file is executable.
        QVERIFY(QFileInfo(link).permissions() & QFileDevice::ExeOwner);
    }

    void existingShortcutIsReplaced()
    {
        const QString link = m_root.filePath(QStringLiteral("links/LMScreen.desktop"));
        // The old file is empty, so the Exec value read below can only come from the new shortcut.
        QVERIFY(touch(link));
        QVERIFY(WinShellUtil::createShortcut(link, QStringLiteral("/opt/new/LMScreen"), QString(), QString(),
                                             QString(), QString(), nullptr));
        QString problem;
        const auto keys = DesktopEntryReader::read(link, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(DesktopEntryReader::execArguments(keys.value(QStringLiteral("Exec")), &problem),
                 QStringList{QStringLiteral("/opt/new/LMScreen")});
    }

    void shortcutInAFolderThatCannotExistFails()
    {
        // A regular file stands where a folder is needed, so the folder for the link cannot be
        // created, whatever the user's rights.
        const QString blocker = m_root.filePath(QStringLiteral("blocker"));
        QVERIFY(touch(blocker));
        const QString link = blocker + QStringLiteral("/sub/LMScreen.desktop");
        QString error;
        QVERIFY(!WinShellUtil::createShortcut(link, QStringLiteral("/opt/LMScreen"), QString(), QString(), QString(),
                                              QString(), &error));
        QCOMPARE(error, QStringLiteral("Couldn't create the shortcut: ") + link);
    }

    void uninstallEntryHoldsItsTenValues()
    {
        const QString dir = QStringLiteral("/opt/LM Screen");
        // The caller quotes the program path because of its blank; the command must be stored
        // exactly as passed.
        const QString command = QStringLiteral("\"/opt/LM Screen/Uninstall\" --uninstall");
        QVERIFY(WinShellUtil::writeUninstallRegistry(dir, QStringLiteral("1.0.5"), command, 5000, nullptr));
        QCOMPARE(entryValue("DisplayName").toString(), productDisplayName());
        QCOMPARE(entryValue("DisplayVersion").toString(), QStringLiteral("1.0.5"));
        QVERIFY(!entryValue("Publisher").toString().isEmpty());
        QCOMPARE(entryValue("InstallLocation").toString(), dir);
        QCOMPARE(entryValue("UninstallString").toString(), command);
        QCOMPARE(entryValue("DisplayIcon").toString(), QStringLiteral("/opt/LM Screen/LMScreen,0"));
        QCOMPARE(entryValue("InstallDate").toString(), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        // 5000 bytes are 4.88 KiB, rounded up to 5.
        QCOMPARE(entryValue("EstimatedSize").toLongLong(), 5);
        QCOMPARE(entryValue("NoModify").toInt(), 1);
        QCOMPARE(entryValue("NoRepair").toInt(), 1);
    }

    void estimatedSizeInKibRoundedUp_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QVariant>("kib");
        // The invalid QVariant stands for an entry without EstimatedSize: an unknown size is left
        // out instead of being shown as 0.
        QTest::newRow("0 bytes: no value") << qint64(0) << QVariant();
        QTest::newRow("1 byte") << qint64(1) << QVariant(qint64(1));
        QTest::newRow("1024 bytes") << qint64(1024) << QVariant(qint64(1));
        QTest::newRow("1025 bytes") << qint64(1025) << QVariant(qint64(2));
        // The size rounds up to 4294967296 KiB, one more than 32 bits can hold, so it must stop at
        // 4294967295 and not wrap round to 0.
        QTest::newRow("beyond 32 bits") << qint64(4294967295LL) * 1024 + 1 << QVariant(qint64(4294967295LL));
    }

    void estimatedSizeInKibRoundedUp()
    {
        QFETCH(qint64, bytes);
        QFETCH(QVariant, kib);
        QVERIFY(WinShellUtil::writeCurrentUserUninstallKey(QStringLiteral("/opt/x"), QStringLiteral("1.0.5"),
                                                           QStringLiteral("x"), bytes, nullptr));
        const QVariant written = entryValue("EstimatedSize");
        // Validity is compared first, since an invalid value also converts to 0 and a missing size
        // would look like a written zero.
        QCOMPARE(written.isValid(), kib.isValid());
        if (kib.isValid())
            QCOMPARE(written.toLongLong(), kib.toLongLong());
        QCOMPARE(entryValue("NoModify").toInt(), 1);
        QCOMPARE(entryValue("NoRepair").toInt(), 1);
    }

    void writingAgainLeavesOnlyTheNewValues()
    {
        // Stands for a value left by an earlier installation. It can only vanish if the old key is
        // deleted before the new values are written.
        QVERIFY(m_registry.setValue(Hive::CurrentUser, WinShellUtil::uninstallRegistryKey(), QStringLiteral("Stale"),
                                    QStringLiteral("old")));
        QVERIFY(WinShellUtil::writeCurrentUserUninstallKey(QStringLiteral("/opt/x"), QStringLiteral("2.0"),
                                                           QStringLiteral("x"), 0, nullptr));
        QVERIFY(!entryValue("Stale").isValid());
        QCOMPARE(entryValue("DisplayVersion").toString(), QStringLiteral("2.0"));
    }

    void failedWriteNamesItsCauseAndIsLogged()
    {
        // The log is appended to and outlives a case, so it is removed to make this failure its
        // first line.
        QFile::remove(WinShellUtil::failureLogPath());
        m_registry.readOnly = true;
        QString error;
        QVERIFY(!WinShellUtil::writeCurrentUserUninstallKey(QStringLiteral("/opt/x"), QStringLiteral("1.0.5"),
                                                            QStringLiteral("x"), 0, &error));
        // The caller gets a general sentence followed by the step that failed. Deleting the old
        // key is the first step, so a read-only store already fails there. The log below receives
        // only the step, without the general sentence.
        QVERIFY2(error.startsWith(QStringLiteral("Couldn't write the uninstall registry key. delete current uninstall key ")),
                 qPrintable(error));
        const QString log = readAll(WinShellUtil::failureLogPath());
        QVERIFY2(log.startsWith(QStringLiteral("delete current uninstall key ")) && log.endsWith(QLatin1Char('\n')),
                 qPrintable(log));
    }

    // The entry is put into both hives, because an installation may have been registered for the
    // user or for the whole machine; one call has to clear both.
    void removalTakesBothHives()
    {
        const QString key = WinShellUtil::uninstallRegistryKey();
        QVERIFY(m_registry.setValue(Hive::CurrentUser, key, QStringLiteral("InstallLocation"), QStringLiteral("/a")));
        QVERIFY(m_registry.setValue(Hive::LocalMachine, key, QStringLiteral("InstallLocation"), QStringLiteral("/b")));
        QString error;
        QVERIFY(WinShellUtil::removeUninstallRegistry(&error));
        QVERIFY(error.isEmpty());
        QVERIFY(!m_registry.value(Hive::CurrentUser, key, QStringLiteral("InstallLocation")).isValid());
        QVERIFY(!m_registry.value(Hive::LocalMachine, key, QStringLiteral("InstallLocation")).isValid());
        // Nothing left to remove is no failure.
        QVERIFY(WinShellUtil::removeUninstallRegistry(&error));
    }

    void removalThatFailsSaysSo()
    {
        // The store holds no key here, yet removal must still fail: a store that refuses changes
        // is not the same as having nothing to remove.
        m_registry.readOnly = true;
        QString error;
        QVERIFY(!WinShellUtil::removeUninstallRegistry(&error));
        QCOMPARE(error, QStringLiteral("Couldn't delete the uninstall registry key."));
    }

    // Autostart is kept in two places, a value under the Run key and a .desktop file, and
    // switching it on or off must change both.
    void autoStartValueAndAutostartFile()
    {
        const QString exe = QStringLiteral("/opt/LM Screen/LMScreen");
        QVERIFY(WinShellUtil::setAutoStartEnabled(exe, true, nullptr));
        // The key is spelled out here to pin its exact path; the check after switching off uses
        // runRegistryKey(). The stored path is quoted because it contains a blank.
        QCOMPARE(m_registry.value(Hive::CurrentUser, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                                  QStringLiteral("LMKTOpalyn"))
                     .toString(),
                 QStringLiteral("\"/opt/LM Screen/LMScreen\""));
        const QString file = WinShellUtil::autoStartFilePath();
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("LMKTOpalyn.desktop"));
        QString problem;
        const auto keys = DesktopEntryReader::read(file, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(DesktopEntryReader::execArguments(keys.value(QStringLiteral("Exec")), &problem), QStringList{exe});

        QVERIFY(WinShellUtil::setAutoStartEnabled(exe, false, nullptr));
        QVERIFY(!m_registry.value(Hive::CurrentUser, WinShellUtil::runRegistryKey(), QStringLiteral("LMKTOpalyn"))
                     .isValid());
        QVERIFY(!QFileInfo::exists(file));
        // Switching off what is off is no failure.
        QVERIFY(WinShellUtil::setAutoStartEnabled(exe, false, nullptr));
    }

    void autoStartThatCannotBeStoredFails()
    {
        m_registry.readOnly = true;
        QString error;
        QVERIFY(!WinShellUtil::setAutoStartEnabled(QStringLiteral("/opt/LMScreen"), true, &error));
        QCOMPARE(error, QStringLiteral("Couldn't update the startup setting."));
    }

    void legacyBrandShortcutsGo()
    {
        const QDir programs(WinShellUtil::applicationsDirectory());
        const QDir desktop(WinShellUtil::desktopDirectory());
        // The old brand comes in two spellings, with and without a blank. Its folders in the
        // applications directory go together with their contents, while on the desktop only the
        // matching file goes.
        QVERIFY(touch(programs.filePath(QStringLiteral("Opalyn Recorder/Opalyn Recorder.desktop"))));
        QVERIFY(touch(programs.filePath(QStringLiteral("OpalynRecorder/x.desktop"))));
        QVERIFY(touch(desktop.filePath(QStringLiteral("OpalynRecorder.desktop"))));
        QVERIFY(touch(desktop.filePath(QStringLiteral("Other.desktop"))));
        WinShellUtil::removeLegacyBrandShortcuts();
        QVERIFY(!QFileInfo::exists(programs.filePath(QStringLiteral("Opalyn Recorder"))));
        QVERIFY(!QFileInfo::exists(programs.filePath(QStringLiteral("OpalynRecorder"))));
        QVERIFY(!QFileInfo::exists(desktop.filePath(QStringLiteral("OpalynRecorder.desktop"))));
        QVERIFY(QFileInfo::exists(desktop.filePath(QStringLiteral("Other.desktop"))));
    }

    void legacyBrandRemovalNeverFollowsALink()
    {
        // The old brand's names as links to the user's own folder and file.
        const QString mine = m_root.filePath(QStringLiteral("my-recordings"));
        // A recursive removal that went through the folder link would delete this file, and so
        // would one that followed the desktop link.
        QVERIFY(touch(mine + QStringLiteral("/holiday.webm")));
        const QDir programs(WinShellUtil::applicationsDirectory());
        const QDir desktop(WinShellUtil::desktopDirectory());
        // QFile::link does not create parent folders, and this case may be run on its own.
        QVERIFY(QDir().mkpath(programs.absolutePath()));
        QVERIFY(QDir().mkpath(desktop.absolutePath()));
        QVERIFY(QFile::link(mine, programs.filePath(QStringLiteral("Opalyn Recorder"))));
        QVERIFY(QFile::link(mine + QStringLiteral("/holiday.webm"), desktop.filePath(QStringLiteral("OpalynRecorder.desktop"))));
        WinShellUtil::removeLegacyBrandShortcuts();
        QVERIFY(QFileInfo::exists(mine + QStringLiteral("/holiday.webm")));
        // Whether the call above removes the links themselves is not checked. Deleting them here
        // acts on the link and not its target, and does no harm if they are already gone.
        QFile::remove(programs.filePath(QStringLiteral("Opalyn Recorder")));
        QFile::remove(desktop.filePath(QStringLiteral("OpalynRecorder.desktop")));
    }

    void shortcutCarriesItsCategories()
    {
        const QString link = m_root.filePath(QStringLiteral("links/Categorised.desktop"));
        // This form of createShortcut takes the categories before the error pointer. The icon is a
        // theme name and not a path, and must be written unchanged.
        QVERIFY(WinShellUtil::createShortcut(link, QStringLiteral("/opt/LMScreen/LMScreen"), QString(), QString(),
                                             QString(), QStringLiteral("lmscreen"), QStringLiteral("Graphics;Utility;"),
                                             nullptr));
        QString problem;
        const auto keys = DesktopEntryReader::read(link, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(keys.value(QStringLiteral("Categories")), QStringLiteral("Graphics;Utility;"));
        QCOMPARE(keys.value(QStringLiteral("Icon")), QStringLiteral("lmscreen"));
    }

    void failureLogLivesInTheUsersCacheFolder()
    {
        QCOMPARE(WinShellUtil::failureLogPath(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                     + QStringLiteral("/LMScreen/lmScreen-setup.log"));
        // tempPath() is the tmp folder set through TMPDIR, so this would catch a log placed in the
        // temporary folder, which other users commonly share.
        QVERIFY(!WinShellUtil::failureLogPath().startsWith(QDir::tempPath()));
    }

    void failureLogIsNeverWrittenThroughALink()
    {
        const QString log = WinShellUtil::failureLogPath();
        const QString target = m_root.filePath(QStringLiteral("elsewhere.txt"));
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("untouched");
        }
        // QFile::link fails if the name is taken, so a log left by an earlier case has to go
        // first.
        QFile::remove(log);
        QVERIFY(QDir().mkpath(QFileInfo(log).absolutePath()));
        QVERIFY(QFile::link(target, log));
        m_registry.readOnly = true;
        // The failed registry write tries to log its cause through the link; append is then tried
        // directly and must report that it wrote nothing.
        QVERIFY(!WinShellUtil::writeCurrentUserUninstallKey(QStringLiteral("/opt/x"), QStringLiteral("1.0.5"),
                                                            QStringLiteral("x"), 0, nullptr));
        QVERIFY(!SetupLogFile::append(QStringLiteral("one more")));
        QCOMPARE(readAll(target), QStringLiteral("untouched"));
        // The link must still be there: the log neither follows it nor replaces it with a file of
        // its own.
        QVERIFY(QFileInfo(log).isSymLink());
        QFile::remove(log);
    }

    void failureLogStaysWithinItsLimit()
    {
        const QString log = WinShellUtil::failureLogPath();
        QFile::remove(log);
        {
            QVERIFY(QDir().mkpath(QFileInfo(log).absolutePath()));
            QFile file(log);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int i = 0; file.size() < SetupLogFile::sizeLimit() - 40; ++i)
                file.write(QStringLiteral("old line %1\n").arg(i).toUtf8());
        }
        for (int i = 0; i < 100; ++i)
            QVERIFY(SetupLogFile::append(QStringLiteral("new line %1").arg(i)));
        // The text alone is as long as the whole limit, so with its line break it is one byte too
        // long and must be shortened.
        QVERIFY(SetupLogFile::append(QString(int(SetupLogFile::sizeLimit()), QLatin1Char('x'))));
        // Appending after the overlong line shows that a full log still accepts entries and that
        // the newest one is kept.
        QVERIFY(SetupLogFile::append(QStringLiteral("last line")));

        QVERIFY(QFileInfo(log).size() <= SetupLogFile::sizeLimit());
        const QString text = readAll(log);
        QVERIFY(text.endsWith(QStringLiteral("last line\n")));
        // Whole lines only: the older part goes line by line, an overlong line is cut to fit.
        const QRegularExpression line(QStringLiteral("^(old line \\d+|new line \\d+|x+|last line)$"));
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& entry : lines)
            QVERIFY2(line.match(entry).hasMatch(), qPrintable(entry.left(40)));
        QFile::remove(log);
    }
};

// These cases only use files, the environment and the fake registry, so a QCoreApplication without
// a display is enough.
QTEST_GUILESS_MAIN(tst_WinShellUtil)
#include "tst_WinShellUtil.moc"
