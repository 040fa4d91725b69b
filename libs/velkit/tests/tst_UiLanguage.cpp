/*
 * Checks how UiLanguage looks up texts by key and by Chinese message, normalises preferences, maps
 * locales and switches Qt's own texts. The current language is process-wide state that
 * applyPreference sets and nothing here resets, and Qt Test runs slots in declaration order, so a
 * slot after the first that expects a certain language applies it itself. A slot ending in _data
 * fills the table for the slot it is named after, which then runs once per row.
 */
#include <velkit/UiLanguage.h>

#include <QApplication>
#include <QTest>
#include <QThread>

#include <atomic>

class tst_UiLanguage : public QObject
{
    Q_OBJECT
private slots:
    void beforeAnyPreferenceTextsAreSimplifiedChinese()
    {
        // Must run first: nothing has applied a preference yet.
        QCOMPARE(UiLanguage::currentUiLanguage(), QStringLiteral("zh_CN"));
        QCOMPARE(UiLanguage::tr("tray.quit"), QString::fromUtf8("退出"));
        QCOMPARE(UiLanguage::productDisplayName(), QString::fromUtf8("Lumaro截图"));
    }

    void lookupFallsBackToTheKey()
    {
        // A missing key comes back as its own text, which the thread test at the end relies on to
        // recognise a failed lookup.
        QCOMPARE(UiLanguage::tr("no.such.key"), QStringLiteral("no.such.key"));
        // Null input has no key to fall back to. QString's comparison treats null and empty as
        // equal, so either result passes here and on the next line.
        QCOMPARE(UiLanguage::tr(static_cast<const char*>(nullptr)), QString());
        QCOMPARE(UiLanguage::tr(QString()), QString());
    }

