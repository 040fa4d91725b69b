/*
 * Checks that switching auto-start on and off keeps a Run value in a registry store and a desktop
 * entry in the autostart folder in step, and that the entry starts exactly the given program.
 * Entries are read back with GLib and their Exec line is also run through a real shell, so the
 * quoting is judged by independent parsers and not by the code that wrote it. Before each test
 * init() sets up an empty temporary folder, a clean fake store and matching XDG variables.
 * makeRegistration() then joins the store and the folders into the object under test.
 */
#include "fake/FakeRegistryStore.h"
#include "linux/IniRegistryStore.h"
#include "linux/XdgAutoStartRegistration.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <glib.h>

namespace {

using Hive = RegistryStore::Hive;

// The desktop file as GLib reads it, which is how GNOME's session and most others read it.
struct ParsedEntry
{
    // Stays false when GLib cannot load the file; the other fields then keep their defaults, so
    // check this one first.
    bool loaded = false;
    QString type;
    QString name;
    QString exec;
    QString icon;
    QString categories;
    QStringList argv; // Exec after "%%" expansion and shell-style unquoting
    // GLib gives false for a missing key too, so true proves that the key was written out.
    bool autostartEnabled = false;
};

// Takes ownership of value and frees it after copying. GLib returns null for a missing key, which
// becomes a null string here; g_free() accepts null.
QString takeString(gchar* value)
{
    const QString text = value ? QString::fromUtf8(value) : QString();
    g_free(value);
    return text;
}

// Reports no errors: a file that fails to load leaves loaded false, a missing key leaves its
// string empty. GLib has already undone the key file's own escapes in exec, so only the Exec
// quoting and the doubled percent signs are left for argv.
ParsedEntry parseWithGLib(const QString& path)
{
    ParsedEntry parsed;
    GKeyFile* file = g_key_file_new();
    if (g_key_file_load_from_file(file, QFile::encodeName(path).constData(), G_KEY_FILE_NONE, nullptr)) {
        parsed.loaded = true;
        parsed.type = takeString(g_key_file_get_string(file, "Desktop Entry", "Type", nullptr));
        parsed.name = takeString(g_key_file_get_string(file, "Desktop Entry", "Name", nullptr));
        parsed.exec = takeString(g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr));
        parsed.icon = takeString(g_key_file_get_string(file, "Desktop Entry", "Icon", nullptr));
        parsed.categories = takeString(g_key_file_get_string(file, "Desktop Entry", "Categories", nullptr));
        parsed.autostartEnabled = g_key_file_get_boolean(file, "Desktop Entry", "X-GNOME-Autostart-enabled", nullptr);
        // Field codes are expanded before the line is split, as GLib's launcher does.
        const QByteArray expanded = QString(parsed.exec).replace("%%", "%").toUtf8();
        // Filled only when the split succeeds. An unbalanced quote or an empty Exec leaves it
        // null, so there is nothing to free and parsed.argv stays empty.
        gchar** argv = nullptr;
        if (g_shell_parse_argv(expanded.constData(), nullptr, &argv, nullptr)) {
            for (gchar** arg = argv; *arg; ++arg)
                parsed.argv << QString::fromUtf8(*arg);
            g_strfreev(argv);
        }
    }
    g_key_file_free(file);
    return parsed;
}

// A launcher that hands Exec to a POSIX shell sees the same quoting rules; a "$(...)" or
// backtick that escaped its quoting would run here and change the output.
QString throughShell(const QString& exec, const QString& workingDir)
{
    QProcess shell;
    // A command that slipped out of its quoting would leave its files in the test's temporary
    // folder.
    shell.setWorkingDirectory(workingDir);
    // printf adds no newline and reuses '%s' for each further argument without a separator, so an
    // Exec that splits into "a" and "b" prints "ab" and no longer equals a path containing "a b".
    shell.start("/bin/sh", {"-c", "printf '%s' " + QString(exec).replace("%%", "%")});
    // -1 waits without a time limit. The marker text cannot equal an absolute program path, so the
    // caller's comparison fails visibly.
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
        return QStringLiteral("<shell failed>");
    return QString::fromUtf8(shell.readAllStandardOutput());
}

