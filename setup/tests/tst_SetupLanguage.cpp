/*
 * Checks the installer's text table and how a language is chosen for it. Two checks walk the table
 * by row: a row number gives a key, and trSetupIn() gives that key's text in a named language.
 * Others compare single lookups and locale-to-language results with fixed answers, which QtTest
 * feeds in from the matching _data slot. The last check goes through trSetup() and
 * setupUiLanguage(), which are given no language, so its outcome depends on the locale the process
 * was started with.
 */
#include "SetupLanguage.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace lmScreenSetup;

namespace {

const QStringList kLanguages{QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("en"),
                             QStringLiteral("ja"),    QStringLiteral("ko"),    QStringLiteral("fr"),
                             QStringLiteral("de")};

// The result is a set, so order and repetition don't count: "%2 after %1, %1" gives {%1, %2}. A
// translation may move or repeat a placeholder, but not lose one.
QSet<QString> placeholders(const QString& text)
{
    QSet<QString> found;
    static const QRegularExpression pattern(QStringLiteral("%[1-3]"));
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

} // namespace

class tst_SetupLanguage : public QObject
{
    Q_OBJECT

private slots:
    void tableHasEveryKeyOnceInEveryLanguage()
    {
        // Adding or removing a text changes this number, so it has to be kept in step with the
        // table.
        QCOMPARE(setupTextCount(), 140);
        static const QRegularExpression keyForm(QStringLiteral("^setup\\.[a-z][A-Za-z]*$"));
        QSet<QString> keys;
        for (int row = 0; row < setupTextCount(); ++row) {
            const char* key = setupTextKey(row);
            QVERIFY2(keyForm.match(QLatin1String(key)).hasMatch(), key);
            QVERIFY2(!keys.contains(QLatin1String(key)), key);
            keys.insert(QLatin1String(key));
            // English is the reference the other languages are held against. It is also in
            // kLanguages, where its own pass still checks that its text is there.
            const QSet<QString> english = placeholders(trSetupIn(key, QStringLiteral("en")));
            for (const QString& language : kLanguages) {
                const QString text = trSetupIn(key, language);
                // trSetupIn() hands back the key itself for a key it doesn't know, so a text equal
                // to its key counts as missing. The trimming serves the emptiness test alone;
                // blanks at the ends are legal.
                QVERIFY2(!text.trimmed().isEmpty() && text != QLatin1String(key),
                         qPrintable(language + QLatin1Char(' ') + QLatin1String(key)));
                // A translation that drops or adds a placeholder shows garbage after arg().
                QVERIFY2(placeholders(text) == english, qPrintable(language + QLatin1Char(' ') + QLatin1String(key)));
            }
        }
        // Valid rows run from 0 to 139; the first index past the end must give null.
        QVERIFY(!setupTextKey(setupTextCount()));
    }

    // Linux has no Start menu: no installer text names it, in any language, for it would send
    // the user looking for something that is not there.
    void noTextNamesTheStartMenu_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("startMenu"); // the Windows menu's name in that language
        QTest::newRow("zh_CN") << "zh_CN" << QStringLiteral("开始菜单");
        QTest::newRow("zh_TW") << "zh_TW" << QStringLiteral("開始功能表");
        QTest::newRow("en") << "en" << QStringLiteral("Start menu");
        QTest::newRow("ja") << "ja" << QStringLiteral("スタートメニュー");
        QTest::newRow("ko") << "ko" << QStringLiteral("시작 메뉴");
        QTest::newRow("fr") << "fr" << QStringLiteral("menu Démarrer");
        QTest::newRow("de") << "de" << QStringLiteral("Startmenü");
    }

    void noTextNamesTheStartMenu()
    {
        QFETCH(QString, language);
        QFETCH(QString, startMenu);
        for (int row = 0; row < setupTextCount(); ++row) {
            const QString text = trSetupIn(setupTextKey(row), language);
            // Case is ignored, so "start menu" in the middle of an English sentence is caught too.
            QVERIFY2(!text.contains(startMenu, Qt::CaseInsensitive), qPrintable(QLatin1String(setupTextKey(row)) + ": " + text));
        }
    }

