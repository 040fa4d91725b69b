/*
 * Tests switching the start at login on and off and reading the state back. Without a startup task
 * the state rests on two records, a Run value in the registry store and an XDG autostart file, and
 * it counts as on only if both name the running program. With a fake startup task installed, the
 * task decides alone and neither record is written. Each test works in its own temporary home with
 * a fake registry store, which must be in place before the settings code is called. Message boxes
 * block their caller, so a timer that answers them is armed beforehand.
 */
#include "SettingsAutoStart.h"

#include "FakeStartupTaskRuntime.h"
#include "ScreenshotLanguage.h"

#include "fake/FakeRegistryStore.h"
#include "linux/XdgAutoStartRegistration.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using Hive = RegistryStore::Hive;

QString ownProgram()
{
    return QCoreApplication::applicationFilePath();
}

} // namespace

class tst_SettingsAutoStart : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // RegistryStore keeps the raw pointer given to setCurrent(), so cleanup() has to detach it
    // before the next init() replaces this object.
    std::unique_ptr<FakeRegistryStore> m_store;
    QStringList m_messages; // title and text of each message box shown

    QString desktopFile() const { return m_home->filePath("config/autostart/LMKTOpalyn.desktop"); }
    // A symbolic link to the running program with blanks in both folder and file name, for the
    // rows where quoting decides how the value is read.
    QString linkWithBlanks() const { return m_home->filePath("LM Screen/copy of LMScreen"); }

    // An absent value comes back as an invalid QVariant, which is how the tests tell "removed"
    // from "empty".
    QVariant runValue() const
    {
        return m_store->value(Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "LMKTOpalyn");
    }

    void setRunValue(const QString& data)
    {
        QVERIFY(m_store->setValue(Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "LMKTOpalyn",
                                  data));
    }

    void writeDesktopFile(const QByteArray& content)
    {
        // A fresh home has no autostart folder, and QFile::open() does not create missing folders.
        QDir().mkpath(QFileInfo(desktopFile()).absolutePath());
        QFile file(desktopFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Message boxes are modal; answer each one as soon as it shows.
    void answerMessageBoxes()
    {
        // The timer fires inside the nested event loop of a modal box, while the call under test
        // is still blocked in it.
        QTimer::singleShot(0, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_messages << box->windowTitle() + " | " + box->text();
                box->accept();
                return;
            }
            // No box is up yet, so poll again on the next turn. The polling ends with the first
            // box answered: one call serves one box.
            answerMessageBoxes();
        });
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The expected messages below are written out in English, so the language must not follow
        // the machine.
        ScreenshotLanguage::applyPreference("en");
    }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", m_home->filePath("config").toUtf8());
        // Points the system-wide configuration folders into the temporary home as well, so that
        // autostart entries of the machine cannot influence the result.
        qputenv("XDG_CONFIG_DIRS", m_home->filePath("xdg").toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_home->filePath("app").toUtf8());
        m_store = std::make_unique<FakeRegistryStore>();
        RegistryStore::setCurrent(m_store.get());
        QDir().mkpath(QFileInfo(linkWithBlanks()).absolutePath());
        QVERIFY(QFile::link(ownProgram(), linkWithBlanks()));
        m_messages.clear();
    }

    void cleanup()
    {
        RegistryStore::setCurrent(nullptr);
        StartupTaskRuntime::setInstanceForTesting(nullptr);
    }

    void enableThenDisable()
    {
        QVERIFY(!SettingsAutoStart::windowsAutoStartEnabled());

        QVERIFY(SettingsAutoStart::setWindowsAutoStartEnabled(true, true));
        // The path is stored in quotes, so that a blank in it does not end the program name.
        QCOMPARE(runValue().toString(), "\"" + QDir::toNativeSeparators(ownProgram()) + "\"");
        QVERIFY(QFileInfo::exists(desktopFile()));
        QCOMPARE(XdgAutoStartRegistration().sessionStartProgram(), ownProgram());
        QVERIFY(SettingsAutoStart::windowsAutoStartEnabled());

        QVERIFY(SettingsAutoStart::setWindowsAutoStartEnabled(false, true));
        QVERIFY(!runValue().isValid());
        QVERIFY(!QFileInfo::exists(desktopFile()));
        QVERIFY(!SettingsAutoStart::windowsAutoStartEnabled());
    }

    void enableReplacesAnotherCopy()
    {
        // Both records agree with each other but name an existing program that is not this one, so
        // the state must read as off until enabling overwrites them.
        setRunValue("\"/usr/bin/env\"");
        writeDesktopFile(XdgAutoStartRegistration::desktopFileFor("/usr/bin/env"));
        QVERIFY(!SettingsAutoStart::windowsAutoStartEnabled());

        QVERIFY(SettingsAutoStart::setWindowsAutoStartEnabled(true, false));

        QVERIFY(SettingsAutoStart::windowsAutoStartEnabled());
    }

    // The stored value is read as the installer writes it; the session's entry must agree with it.
    void stateFollowsValueAndEntry_data()
    {
        QTest::addColumn<QString>("value");      // null: absent; %OWN% and %LINK% stand for paths
        QTest::addColumn<QString>("entryRuns");  // empty: no autostart file
        QTest::addColumn<bool>("entryOff");      // the entry is switched off in the session
        QTest::addColumn<bool>("expected");
        // A null string leaves the registry untouched. An empty but non-null one would be written
        // as a value.
        QTest::newRow("absent") << QString() << QString() << false << false;
        QTest::newRow("absent, entry present") << QString() << "%OWN%" << false << false;
        QTest::newRow("quoted own path") << "\"%OWN%\"" << "%OWN%" << false << true;
        QTest::newRow("quoted path with arguments") << "\"%OWN%\" --tray" << "%OWN%" << false << true;
        QTest::newRow("unquoted own path") << "%OWN%" << "%OWN%" << false << true;
        QTest::newRow("unquoted path with arguments") << "%OWN% --tray" << "%OWN%" << false << true;
        QTest::newRow("blanks around") << "  \"%OWN%\"  " << "%OWN%" << false << true;
        QTest::newRow("quoted link with blanks") << "\"%LINK%\"" << "%LINK%" << false << true;
        // Without quotes the path ends at its first blank: ".../LM Screen/copy of LMScreen" is
        // read as ".../LM", which is not this program.
        QTest::newRow("unquoted link with blanks, cut at the blank") << "%LINK%" << "%LINK%" << false << false;
        QTest::newRow("pointing elsewhere") << "\"/bin/sh\"" << "%OWN%" << false << false;
        QTest::newRow("names a missing file") << "\"/opt/gone/LMScreen\"" << "%OWN%" << false << false;
        // Paths are compared with letter case, as file names on Linux differ by it.
        QTest::newRow("differs in letter case") << "\"%UPPER%\"" << "%OWN%" << false << false;
        QTest::newRow("single double quote") << "\"" << "%OWN%" << false << false;
        QTest::newRow("no closing quote") << "\"%OWN%" << "%OWN%" << false << false;
        QTest::newRow("blank value") << "   " << "%OWN%" << false << false;
        QTest::newRow("autostart file missing") << "\"%OWN%\"" << QString() << false << false;
        QTest::newRow("autostart file runs another program") << "\"%OWN%\"" << "/bin/sh" << false << false;
        QTest::newRow("autostart entry switched off") << "\"%OWN%\"" << "%OWN%" << true << false;
    }

    void stateFollowsValueAndEntry()
    {
        QFETCH(QString, value);
        QFETCH(QString, entryRuns);
        QFETCH(bool, entryOff);
        QFETCH(bool, expected);
        const auto expand = [this](QString text) {
            return text.replace("%OWN%", ownProgram())
                .replace("%LINK%", linkWithBlanks())
                .replace("%UPPER%", ownProgram().toUpper());
        };
        if (!value.isNull())
            setRunValue(expand(value));
        if (!entryRuns.isEmpty()) {
            // The entry comes from the real generator, so the table follows its format. If the
            // generator stopped writing the enabled line, the replacement would change nothing and
            // the switched-off row would fail.
            QByteArray content = XdgAutoStartRegistration::desktopFileFor(expand(entryRuns));
            if (entryOff)
                content.replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false");
            writeDesktopFile(content);
        }
        QCOMPARE(SettingsAutoStart::windowsAutoStartEnabled(), expected);
    }

    void failedWriteReturnsFalseSilently()
    {
        // Messages are asked for in the call below, yet a failed registry write must only return
        // false. It must not leave an autostart file without its Run value either.
        m_store->readOnly = true;
        answerMessageBoxes();

        QVERIFY(!SettingsAutoStart::setWindowsAutoStartEnabled(true, true));

        QVERIFY(!SettingsAutoStart::windowsAutoStartEnabled());
        QVERIFY(!QFileInfo::exists(desktopFile()));
        // Gives the armed timer another turn, so that a box opened without blocking would be
        // recorded too.
        QCoreApplication::processEvents();
        QCOMPARE(m_messages, QStringList());
    }

    void packagedStartupTask_data()
    {
        // As the rows show, 2 means on, 1 turned off by the user and 3 turned off by policy.
        QTest::addColumn<int>("answerToEnable"); // task state after a request to enable
        QTest::addColumn<bool>("lookupFails");
        QTest::addColumn<bool>("showFailureMessage");
        QTest::addColumn<bool>("expectedResult");
        QTest::addColumn<QString>("expectedMessage");
        QTest::newRow("enabled") << 2 << false << true << true << QString();
        QTest::newRow("turned off by the user")
            << 1 << false << true << false
            << "Settings | Startup was turned off. Turn it back on from the Startup tab in Task Manager.";
        QTest::newRow("turned off by policy")
            << 3 << false << true << false << "Settings | Startup is disabled by system policy.";
        // The task would answer 2, but the failing lookup comes first, so the general message
        // appears.
        QTest::newRow("task not found")
            << 2 << true << true << false << "Settings | Could not change the startup setting.";
        QTest::newRow("turned off by the user, silent") << 1 << false << false << false << QString();
    }

    void packagedStartupTask()
    {
        QFETCH(int, answerToEnable);
        QFETCH(bool, lookupFails);
        QFETCH(bool, showFailureMessage);
        QFETCH(bool, expectedResult);
        QFETCH(QString, expectedMessage);
        auto runtime = std::make_shared<FakeStartupTaskRuntime>();
        runtime->answerToEnable = answerToEnable;
        if (lookupFails)
            runtime->getTaskResult = StartupTaskRuntime::kFail;
        // From here on the settings code takes the startup task path instead of the two records.
        StartupTaskRuntime::setInstanceForTesting(runtime);
        answerMessageBoxes();

        QCOMPARE(SettingsAutoStart::setWindowsAutoStartEnabled(true, showFailureMessage), expectedResult);

        QCoreApplication::processEvents();
        // Compares the whole list, so a second box or an unexpected one fails as well.
        QCOMPARE(m_messages, expectedMessage.isEmpty() ? QStringList() : QStringList{expectedMessage});
        QCOMPARE(SettingsAutoStart::windowsAutoStartEnabled(), expectedResult);
        // Packaged installations never touch the value or the autostart file.
        QVERIFY(!runValue().isValid());
        QVERIFY(!QFileInfo::exists(desktopFile()));
    }
};

QTEST_MAIN(tst_SettingsAutoStart)
#include "tst_SettingsAutoStart.moc"
