/*
 * Checks that binding a widget to a text fills it at once and that the binding survives language
 * changes. A change takes two calls in this order: applyPreference switches the language, then
 * retranslateBoundWidgets refreshes the bound widgets from the given root down. The binding is
 * kept with the widget, partly in dynamic properties that two slots read directly.
 */
#include <velkit/UiLanguage.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class tst_UiLanguageBinding : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init before each slot and each data row, so the German, Chinese or French left
    // by one case does not reach the next. The English texts expected right after binding depend
    // on it.
    void init() { UiLanguage::applyPreference("en"); }

    void boundTextsFollowALanguageChange()
    {
        QWidget window;
        auto* label = new QLabel(&window);
        auto* button = new QPushButton(&window);
        auto* edit = new QLineEdit(&window);
        // Sits two levels below the window, so the refresh has to walk the whole subtree and not
        // just the direct children.
        auto* nested = new QLabel(new QWidget(&window));
        UiLanguage::bindWidgetTitle(&window, "pin.title");
        UiLanguage::bindWidgetText(label, "tray.quit");
        UiLanguage::bindWidgetText(button, "ui.cancel");
        // The button already shows "Cancel" from the call above. Binding the tip writes the
        // tooltip and leaves that text standing, which is why it is still English after the change
        // to German.
        UiLanguage::bindWidgetTip(button, "window.close");
        UiLanguage::bindWidgetPlaceholder(edit, "ui.width");
        UiLanguage::bindWidgetText(nested, "tray.settings");
        QCOMPARE(label->text(), QStringLiteral("Quit"));
        QCOMPARE(button->toolTip(), QStringLiteral("Close"));
        QCOMPARE(button->text(), QStringLiteral("Cancel"));

        UiLanguage::applyPreference("de");
        UiLanguage::retranslateBoundWidgets(&window);
        QCOMPARE(window.windowTitle(), QStringLiteral("Bild anheften"));
        QCOMPARE(label->text(), QStringLiteral("Beenden"));
        QCOMPARE(button->toolTip(), QStringLiteral("Schließen"));
        QCOMPARE(button->text(), QStringLiteral("Cancel")); // the tip binding replaced the text binding
        QCOMPARE(edit->placeholderText(), QStringLiteral("Breite"));
        QCOMPARE(nested->text(), QStringLiteral("Einstellungen"));
    }

    // A text put together from table texts follows a language change; words no row has (a
    // server's) stay as they are; a binding to a key replaces it.
    void shownTextsFollowALanguageChange_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("german");
        QTest::newRow("a table text") << "Quit" << "Beenden";
        // The leading words have a table text and are translated; "quota 42" behind them is
        // carried over as it is.
        QTest::newRow("a server's words, marked") << "Server says: quota 42" << "Meldung des Servers: quota 42";
        QTest::newRow("words no row has") << "quota 42" << "quota 42";
        QTest::newRow("nothing") << "" << "";
    }

    void shownTextsFollowALanguageChange()
    {
        QFETCH(QString, shown);
        QFETCH(QString, german);
        QLabel label;
        UiLanguage::bindWidgetShownText(&label, shown);
        QCOMPARE(label.text(), shown);
        UiLanguage::applyPreference("de");
        UiLanguage::retranslateBoundWidgets(&label);
        QCOMPARE(label.text(), german);
        UiLanguage::applyPreference("zh_CN");
        UiLanguage::retranslateBoundWidgets(&label);
        // The expected text is derived from the English original, not from the German now on the
        // label. Going from English through German to Chinese must equal going straight to
        // Chinese, so the binding has to remember its first text and language.
        QCOMPARE(label.text(), UiLanguage::trFrom("en", shown));
        // For the row "quota 42" the label can only become "Beenden" if the key has really taken
        // the place of the shown text.
        UiLanguage::bindWidgetText(&label, "tray.quit");
        UiLanguage::applyPreference("de");
        UiLanguage::retranslateBoundWidgets(&label);
        QCOMPARE(label.text(), QStringLiteral("Beenden"));
    }

    void unknownKeyShowsTheKeyInEveryLanguage()
    {
        QLabel label;
        UiLanguage::bindWidgetText(&label, "missing.key");
        QCOMPARE(label.text(), QStringLiteral("missing.key"));
        UiLanguage::applyPreference("ja");
        UiLanguage::retranslateBoundWidgets(&label);
        QCOMPARE(label.text(), QStringLiteral("missing.key"));
    }

    void argumentsArePlacedAfterEveryChange()
    {
        QLabel two, one;
        UiLanguage::bindWidgetTextArg2(&two, "ui.imageStatus", "640", "480");
        UiLanguage::bindWidgetTextArg(&one, "ui.imageStatus", "640");
        QVERIFY(two.text().startsWith(QStringLiteral("Size 640 × 480 px")));
        // With one argument given, the second placeholder stays visible as %2 instead of being
        // dropped.
        QVERIFY(one.text().startsWith(QStringLiteral("Size 640 × %2 px")));
        UiLanguage::applyPreference("fr");
        UiLanguage::retranslateBoundWidgets(&two);
        QVERIFY(two.text().startsWith(QStringLiteral("Taille 640 × 480 px")));
    }

    void rebindingWithoutArgumentDropsTheOldArgument()
    {
        QLabel label;
        UiLanguage::bindWidgetTextArg(&label, "ui.imageStatus", "7");
        UiLanguage::bindWidgetText(&label, "ui.ok");
        QCOMPARE(label.text(), QStringLiteral("OK"));
        // "OK" has no placeholder, so the label's text could not reveal a leftover "7"; the
        // property is read to show that the argument is gone.
        QCOMPARE(label.property("uiHasArg1").toBool(), false);
    }

    void comboKeepsItsTextButStoresTheBinding()
    {
        QComboBox combo;
        combo.addItem("item");
        UiLanguage::bindWidgetText(&combo, "ui.ok");
        QCOMPARE(combo.property("uiKey").toByteArray(), QByteArray("ui.ok"));
        // The key is stored although a combo box shows its items, so binding one must not disturb
        // the current item.
        QCOMPARE(combo.currentText(), QStringLiteral("item"));
    }

    void nullArgumentsDoNothing()
    {
        QLabel label("keep");
        // The widget passed in is handed back even when nothing is bound, and a null widget gives
        // null.
        QCOMPARE(UiLanguage::bindWidgetText(&label, nullptr), &label);
        QCOMPARE(label.text(), QStringLiteral("keep"));
        QCOMPARE(UiLanguage::bindWidgetText(nullptr, "ui.ok"), nullptr);
        UiLanguage::retranslateBoundWidgets(nullptr);
    }
};

QTEST_MAIN(tst_UiLanguageBinding)
#include "tst_UiLanguageBinding.moc"
