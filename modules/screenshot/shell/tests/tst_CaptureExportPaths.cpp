/*
 * Checks how installation folders map to writable folders and where the settings file lies. The
 * path rules are fed literal folder names, so no real package is needed. The last test swaps in a
 * message handler and an environment variable to watch the choice of path and its logging.
 */
#include "CaptureExportPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
int g_settingsLines = 0;
QtMessageHandler g_previous = nullptr;
// Counts matching lines and passes every message on, so the test's own output is not lost. The
// handler is a plain function, which is why the count is a global.
void countSettingsLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("[Screenshot] settings ini")))
        ++g_settingsLines;
    g_previous(type, context, message);
}
} // namespace

class tst_CaptureExportPaths : public QObject
{
    Q_OBJECT
private slots:
    // Test mode moves the standard writable locations away from the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void packageFolderRecognition_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<bool>("isStore");
        QTest::addColumn<QString>("family");
        QTest::newRow("ordinary install") << "C:/Program Files/App" << false << "";
        QTest::newRow("package folder, empty part kept")
            << "C:/Program Files/WindowsApps/Vendor.App_1.0.5.0_x64__pubid" << true << "Vendor.App_pubid";
        QTest::newRow("lower-case windowsapps, nested")
            << "C:/Program Files/windowsapps/Vendor.App_1.0_x64__pub/bin/x" << true << "Vendor.App_pub";
        // Being inside a package folder and having a family name are separate answers: this row
        // gives true with an empty family.
        QTest::newRow("package folder without underscore") << "/opt/WindowsApps/Plain/bin" << true << "";
        QTest::newRow("WindowsApps itself is not inside one") << "/opt/WindowsApps" << false << "";
    }

    void packageFolderRecognition()
    {
        QFETCH(QString, dir);
        QFETCH(bool, isStore);
        QFETCH(QString, family);
        QCOMPARE(CaptureExportPaths::isWindowsStoreInstallDir(dir), isStore);
        QCOMPARE(CaptureExportPaths::windowsStorePackageFamilyName(dir), family);
    }

    void writableRoot()
    {
        QTemporaryDir install;
        QCOMPARE(CaptureExportPaths::productWritableRootDirFor(install.path()), install.path());

        const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QCOMPARE(CaptureExportPaths::productWritableRootDirFor("/x/WindowsApps/Vendor.App_1_x64__pubid"),
                 QDir(generic).filePath("Packages/Vendor.App_pubid/LocalState"));
        // Without a family name there is no Packages folder to build, so the application's local
        // data folder is expected instead.
        QCOMPARE(CaptureExportPaths::productWritableRootDirFor("/x/WindowsApps/Plain"),
                 QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    }

    void productPathIsUnderTheProgramFolder()
    {
        const QString expected = QCoreApplication::applicationDirPath() + "/config/screenshot.ini";
        QCOMPARE(CaptureExportPaths::productSettingsIniPath(), expected);
        // Asking for the path has to leave its folder in place, since a settings file cannot be
        // written into a missing one.
        QVERIFY(QDir(QCoreApplication::applicationDirPath() + "/config").exists());
        QCOMPARE(CaptureExportPaths::settingsIniRelativePath(), QStringLiteral("config/screenshot.ini"));
    }

    void testRootReplacesTheProductPathAndLoggingHappensOnce()
    {
        g_previous = qInstallMessageHandler(countSettingsLines);
        QTemporaryDir root;
        qputenv("OPALYN_CI_TEST_APP_ROOT", root.path().toUtf8());
        QCOMPARE(screenshotSettingsPath(), root.path() + "/config/screenshot.ini");
        QVERIFY(QDir(root.path() + "/config").exists());
        // A path from the test root adds no log line, so the count starts at zero for the product
        // path below.
        QCOMPARE(g_settingsLines, 0);

        qunsetenv("OPALYN_CI_TEST_APP_ROOT");
        // Two calls must give one line. An earlier call for the product path, before the handler
        // was installed, would use that line up and leave the count at 0.
        screenshotSettingsPath();
        screenshotSettingsPath();
        qInstallMessageHandler(g_previous);
        QCOMPARE(g_settingsLines, 1);
    }
};

QTEST_GUILESS_MAIN(tst_CaptureExportPaths)
#include "tst_CaptureExportPaths.moc"