// Gives an empty string when the value is absent, because an invalid QVariant converts to one.
QString runValue(const RegistryStore& store)
{
    return store.value(Hive::CurrentUser, AutoStartRegistration::runKey(), AutoStartRegistration::valueName())
        .toString();
}

// Creates the parent folders first, since a test starts without an autostart folder. QVERIFY
// leaves only this helper, so the calling test runs on after a failure recorded here.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data, and calls init() before
// every row, so rows do not see each other's files or values.
class tst_XdgAutoStartRegistration : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // init() assigns to this object instead of replacing it, so its address stays valid for the
    // registrations that are given it.
    FakeRegistryStore m_store;

    // Must agree with the XDG_CONFIG_HOME set in init(): the default-constructed registration is
    // expected to arrive at the same folder.
    QString userDir() const { return m_home->filePath("config/autostart"); }
    QString systemDir() const { return m_home->filePath("xdg/autostart"); }

    // Without a store the shared fake is used; a store passed in stays the caller's and has to
    // outlive the registration.
    std::unique_ptr<XdgAutoStartRegistration> makeRegistration(RegistryStore* store = nullptr)
    {
        return std::make_unique<XdgAutoStartRegistration>(store ? store : &m_store, userDir(),
                                                          QStringList{systemDir()});
    }

