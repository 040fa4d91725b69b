// The account page's small widgets: the e-mail combo opens its list only from the arrow strip
// (after its hook ran), the line edit and the combo ask their Tab handler first, and the link
// button changes its look while hovered.
#include "AccountTextLinkButton.h"
#include "LoginCycleLineEdit.h"
#include "LoginEmailComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

class tst_LoginWidgets : public QObject
{
    Q_OBJECT

private slots:
    void arrowStripOpensTheList_data()
    {
        QTest::addColumn<int>("fromRight");
        QTest::addColumn<bool>("opens");
        // The click lands at x = 300 - fromRight, so the rows press at 290, 270 and 269: the strip
        // begins at x = 270.
        QTest::newRow("inside the strip") << 10 << true;
        QTest::newRow("strip's left edge") << 30 << true;
        QTest::newRow("one pixel further left") << 31 << false;
    }

    void arrowStripOpensTheList()
    {
        QFETCH(int, fromRight);
        QFETCH(bool, opens);
        SettingsUi::LoginEmailComboBox combo;
        combo.setEditable(true);
        // The width must stay 300, because the click position below is worked out from that
        // number.
        combo.resize(300, 32);
        int hookRuns = 0;
        // The combo starts empty and the hook fills it, so the list can open only if the hook runs
        // before the items are counted.
        combo.beforePopupHandler = [&] {
            ++hookRuns;
            if (combo.count() == 0)
                combo.addItems({"a@example.com", "b@example.com"});
        };
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        // The line edit covers an editable combo's text area, so the click goes to it, with the
        // combo's coordinates mapped into its own.
        QTest::mouseClick(combo.lineEdit(), Qt::LeftButton, {}, combo.lineEdit()->mapFrom(&combo, QPoint(300 - fromRight, 16)));
        QCOMPARE(hookRuns, opens ? 1 : 0);
        QCOMPARE(combo.view()->isVisible(), opens);
        combo.hidePopup();
    }

    void keyboardNeverOpensTheList()
    {
        SettingsUi::LoginEmailComboBox combo;
        combo.setEditable(true);
        combo.addItems({"a@example.com"});
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        combo.setFocus();
        // F4 and Alt+Down are the keys that open the list of a plain QComboBox.
        QTest::keyClick(&combo, Qt::Key_F4);
        QTest::keyClick(&combo, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(!combo.view()->isVisible());
    }

    void noItemsOpensNothing()
    {
        SettingsUi::LoginEmailComboBox combo;
        combo.setEditable(true);
        combo.resize(300, 32);
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        // No hook is set here, so nothing can add items, and even a direct request must leave the
        // list closed.
        combo.openPopupFromArrow();
        QVERIFY(!combo.view()->isVisible());
    }

    void tabGoesToTheHandlerFirst_data()
    {
        QTest::addColumn<bool>("handlerTakesIt");
        QTest::newRow("handler moves the focus") << true;
        QTest::newRow("handler declines") << false;
    }

    void tabGoesToTheHandlerFirst()
    {
        QFETCH(bool, handlerTakesIt);
        QWidget window;
        auto* first = new SettingsUi::LoginCycleLineEdit(&window);
        auto* second = new QLineEdit(&window);
        auto* third = new QLineEdit(&window);
        // Plain Tab leads from first to second, so focus on third can only be the handler's work.
        QWidget::setTabOrder(first, second);
        QWidget::setTabOrder(second, third);
        QList<bool> asked;
        first->tabFocusHandler = [&](bool forward) {
            asked << forward;
            if (handlerTakesIt)
                third->setFocus(Qt::TabFocusReason);
            // True tells the line edit that the key is dealt with; false lets the usual Tab order
            // go on.
            return handlerTakesIt;
        };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Tab);
        // value(0) gives false for an empty list, so a handler that was never asked fails the
        // comparison instead of reading past the end.
        QCOMPARE(asked.value(0), true);
        QCOMPARE(QApplication::focusWidget(), handlerTakesIt ? third : second);
    }

    void linkButtonHover()
    {
        SettingsUi::AccountTextLinkButton link("Sign out");
        QCOMPARE(link.focusPolicy(), Qt::NoFocus);
        QCOMPARE(link.palette().color(QPalette::ButtonText), QColor("#0f172a"));
        // The hover state is set directly, so the test needs neither a shown window nor a mouse
        // pointer.
        link.applyHovered(true);
        QCOMPARE(link.palette().color(QPalette::ButtonText), QColor("#0067c0"));
        QVERIFY(link.styleSheet().contains("underline"));
        link.applyHovered(false);
        QCOMPARE(link.palette().color(QPalette::ButtonText), QColor("#0f172a"));
        QVERIFY(link.styleSheet().contains("text-decoration: none"));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_LoginWidgets)
#include "tst_LoginWidgets.moc"
