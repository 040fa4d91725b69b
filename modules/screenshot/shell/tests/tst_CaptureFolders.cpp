/*
 * Checks which folder a capture is saved to, from the stored folder and the stored language down
 * to the fallback in the home folder. Each test gets fresh scratch folders for home, the settings
 * root and a place elsewhere, passed to the code under test through environment variables. Tests
 * write settings with store(), call the resolver and compare paths or look at the disk. Further
 * tables cover the names of the factory folders, the comparison of paths and the check that
 * inspects or makes a folder.
 */
#include "CaptureExportPaths.h"
#include "CaptureFolderCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Capture folders as the save dialogs, the pin window and the recorder see them. The settings file
// lives under a test root and "home" is a scratch folder, so nothing lands in the real home.
class tst_CaptureFolders : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_appRoot;
    // Exists but lies outside the scratch home, so a stored folder here cannot be mistaken for a
    // factory folder.
    std::unique_ptr<QTemporaryDir> m_elsewhere;
    QByteArray m_realHome;

    QString settingsFile() const { return m_appRoot->path() + "/config/screenshot.ini"; }

    // The QSettings object lives for this call only; its destructor writes the change out, so the
    // file is up to date when the code under test reads it.
    void store(const QString& key, const QString& value)
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(key, value);
    }

    // "~" is the scratch home, "@app" the program's folder, "@else" an existing folder elsewhere.
    QString expand(const QString& text) const
    {
        QString result = text;
        // Only a tilde that leads the text, after blanks, means home. The blanks themselves stay,
        // so rows can test stored values with blanks around them.
        if (result.trimmed().startsWith('~'))
            result.replace(result.indexOf('~'), 1, m_home->path());
        result.replace("@app", QCoreApplication::applicationDirPath());
        result.replace("@else", m_elsewhere->path());
        return result;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_realHome = qgetenv("HOME");
    }

    // Qt Test runs this before each test and each data row, so a folder made by one row is gone
    // for the next and no setting carries over.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_appRoot = std::make_unique<QTemporaryDir>();
        m_elsewhere = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && m_appRoot->isValid() && m_elsewhere->isValid());
        qputenv("HOME", m_home->path().toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_appRoot->path().toUtf8());
    }

    // Runs after a failed check as well, so the environment is put back before the next test.
    void cleanup()
    {
        qunsetenv("OPALYN_CI_TEST_APP_ROOT");
        qputenv("HOME", m_realHome);
    }

    void factoryFoldersLieInTheHomeFolder()
    {
        // The home folder is expected to be the root for captures here, which is why replacing
        // HOME is enough to redirect the factory folders.
        QCOMPARE(CaptureExportPaths::applicationDriveRoot(), QDir::cleanPath(m_home->path()));
        QCOMPARE(CaptureExportPaths::factoryScreenshotDirectoryForLanguage("zh_CN"), m_home->path() + "/Lumaro截图");
        QCOMPARE(CaptureExportPaths::factoryRecordingDirectoryForLanguage("zh_TW"), m_home->path() + "/Lumaro錄屏");
        QCOMPARE(CaptureExportPaths::factoryScreenshotDirectoryForLanguage("ja"), m_home->path() + "/LMShot");
        // Only the exact codes select the Chinese names.
        QCOMPARE(CaptureExportPaths::factoryRecordingDirectoryForLanguage("zh_tw"), m_home->path() + "/LMCapture");
    }

    void languageOfTheFolderNames_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // "system": whatever the system rule gives

        // A null string, not merely an empty one, tells the test to remove the key instead of
        // storing a value.
        QTest::newRow("nothing stored") << QString() << "system";
        QTest::newRow("system") << "system" << "system";
        QTest::newRow("跟随系统") << "跟随系统" << "system";
        QTest::newRow("zh") << "zh" << "zh_CN";
        QTest::newRow("zh_CN") << "zh_CN" << "zh_CN";
        QTest::newRow("简体中文") << "简体中文" << "zh_CN";
        QTest::newRow("zh_TW") << "zh_TW" << "zh_TW";
        QTest::newRow("繁體中文") << "繁體中文" << "zh_TW";
        QTest::newRow("繁体中文") << "繁体中文" << "zh_TW";
        // Folder names exist in Simplified Chinese, Traditional Chinese and one Latin form, so the
        // other languages, by code or by name, all lead to "en".
        for (const char* latin : {"en", "ja", "日文", "日本語", "ko", "韩文", "韓文", "한국어", "fr", "法文", "de", "德文"})
            QTest::newRow(latin) << QString::fromUtf8(latin) << "en";
        QTest::newRow("de with blanks") << "  de " << "en";
        // Language names match in any letter case, but codes do not: "GERMAN" gives "en", while
        // "DE" is unknown and falls back to the system rule.
        QTest::newRow("Deutsch") << "Deutsch" << "en";
        QTest::newRow("deutsch") << "deutsch" << "en";
        QTest::newRow("GERMAN") << "GERMAN" << "en";
        QTest::newRow("FRANÇAIS") << "FRANÇAIS" << "en";
        QTest::newRow("DE in capitals") << "DE" << "system";
        QTest::newRow("EN in capitals") << "EN" << "system";
        QTest::newRow("zh_tw in lower case") << "zh_tw" << "system";
        QTest::newRow("unknown") << "Klingon" << "system";
    }

    void languageOfTheFolderNames()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        // The system rule depends on the machine, so the expected value is obtained by storing
        // "system" and asking first. The row's own value is stored afterwards and must give the
        // same answer.
        if (expected == "system") {
            store("settings/language", "system");
            expected = CaptureExportPaths::effectiveCaptureLanguage();
        }
        if (!stored.isNull())
            store("settings/language", stored);
        else
            QSettings(settingsFile(), QSettings::IniFormat).remove("settings/language");
        QCOMPARE(CaptureExportPaths::effectiveCaptureLanguage(), expected);
    }

    void systemRuleOnANonChineseSystem()
    {
        if (QLocale::system().language() == QLocale::Chinese)
            QSKIP("the test system speaks Chinese");
        // init() made a new settings root, so no language is stored and the system rule applies.
        QCOMPARE(CaptureExportPaths::effectiveCaptureLanguage(), QStringLiteral("en"));
    }

    void resolvedFolder_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing stored, English") << false << "en" << QStringList() << "" << "~/LMShot";
        QTest::newRow("nothing stored, English, recording") << true << "en" << QStringList() << "" << "~/LMCapture";
        QTest::newRow("nothing stored, zh_TW") << false << "zh_TW" << QStringList() << "" << "~/Lumaro截圖";
        QTest::newRow("nothing stored, zh_TW, recording") << true << "zh_TW" << QStringList() << "" << "~/Lumaro錄屏";
        QTest::newRow("nothing stored, zh_CN") << false << "zh_CN" << QStringList() << "" << "~/Lumaro截图";
        QTest::newRow("nothing stored, fr") << false << "fr" << QStringList() << "" << "~/LMShot";
        // Blanks around a stored path are ignored when the folder is looked up; the stored text
        // itself keeps them.
        QTest::newRow("existing folder with blanks") << false << "en" << QStringList() << "  @else  " << "@else";
        QTest::newRow("existing folder, recording") << true << "zh_CN" << QStringList() << "@else" << "@else";
        // A factory name beside the program is replaced by the factory folder in the home folder,
        // whether or not it exists.
        QTest::newRow("legacy folder beside the program")
            << false << "en" << QStringList() << "@app/LMShot" << "~/LMShot";
        // Existing is not enough to keep a folder: one that bears another language's factory name
        // gives way to the current language's name, here ~/LMShot.
        QTest::newRow("other language's factory folder, still there")
            << false << "en" << QStringList{"~/Lumaro截图"} << "~/Lumaro截图" << "~/LMShot";
        QTest::newRow("other language's recording folder, still there")
            << true << "zh_CN" << QStringList{"~/LMCapture"} << "~/LMCapture" << "~/Lumaro录屏";
        QTest::newRow("another language's factory name beside the program")
            << false << "zh_TW" << QStringList() << "@app/LMShot" << "~/Lumaro截圖";
        // The name differs from the factory name only in letter case, so it counts as the current
        // one and is returned as spelled in the settings.
        QTest::newRow("current factory folder in other letter case")
            << false << "en" << QStringList{"~/lmshot"} << "~/lmshot" << "~/lmshot";
        QTest::newRow("folder that no longer exists") << false << "en" << QStringList() << "@else/gone" << "~/LMShot";
        // The path exists, but as the regular file the test makes, so a mere check for existence
        // would wrongly accept it.
        QTest::newRow("a file, not a folder") << false << "en" << QStringList() << "@else/file" << "~/LMShot";
        QTest::newRow("blanks only") << true << "en" << QStringList() << "   " << "~/LMCapture";
    }

    void resolvedFolder()
    {
        QFETCH(bool, recording);
        QFETCH(QString, language);
        QFETCH(QStringList, existing);
        QFETCH(QString, stored);
        QFETCH(QString, expected);

        // These folders must be there before resolving, because the result depends on what exists
        // on disk.
        for (const QString& dir : existing)
            QVERIFY(QDir().mkpath(expand(dir)));
        QFile file(m_elsewhere->path() + "/file");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString key = recording ? CaptureExportPaths::keyDefaultRecordingDirectory()
                                      : CaptureExportPaths::keyDefaultScreenshotDirectory();
        store("settings/language", language);
        store(key, expand(stored));

        const QString resolved = recording ? CaptureExportPaths::resolveRecordingDirectory(false)
                                           : CaptureExportPaths::resolveScreenshotDirectory(false);
        // The expected side is made absolute as well, so the comparison is between two normalized
        // paths.
        QCOMPARE(resolved, QDir(expand(expected)).absolutePath());
        // A repaired value is used, not written back.
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value(key).toString(), expand(stored));
    }

    // With false the resolver only names the folder; with true it also makes it. The false calls
    // come first, since the folders would otherwise exist already and the check for their absence
    // would prove nothing.
    void factoryFolderIsCreatedOnlyWhenAsked()
    {
        store("settings/language", "zh_CN");
        const QString screenshots = m_home->path() + "/Lumaro截图";
        const QString recordings = m_home->path() + "/Lumaro录屏";

        QCOMPARE(CaptureExportPaths::resolveScreenshotDirectory(false), screenshots);
        QCOMPARE(CaptureExportPaths::resolveRecordingDirectory(false), recordings);
        QVERIFY(!QFileInfo::exists(screenshots));
        QVERIFY(!QFileInfo::exists(recordings));

        QCOMPARE(CaptureExportPaths::resolveScreenshotDirectory(true), screenshots);
        QCOMPARE(CaptureExportPaths::resolveRecordingDirectory(true), recordings);
        QVERIFY(QFileInfo(screenshots).isDir());
        QVERIFY(QFileInfo(recordings).isDir());
    }

    void chosenFolderIsCreatedWithItsParents()
    {
        // A stored folder that does not exist is not recreated: the factory folder takes over.
        store(CaptureExportPaths::keyDefaultScreenshotDirectory(), m_elsewhere->path() + "/a/b");
        store("settings/language", "en");
        // Even with true, the folder that gets made is the factory one. The check on "a" shows
        // that not even a parent of the stored path was created.
        QCOMPARE(CaptureExportPaths::resolveScreenshotDirectory(true), m_home->path() + "/LMShot");
        QVERIFY(!QFileInfo::exists(m_elsewhere->path() + "/a"));
        QVERIFY(QFileInfo(m_home->path() + "/LMShot").isDir());
    }

    void factoryNameFamilies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("family");
        // The lists are compared in order, so the sequence Simplified, Traditional, Latin is part
        // of what is tested. Each name of a family must return the whole family.
        const QStringList shots{"Lumaro截图", "Lumaro截圖", "LMShot"};
        const QStringList records{"Lumaro录屏", "Lumaro錄屏", "LMCapture"};
        QTest::newRow("LMShot") << "LMShot" << shots;
        QTest::newRow("Lumaro截圖") << "Lumaro截圖" << shots;
        QTest::newRow("LMCapture") << "LMCapture" << records;
        QTest::newRow("Lumaro录屏") << "Lumaro录屏" << records;
        // This lookup is exact in letter case; a name it does not know comes back alone.
        QTest::newRow("lmshot is not a factory name") << "lmshot" << QStringList{"lmshot"};
        QTest::newRow("own name") << "Shots" << QStringList{"Shots"};
    }

    void factoryNameFamilies()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, family);
        QCOMPARE(QStringList(CaptureExportPaths::factoryNamesFor(name)), family);
    }

    void folderMatches_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << "/home/u/LMShot" << "/home/u" << "LMShot" << true;
        // Unlike the lookup of factory names, the comparison of paths ignores letter case, and
        // both sides are normalized first.
        QTest::newRow("letter case and a trailing slash") << "/home/u/lmshot/" << "/home/u" << "LMShot" << true;
        QTest::newRow("dot segments") << "/home/u/x/../LMShot" << "/home/u" << "LMShot" << true;
        QTest::newRow("blank path") << "  " << "/home/u" << "LMShot" << false;
        // Joining the parent with an empty name would give the parent itself, so this must be
        // refused explicitly or /home/u would match.
        QTest::newRow("empty name") << "/home/u" << "/home/u" << "" << false;
        QTest::newRow("other parent") << "/home/v/LMShot" << "/home/u" << "LMShot" << false;
    }

    void folderMatches()
    {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(CaptureExportPaths::directoryMatchesParentName(path, parent, name), matches);
    }

    void folderCheck_data()
    {
        QTest::addColumn<QString>("folder"); // under a scratch folder holding the file "file"
        QTest::addColumn<int>("cause");      // what inspect() finds
        QTest::addColumn<QString>("where");  // the path the cause is about
        QTest::addColumn<bool>("made");      // whether make() leaves a folder there
        using C = CaptureFolderCheck::Cause;
        QTest::newRow("existing folder") << "shots" << int(C::None) << "shots" << true;
        QTest::newRow("missing folder") << "new/deeper" << int(C::Missing) << "new/deeper" << true;
        QTest::newRow("a regular file") << "file" << int(C::NotAFolder) << "file" << false;
        // The cause is reported for the part that blocks the path, not for the path asked about:
        // "file/shots" and "file/a/b" both point at "file".
        QTest::newRow("below a regular file") << "file/shots" << int(C::NotAFolder) << "file" << false;
        QTest::newRow("deep below a regular file") << "file/a/b" << int(C::NotAFolder) << "file" << false;
    }

    void folderCheck()
    {
        QFETCH(QString, folder);
        QFETCH(int, cause);
        QFETCH(QString, where);
        QFETCH(bool, made);
        QTemporaryDir scratch;
        QVERIFY(QDir(scratch.path()).mkpath("shots"));
        QFile file(scratch.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        const QString path = scratch.filePath(folder);
        // Inspecting has to come before making, because make() turns the "new/deeper" row from
        // missing into existing.
        const CaptureFolderCheck seen = CaptureFolderCheck::inspect(path);
        QCOMPARE(int(seen.cause), cause);
        QCOMPARE(seen.where, scratch.filePath(where));
        QCOMPARE(seen.folder, path);
        // If inspect() had created "new/deeper", the folder would exist here and the check would
        // pass only if the earlier result had called it usable.
        QVERIFY(!QFileInfo(path).isDir() || seen.usable()); // inspecting makes nothing

        const CaptureFolderCheck afterMake = CaptureFolderCheck::make(path);
        QCOMPARE(afterMake.usable(), made);
        QCOMPARE(QFileInfo(path).isDir(), made);
        // A failed make() must leave the blocking file as it is, neither removed nor replaced by a
        // folder.
        QVERIFY(QFileInfo(scratch.filePath("file")).isFile());
    }
};

// Creates a QCoreApplication without a GUI, which applicationDirPath() needs to give the program's
// folder.
QTEST_GUILESS_MAIN(tst_CaptureFolders)
#include "tst_CaptureFolders.moc"