    void languageFollowsTheSystemLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("language");
        QTest::newRow("Chinese (China)") << QLocale(QLocale::Chinese, QLocale::China) << "zh_CN";
        QTest::newRow("Chinese (Singapore)") << QLocale(QLocale::Chinese, QLocale::Singapore) << "zh_CN";
        QTest::newRow("Chinese (Taiwan)") << QLocale(QLocale::Chinese, QLocale::Taiwan) << "zh_TW";
        QTest::newRow("Chinese (Hong Kong)") << QLocale(QLocale::Chinese, QLocale::HongKong) << "zh_TW";
        QTest::newRow("Chinese (Macao)") << QLocale(QLocale::Chinese, QLocale::Macau) << "zh_TW";
        // The territory alone would give zh_CN, as in the first row; the script has to win over
        // it.
        QTest::newRow("Chinese, Traditional script")
            << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::China) << "zh_TW";
        QTest::newRow("French (Canada)") << QLocale(QLocale::French, QLocale::Canada) << "fr";
        QTest::newRow("German (Austria)") << QLocale(QLocale::German, QLocale::Austria) << "de";
        QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan) << "ja";
        QTest::newRow("Korean") << QLocale(QLocale::Korean, QLocale::SouthKorea) << "ko";
        // A system language without a translation gets English. trSetupIn() falls back
        // differently: handed the unknown "pt", it takes simplified Chinese, as lookupRules_data()
        // shows.
        QTest::newRow("Portuguese (Brazil)") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "en";
        QTest::newRow("English (UK)") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "en";
        QTest::newRow("C") << QLocale::c() << "en";
    }

    void languageFollowsTheSystemLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, language);
        QCOMPARE(setupLanguageForLocale(locale), language);
    }

    void lookupRules_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("english") << QByteArray("setup.ok") << "en" << "OK";
        QTest::newRow("traditional Chinese") << QByteArray("setup.install") << "zh_TW" << "安裝";
        QTest::newRow("unknown language takes simplified Chinese") << QByteArray("setup.install") << "pt" << "安装";
        QTest::newRow("key in other case is no key") << QByteArray("setup.OK") << "en" << "setup.OK";
        QTest::newRow("unknown key") << QByteArray("setup.nothing") << "de" << "setup.nothing";
        // Blanks at either end are part of the text, so the lookup must not trim them.
        QTest::newRow("trailing blank kept") << QByteArray("setup.uninstallLinkPrefix") << "en" << "Uninstall ";
        QTest::newRow("simplified Chinese link prefix") << QByteArray("setup.uninstallLinkPrefix") << "zh_CN" << "卸载 ";
        QTest::newRow("two leading blanks kept") << QByteArray("setup.uninstallButton") << "en" << "  Uninstall";
        QTest::newRow("leading blank kept") << QByteArray("setup.uninstalledOk") << "en" << " was uninstalled.";
        QTest::newRow("line breaks") << QByteArray("setup.upgradedToWithDir") << "en"
                                     << "%1 was upgraded to %2.\n\nInstall folder:\n%3";
        QTest::newRow("ellipsis after a blank") << QByteArray("setup.endingProcess") << "en" << "Stopping %1 …";
    }

    void lookupRules()
    {
        QFETCH(QByteArray, key);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QCOMPARE(trSetupIn(key.constData(), language), text);
    }

    void nullKeyGivesEmptyText()
    {
        QVERIFY(trSetup(nullptr).isEmpty());
    }

    // The test runs with LC_ALL=C.UTF-8.
    void englishSystemGivesEnglishNames()
    {
        QCOMPARE(setupUiLanguage(), QStringLiteral("en"));
        QCOMPARE(trSetup("setup.cancel"), QStringLiteral("Cancel"));
        QCOMPARE(productDisplayName(), QStringLiteral("LMScreen"));
        // The version is spelled out here, so this line has to change along with the program's
        // version.
        QCOMPARE(uninstallWindowTitle(), QStringLiteral("LMScreen Uninstaller 1.0.5"));
    }
};

QTEST_GUILESS_MAIN(tst_SetupLanguage)
#include "tst_SetupLanguage.moc"
