/*
 * Checks how ScreenshotLanguage turns stored or typed text into a UI language, combo box entries,
 * file dialog filters and shortcut names. The active language is state shared by the whole
 * process, so each test starts from English and the expected labels are English unless the test
 * switches language itself. Two tests also point the app root at a temporary folder through an
 * environment variable, which has to be set before the stored preference is applied and cleared
 * afterwards.
 */
#include "ScreenshotLanguage.h"

#include <QComboBox>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class tst_ScreenshotLanguage : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so a language left behind by
    // one test, such as French from the combo test, cannot change the labels the next one expects.
    void init() { ScreenshotLanguage::applyPreference("en"); }

    void storedPreferenceIsApplied()
    {
        QTemporaryDir root;
        qputenv("OPALYN_CI_TEST_APP_ROOT", root.path().toUtf8());
        {
            // The inner scope matters: QSettings writes its pending changes when destroyed, so the
            // file is on disk before the preference is read back.
            QSettings settings(root.path() + "/config/screenshot.ini", QSettings::IniFormat);
            // The stored value is the language's display name rather than its code; "Deutsch" has
            // to resolve to "de".
            settings.setValue("settings/language", QString::fromUtf8("Deutsch"));
        }
        ScreenshotLanguage::applyStoredPreference();
        // Cleared before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the variable set for later tests.
        qunsetenv("OPALYN_CI_TEST_APP_ROOT");
        QCOMPARE(ScreenshotLanguage::currentUiLanguage(), QStringLiteral("de"));
        QCOMPARE(ScreenshotLanguage::trNav("about"), QStringLiteral("Info"));
    }

    void unreadableSettingsFileFallsBackToTheSystemWithAWarning()
    {
        QTemporaryDir root;
        qputenv("OPALYN_CI_TEST_APP_ROOT", root.path().toUtf8());
        QVERIFY(QDir().mkpath(root.path() + "/config/screenshot.ini")); // a folder where the file should be
        // The match is exact, including the quotes around the path, and the test fails if the
        // warning never arrives.
        const QString expected = "[Screenshot] settings file unreadable, language follows the system: \""
                                 + root.path() + "/config/screenshot.ini\"";
        QTest::ignoreMessage(QtWarningMsg, qPrintable(expected));
        ScreenshotLanguage::applyStoredPreference();
        qunsetenv("OPALYN_CI_TEST_APP_ROOT");
        QCOMPARE(ScreenshotLanguage::currentUiLanguage(), ScreenshotLanguage::effectiveUiLanguage("system"));
    }

    void comboKeepsTheChoiceAcrossALanguageChange()
    {
        QComboBox combo;
        ScreenshotLanguage::populateLanguageCombo(&combo);
        QCOMPARE(combo.count(), 8);
        QCOMPARE(ScreenshotLanguage::languageComboStoredValue(&combo), QStringLiteral("system"));

        // The choice in the combo is independent of the active language: Japanese stays selected
        // while the UI turns French and the list is refilled. Only the "system" entry is
        // translated; the languages keep their own names.
        ScreenshotLanguage::setLanguageComboSelection(&combo, "ja");
        ScreenshotLanguage::applyPreference("fr");
        ScreenshotLanguage::populateLanguageCombo(&combo);
        QCOMPARE(ScreenshotLanguage::languageComboStoredValue(&combo), QStringLiteral("ja"));
        QCOMPARE(combo.itemText(0), QStringLiteral("Suivre le système"));
        QCOMPARE(combo.itemText(1), QString::fromUtf8("简体中文"));
        QCOMPARE(combo.itemText(3), QStringLiteral("English"));

        // A display name selects as well as a code does; an unknown name, like a null combo,
        // yields "system".
        ScreenshotLanguage::setLanguageComboSelection(&combo, "English");
        QCOMPARE(ScreenshotLanguage::languageComboStoredValue(&combo), QStringLiteral("en"));
        ScreenshotLanguage::setLanguageComboSelection(&combo, "Klingon");
        QCOMPARE(ScreenshotLanguage::languageComboStoredValue(&combo), QStringLiteral("system"));
        QCOMPARE(ScreenshotLanguage::languageComboStoredValue(nullptr), QStringLiteral("system"));
    }

    void fileFilters_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("isImage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("PNG in capitals") << "PNG" << true << "PNG Image (*.png)";
        QTest::newRow("JPG in capitals") << "JPG" << true << "JPEG Image (*.jpg *.jpeg)";
        // The same suffix gets a different label depending on isImage.
        QTest::newRow("webp image") << "webp" << true << "WebP Image (*.webp)";
        QTest::newRow("webp animation") << "webp" << false << "WebP Animation (*.webp)";
        QTest::newRow("mkv") << "mkv" << false << "MKV Video (*.mkv)";
        // An unknown suffix is lower-cased and used for both label and pattern: "TIFF" gives "tiff
        // File (*.tiff)".
        QTest::newRow("unknown, lower-cased") << "TIFF" << true << "tiff File (*.tiff)";
    }

    void fileFilters()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, isImage);
        QFETCH(QString, expected);
        QCOMPARE(ScreenshotLanguage::saveFileNameFilter(suffix, isImage), expected);
    }

    void imageSaveFilterIsCaseSensitive()
    {
        QCOMPARE(ScreenshotLanguage::imageSaveNameFilters(),
                 QStringLiteral("PNG Image (*.png);;JPEG Image (*.jpg *.jpeg);;BMP Image (*.bmp)"));
        QCOMPARE(ScreenshotLanguage::imageSaveSelectedFilter("jpeg"), QStringLiteral("JPEG Image (*.jpg *.jpeg)"));
        // Unlike saveFileNameFilter, which accepts "JPG", this lookup finds no match for capitals
        // and falls back to the PNG filter.
        QCOMPARE(ScreenshotLanguage::imageSaveSelectedFilter("JPG"), QStringLiteral("PNG Image (*.png)"));
    }

    void shortcutNames_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("persisted");
        QTest::newRow("screenshot") << QString::fromUtf8("截图") << "screenshot" << QString::fromUtf8("截图");
        // Reading and writing back is not symmetrical here: the padded older name is trimmed and
        // mapped to the action key, which is then persisted under the current name.
        QTest::newRow("older custom name, padded")
            << QString::fromUtf8(" 自定义/延时截图 ") << "custom_screenshot" << QString::fromUtf8("自定义截图");
        QTest::newRow("action key") << "custom_screenshot" << "custom_screenshot" << QString::fromUtf8("自定义截图");
        // Unknown names are only trimmed, then pass through unchanged in both directions.
        QTest::newRow("unknown") << " record " << "record" << "record";
    }

    void shortcutNames()
    {
        QFETCH(QString, stored);
        QFETCH(QString, action);
        QFETCH(QString, persisted);
        QCOMPARE(ScreenshotLanguage::normalizeShortcutActionKey(stored), action);
        QCOMPARE(ScreenshotLanguage::shortcutPersistenceName(action), persisted);
    }

    void shortcutDisplayNames()
    {
        QCOMPARE(ScreenshotLanguage::trShortcutAction("custom_screenshot"), QStringLiteral("Custom Screenshot"));
        QCOMPARE(ScreenshotLanguage::trShortcutAction("record"), QStringLiteral("record"));
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] trSettingsWithCheckHint skipped: labelKey is null");
        QCOMPARE(ScreenshotLanguage::trSettingsWithCheckHint(nullptr, true), QString());
    }
};

// QComboBox is a widget and needs the application object this macro creates; the guiless variant
// would not do.
QTEST_MAIN(tst_ScreenshotLanguage)
#include "tst_ScreenshotLanguage.moc"