private slots:
    // Moves Qt's standard locations to test folders, which matters once a test unsets
    // XDG_CONFIG_HOME.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // Assigning the new folder destroys the previous one, which deletes it with everything in
        // it.
        m_home = std::make_unique<QTemporaryDir>();
        // Also clears the readOnly flag that failedWriteLeavesAutoStartOff() may have set.
        m_store = FakeRegistryStore();
        // Set anew for each test because defaultsFollowTheEnvironment() changes and unsets these
        // variables.
        qputenv("XDG_CONFIG_HOME", m_home->filePath("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_home->filePath("xdg").toUtf8());
    }

    // Each name is placed below opt/ in the temporary folder and strains one layer of quoting. No
    // file is created there, so enable() has to work from the path text alone.
    void enableWritesValueAndRunnableEntry_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << "LMScreen";
        QTest::newRow("blanks") << "LM Screen  Pro/LMScreen";
        QTest::newRow("double quotes") << "say \"hi\"/LMScreen";
        QTest::newRow("single quote") << "it's/LMScreen";
        // Unquoted, the shell would create the file "pwned" and put the output of id into the
        // path.
        QTest::newRow("command substitution") << "a$(touch pwned)b/`id`";
        QTest::newRow("variable") << "$HOME/LMScreen";
        // After C++ unescaping this is back\slash\\/LM\nScreen, with a backslash and the letter n.
        // Written raw into a key file, that \n would be read back as a line break.
        QTest::newRow("backslashes") << "back\\slash\\\\/LM\\nScreen";
        // Each percent sign must be doubled in Exec: "100%/LMScreen %f %%U" has to be stored with
        // "100%%/LMScreen %%f %%%%U" to come back unchanged.
        QTest::newRow("percent field codes") << "100%/LMScreen %f %%U";
        QTest::newRow("shell operators") << "a;b|c&d>e<f/LMScreen";
        QTest::newRow("leading blank and equals") << " key=value/LMScreen";
        QTest::newRow("chinese") << "截图 工具/LMScreen";
    }

    void enableWritesValueAndRunnableEntry()
    {
        QFETCH(QString, fileName);
        const QString program = m_home->filePath("opt/" + fileName);
        auto registration = makeRegistration();

        QVERIFY(registration->enable(program));

        // The Run value is the path between plain double quotes with nothing inside escaped, even
        // for the row whose path contains quotes itself. Exec needs its own, stricter quoting.
        QCOMPARE(runValue(m_store), "\"" + program + "\"");
        QCOMPARE(registration->storedCommandLine(), "\"" + program + "\"");
        // The file name is spelled out, so renaming the entry fails here; entries already in
        // users' folders would no longer be found under a new name.
        const QString desktopFile = userDir() + "/LMKTOpalyn.desktop";
        QCOMPARE(registration->desktopFilePath(), desktopFile);
        const ParsedEntry entry = parseWithGLib(desktopFile);
        QVERIFY(entry.loaded);
        QCOMPARE(entry.type, QString("Application"));
        // The base name can hold a backslash too, as in LM\nScreen, so Name needs the key file's
        // escaping as much as Exec does.
        QCOMPARE(entry.name, QFileInfo(program).completeBaseName());
        // The same theme icon and menu place as the installer's menu entries.
        QCOMPARE(entry.icon, QStringLiteral("lmscreen"));
        QCOMPARE(entry.categories, QStringLiteral("Graphics;Utility;"));
        QVERIFY(entry.autostartEnabled);
        // One argument, exactly the program: nothing in the path can add another or run a command.
        QCOMPARE(entry.argv, QStringList{program});
        QCOMPARE(throughShell(entry.exec, m_home->path()), program);
        // Closes the circle: the class's own reader has to undo everything its writer did to the
        // path.
        QCOMPARE(registration->sessionStartProgram(), program);
    }

    // The installer reads the value back from the INI-backed store in another process.
    void valueSurvivesTheIniStore_data() { enableWritesValueAndRunnableEntry_data(); }

    // The reader is opened while the writer still exists, so enable() must have brought the value
    // to the file by the time it returns and not leave that to the writer's destructor.
    void valueSurvivesTheIniStore()
    {
        QFETCH(QString, fileName);
        const QString program = m_home->filePath("opt/" + fileName);
        const QString iniFile = m_home->filePath("config/opalyn/registry.ini");
        IniRegistryStore writer(iniFile, QString());
        QVERIFY(makeRegistration(&writer)->enable(program));

        IniRegistryStore reader(iniFile, QString());
        QCOMPARE(runValue(reader), "\"" + program + "\"");
        QVERIFY(makeRegistration(&reader)->disable());
        // A third store on the same file shows that the removal reached the disk and not just the
        // reader's memory.
        QVERIFY(!IniRegistryStore(iniFile, QString())
                     .value(Hive::CurrentUser, AutoStartRegistration::runKey(), AutoStartRegistration::valueName())
                     .isValid());
    }

    void disableRemovesValueAndEntry()
    {
        auto registration = makeRegistration();
        QVERIFY(registration->enable(m_home->filePath("opt/LMScreen")));
        QVERIFY(m_store.setValue(Hive::CurrentUser, AutoStartRegistration::runKey(), "Other", "\"/usr/bin/other\""));

        QVERIFY(registration->disable());

        QVERIFY(!m_store.value(Hive::CurrentUser, AutoStartRegistration::runKey(), "LMKTOpalyn").isValid());
        QVERIFY(!QFileInfo::exists(userDir() + "/LMKTOpalyn.desktop"));
        QVERIFY(registration->storedCommandLine().isEmpty());
        QVERIFY(registration->sessionStartProgram().isEmpty());
        // Other programs' values under the same key stay.
        QCOMPARE(m_store.value(Hive::CurrentUser, AutoStartRegistration::runKey(), "Other").toString(),
                 QString("\"/usr/bin/other\""));
        // Disabling again is no failure.
        QVERIFY(registration->disable());
    }

    // Deleting the user's entry is not enough when a system-wide one exists, so disable() has to
    // write a user entry of the same name that hides it.
    void disableMasksSystemWideEntry()
    {
        writeText(systemDir() + "/LMKTOpalyn.desktop", "[Desktop Entry]\nType=Application\nName=LMScreen\n"
                                                       "Exec=/opt/LMScreen/LMScreen\n");
        auto registration = makeRegistration();
        // Shows that the system entry counts beforehand; otherwise the empty result after
        // disable() would prove nothing.
        QCOMPARE(registration->sessionStartProgram(), QString("/opt/LMScreen/LMScreen"));

        QVERIFY(registration->disable());

        QVERIFY(registration->sessionStartProgram().isEmpty());
        // Read by hand because parseWithGLib() does not collect Hidden.
        GKeyFile* file = g_key_file_new();
        QVERIFY(g_key_file_load_from_file(file, QFile::encodeName(userDir() + "/LMKTOpalyn.desktop").constData(),
                                          G_KEY_FILE_NONE, nullptr));
        QVERIFY(g_key_file_get_boolean(file, "Desktop Entry", "Hidden", nullptr));
        g_key_file_free(file);
    }

    // An empty byte array stands for a file that does not exist. The expected text is the program
    // alone, without arguments, and is empty where nothing would start.
    void sessionStartProgramReadsEntry_data()
    {
        QTest::addColumn<QByteArray>("userFile");
        QTest::addColumn<QByteArray>("systemFile");
        QTest::addColumn<QString>("expected");
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=LMScreen\n";
        QTest::newRow("no entry") << QByteArray() << QByteArray() << QString();
        QTest::newRow("quoted path with arguments")
            << head + "Exec=\"/opt/LM Screen/LMScreen\" --tray\n" << QByteArray() << "/opt/LM Screen/LMScreen";
        QTest::newRow("unquoted path") << head + "Exec=/opt/LMScreen/LMScreen --tray\n" << QByteArray()
                                       << "/opt/LMScreen/LMScreen";
        // The file holds four backslashes. The key file's escaping reduces them to two and the
        // quoted Exec string to one, giving /opt/a\b/LMScreen.
        QTest::newRow("escaped backslash") << head + "Exec=\"/opt/a\\\\\\\\b/LMScreen\"\n" << QByteArray()
                                           << "/opt/a\\b/LMScreen";
        QTest::newRow("switched off in GNOME") << head + "Exec=/opt/LMScreen\nX-GNOME-Autostart-enabled=false\n"
                                               << QByteArray() << QString();
        QTest::newRow("hidden") << head + "Exec=/opt/LMScreen\nHidden=true\n" << QByteArray() << QString();
        QTest::newRow("not an application") << QByteArray("[Desktop Entry]\nType=Link\nName=x\nExec=/opt/LMScreen\n")
                                            << QByteArray() << QString();
        QTest::newRow("no exec") << head << QByteArray() << QString();
        QTest::newRow("other group only") << QByteArray("[Other]\nType=Application\nExec=/opt/LMScreen\n") << QByteArray()
                                          << QString();
        // The localised line comes first, so a reader that takes the first key beginning with
        // "Exec" would return /opt/de.
        QTest::newRow("localised key ignored") << head + "Exec[de]=/opt/de\nExec=/opt/LMScreen\n" << QByteArray()
                                               << "/opt/LMScreen";
        // Looked up when the rows are built, because the folder that holds sh differs between
        // systems.
        QTest::newRow("bare name found on PATH") << head + "Exec=sh\n" << QByteArray()
                                                 << QStandardPaths::findExecutable("sh");
        QTest::newRow("system-wide entry") << QByteArray() << head + "Exec=/usr/bin/LMScreen\n"
                                           << "/usr/bin/LMScreen";
        QTest::newRow("user entry hides system-wide one")
            << head + "Exec=/home/u/LMScreen\n" << head + "Exec=/usr/bin/LMScreen\n" << "/home/u/LMScreen";
        // The user's file has neither Type nor Exec. Hidden alone must end the search, without
        // falling through to the system folder.
        QTest::newRow("user's hidden entry masks system-wide one")
            << QByteArray("[Desktop Entry]\nHidden=true\n") << head + "Exec=/usr/bin/LMScreen\n" << QString();
    }

    void sessionStartProgramReadsEntry()
    {
        QFETCH(QByteArray, userFile);
        QFETCH(QByteArray, systemFile);
        QFETCH(QString, expected);
        if (!userFile.isEmpty())
            writeText(userDir() + "/LMKTOpalyn.desktop", userFile);
        if (!systemFile.isEmpty())
            writeText(systemDir() + "/LMKTOpalyn.desktop", systemFile);
        QCOMPARE(makeRegistration()->sessionStartProgram(), expected);
    }

    void failedWriteLeavesAutoStartOff_data()
    {
        QTest::addColumn<bool>("storeReadOnly");
        QTest::addColumn<bool>("folderBlocked");
        QTest::newRow("registry store read-only") << true << false;
        QTest::newRow("autostart folder is a file") << false << true;
    }

    // enable() writes to two places. Whichever of them fails, it must report failure and leave
    // neither the value nor the entry behind.
    void failedWriteLeavesAutoStartOff()
    {
        QFETCH(bool, storeReadOnly);
        QFETCH(bool, folderBlocked);
        m_store.readOnly = storeReadOnly;
        // A regular file in the folder's place makes creating the entry fail even for root, whom
        // folder permissions would not stop.
        if (folderBlocked)
            writeText(userDir(), "not a folder");
        auto registration = makeRegistration();

        QVERIFY(!registration->enable(m_home->filePath("opt/LMScreen")));

        QVERIFY(registration->storedCommandLine().isEmpty());
        QVERIFY(registration->sessionStartProgram().isEmpty());
        QVERIFY(!QFileInfo(userDir() + "/LMKTOpalyn.desktop").exists());
    }

    void defaultsFollowTheEnvironment()
    {
        FakeRegistryStore store;
        RegistryStore::setCurrent(&store);
        // Built without arguments, so the store has to come from setCurrent() and the folders from
        // the variables set in init().
        XdgAutoStartRegistration registration;
        const QString program = m_home->filePath("opt/LMScreen");

        QVERIFY(registration.enable(program));

        RegistryStore::setCurrent(nullptr);
        QCOMPARE(registration.desktopFilePath(), m_home->filePath("config/autostart/LMKTOpalyn.desktop"));
        QCOMPARE(parseWithGLib(registration.desktopFilePath()).argv, QStringList{program});
        QCOMPARE(runValue(store), "\"" + program + "\"");

        // Without XDG_CONFIG_HOME, test mode keeps the real ~/.config out.
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(XdgAutoStartRegistration::userAutostartDir(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart");
        // The XDG base directory rules say that relative paths are to be ignored, so the result
        // must still be absolute.
        qputenv("XDG_CONFIG_HOME", "relative/config");
        QVERIFY(QDir::isAbsolutePath(XdgAutoStartRegistration::userAutostartDir()));
        qunsetenv("XDG_CONFIG_DIRS");
        // /etc/xdg is the standard's default when the variable is unset.
        QCOMPARE(XdgAutoStartRegistration::systemAutostartDirs(), QStringList{"/etc/xdg/autostart"});
    }

    void programPathFromCommandLine_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quoted") << "\"/opt/LM Screen/LMScreen\"" << "/opt/LM Screen/LMScreen";
        QTest::newRow("quoted with arguments") << "\"/opt/LMScreen\" --tray -x" << "/opt/LMScreen";
        QTest::newRow("unquoted with arguments") << "/opt/LMScreen --tray" << "/opt/LMScreen";
        // Without quotes the first blank ends the program, so the rest of the path counts as
        // arguments.
        QTest::newRow("unquoted with a blank in the path") << "/opt/LM Screen/LMScreen" << "/opt/LM";
        QTest::newRow("unquoted alone") << "/opt/LMScreen" << "/opt/LMScreen";
        QTest::newRow("blanks around") << "  \"/opt/LMScreen\"  " << "/opt/LMScreen";
        // With no closing quote the text comes back whole, opening quote included; a lone quote
        // character follows the same rule.
        QTest::newRow("no closing quote") << "\"/opt/LM Screen" << "\"/opt/LM Screen";
        QTest::newRow("single quote character") << "\"" << "\"";
        // Here the closing quote does exist, so the result is the empty text between the two.
        QTest::newRow("empty quotes") << "\"\"" << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void programPathFromCommandLine()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, expected);
        QCOMPARE(AutoStartRegistration::programPathFromCommandLine(commandLine), expected);
    }
};

// Starts a QCoreApplication only, so the tests need no display. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_XdgAutoStartRegistration)
#include "tst_XdgAutoStartRegistration.moc"