    void lookupFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en tray") << "en" << "tray.quit" << "Quit";
        QTest::newRow("de tray") << "de" << "tray.quit" << "Beenden";
        QTest::newRow("zh_TW settings") << "zh_TW" << "tray.settings" << QString::fromUtf8("設置");
        // Every language is named in its own words, whatever the UI language.
        QTest::newRow("language.en in zh_CN") << "zh_CN" << "language.en" << "English";
        QTest::newRow("language.en in zh_TW") << "zh_TW" << "language.en" << "English";
        QTest::newRow("language.en in ja") << "ja" << "language.en" << "English";
        QTest::newRow("language.en in ko") << "ko" << "language.en" << "English";
        QTest::newRow("language.en in fr") << "fr" << "language.en" << "English";
        QTest::newRow("language.en in de") << "de" << "language.en" << "English";
        QTest::newRow("language.zhCn in en") << "en" << "language.zhCn" << QString::fromUtf8("简体中文");
        QTest::newRow("language.zhCn in zh_TW") << "zh_TW" << "language.zhCn" << QString::fromUtf8("简体中文");
        QTest::newRow("language.zhCn in ja") << "ja" << "language.zhCn" << QString::fromUtf8("简体中文");
        QTest::newRow("language.zhCn in de") << "de" << "language.zhCn" << QString::fromUtf8("简体中文");
        QTest::newRow("language.zhTw in en") << "en" << "language.zhTw" << QString::fromUtf8("繁體中文");
        QTest::newRow("language.de in ja") << "ja" << "language.de" << "Deutsch";
    }

    void lookupFollowsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The row's string serves both as the preference and as the expected current language, so
        // it has to be a code such as zh_TW; a name such as "english" would not equal the reported
        // code.
        UiLanguage::applyPreference(language);
        QCOMPARE(UiLanguage::currentUiLanguage(), language);
        QCOMPARE(UiLanguage::tr(key), expected);
    }

    void chineseMessagesInTheUiLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact entry") << "en" << QString::fromUtf8("下载失败") << "Download failed";
        // Only the part up to the full-width colon has a translation. The text carried behind it,
        // "Disk full", must reach the German sentence unchanged.
        QTest::newRow("entry with a carried text") << "de" << QString::fromUtf8("无法保存安装包：Disk full")
                                                   << "Das Paket kann nicht gespeichert werden: Disk full";
        QTest::newRow("Chinese UI keeps it") << "zh_CN" << QString::fromUtf8("下载失败") << QString::fromUtf8("下载失败");
        // A message without an entry is passed through, so the user still sees the Chinese wording
        // rather than nothing.
        QTest::newRow("unknown text unchanged") << "en" << QString::fromUtf8("某个未知的错误") << QString::fromUtf8("某个未知的错误");
        QTest::newRow("empty") << "en" << QString() << QString();
    }

    void chineseMessagesInTheUiLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, chinese);
        QFETCH(QString, expected);
        UiLanguage::applyPreference(language);
        QCOMPARE(UiLanguage::trChinese(chinese), expected);
    }

    // French "Enregistrer" can mean both to record and to save. The two texts are compared with
    // each other, so either wording may change as long as they stay apart.
    void frenchRecordAndSaveDiffer()
    {
        UiLanguage::applyPreference("fr");
        QVERIFY(UiLanguage::tr("toolbar.record") != UiLanguage::tr("tableOcr.save"));
    }

    void productNameFollowsTheLanguage()
    {
        UiLanguage::applyPreference("zh_TW");
        // Traditional Chinese shows the same name as simplified Chinese does in the first slot;
        // French takes the Latin one.
        QCOMPARE(UiLanguage::productDisplayName(), QString::fromUtf8("Lumaro截图"));
        UiLanguage::applyPreference("fr");
        QCOMPARE(UiLanguage::productDisplayName(), QStringLiteral("LMScreen"));
    }

    // The rows fix three rules: codes match only in their exact case, language names match in any
    // case and without surrounding blanks, and whatever is not recognised becomes "system". So "
    // english " gives "en", while "EN" gives "system".
    void normalizePreferenceKey_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "system";
        QTest::newRow("blanks") << "   " << "system";
        QTest::newRow("chinese follow system") << QString::fromUtf8("跟随系统") << "system";
        QTest::newRow("zh") << "zh" << "zh_CN";
        QTest::newRow("zh_CN in capitals") << "ZH_CN" << "system";
        QTest::newRow("traditional in simplified script") << QString::fromUtf8("繁体中文") << "zh_TW";
        QTest::newRow("english any case, trimmed") << " english " << "en";
        QTest::newRow("EN is not a code") << "EN" << "system";
        QTest::newRow("japanese name") << QString::fromUtf8("日文") << "ja";
        QTest::newRow("korean traditional name") << QString::fromUtf8("韓文") << "ko";
        // The capital Ç has to be folded too, so lowering ASCII letters alone would not find this
        // name.
        QTest::newRow("francais upper") << QString::fromUtf8("FRANÇAIS") << "fr";
        QTest::newRow("french") << "french" << "fr";
        QTest::newRow("german") << "GERMAN" << "de";
        QTest::newRow("deutsch") << "deutsch" << "de";
        QTest::newRow("other language") << "es" << "system";
    }

    void normalizePreferenceKey()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(UiLanguage::normalizePreferenceKey(value), expected);
    }

    void uiLanguageForLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh_CN") << QLocale("zh_CN") << "zh_CN";
        // Chinese splits by region and script: Hong Kong, Macao and Taiwan lead to zh_TW.
        QTest::newRow("zh_HK") << QLocale(QLocale::Chinese, QLocale::HongKong) << "zh_TW";
        QTest::newRow("zh_MO") << QLocale(QLocale::Chinese, QLocale::Macao) << "zh_TW";
        // Singapore on its own implies simplified script, so this row passes only if the locale's
        // script is looked at as well as its territory.
        QTest::newRow("zh_Hant_SG") << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Singapore)
                                    << "zh_TW";
        QTest::newRow("zh_TW") << QLocale("zh_TW") << "zh_TW";
        QTest::newRow("fr_CA") << QLocale("fr_CA") << "fr";
        QTest::newRow("de_AT") << QLocale("de_AT") << "de";
        QTest::newRow("ja") << QLocale("ja_JP") << "ja";
        QTest::newRow("ko") << QLocale("ko_KR") << "ko";
        // A locale without a UI language ends at English, whereas the same language as a stored
        // preference ends at "system".
        QTest::newRow("es") << QLocale("es_ES") << "en";
    }

    void uiLanguageForLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        QCOMPARE(UiLanguage::uiLanguageForLocale(locale), expected);
    }

    void effectiveLanguageOfANamedPreference()
    {
        QCOMPARE(UiLanguage::effectiveUiLanguage(QString::fromUtf8("日本語")), QStringLiteral("ja"));
        // Both sides are worked out on the same machine, so the check holds whatever the system
        // locale is.
        QCOMPARE(UiLanguage::effectiveUiLanguage("nonsense"), UiLanguage::effectiveUiLanguage("system"));
    }

    void qtBaseTranslationFollowsTheLanguage()
    {
        UiLanguage::applyPreference("de");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
        UiLanguage::applyPreference("en");
        // English is the source text, which translate returns when no translator answers. The
        // German translator from the step before must therefore be out of use by now, or
        // "Abbrechen" would still appear.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        UiLanguage::applyPreference("fr");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    }

    void workersMayLookUpWhileTheLanguageChanges()
    {
        std::atomic<bool> stop{false};
        std::atomic<int> bad{0};
        QList<QThread*> workers;
        for (int i = 0; i < 4; ++i) {
            // The lambda holds stop and bad by reference, so they must outlive the threads; the
            // slot has to join every worker before it returns.
            workers << QThread::create([&] {
                while (!stop.load()) {
                    const QString text = UiLanguage::tr("tray.quit");
                    // An empty text or the bare key means the lookup missed while the language was
                    // being switched. Each language in the list below therefore needs a text for
                    // tray.quit.
                    if (text.isEmpty() || text == QLatin1String("tray.quit"))
                        ++bad;
                }
            });
            workers.last()->start();
        }
        const QStringList languages = {"zh_CN", "zh_TW", "en", "ja", "ko", "fr", "de"};
        // 200 changes over 7 languages make 28 full rounds and 4 more steps, so the last one
        // applied is index 199 % 7 = 3, "ja".
        for (int i = 0; i < 200; ++i)
            UiLanguage::applyPreference(languages.at(i % languages.size()));
        // Must come before the waits, because the workers loop until they see it.
        stop = true;
        for (QThread* t : workers) {
            t->wait();
            delete t;
        }
        // Compared only after the joins: QCOMPARE leaves the slot on failure, and running threads
        // would then use locals that are gone.
        QCOMPARE(bad.load(), 0);
    }
};

QTEST_MAIN(tst_UiLanguage)
#include "tst_UiLanguage.moc"
