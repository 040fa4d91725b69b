// The settings window on a real X server: a combination another program holds is marked and
// never stored, and every page and the update dialog are drawn on screen (grabs saved under $LM_SETTINGS_SHOTS when set).

#include "AppUpdateDialog.h"
#include "CaptureExportPaths.h"
#include "ScreenshotLanguage.h"
#include "SettingsDialog.h"
#include "SettingsTestHome.h"

#include <support/ShortcutSettingsFile.h>
#include <support/X11OtherClient.h>
#include <support/X11TestMain.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <xcb/xcb.h>

#include <X11/keysym.h>

namespace {

// Grabs the area of the window's frame from the root window, so the picture holds what the server
// shows there, not a fresh render of the widget. With the variable unset the grab is still made
// and checked, only not written. A failed check here marks the running test as failed but returns
// only from this helper, so the caller goes on.
void saveShot(QWidget* window, const QString& name)
{
    const QByteArray dir = qgetenv("LM_SETTINGS_SHOTS");
    QApplication::processEvents();
    const QPixmap grab = window->screen()->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(),
                                                      window->frameGeometry().width(), window->frameGeometry().height());
    QVERIFY(!grab.isNull());
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        grab.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + ".png"));
    }
}

} // namespace

// Qt Test runs the private slots in the order they are declared, on one object, so m_home exists
// before initTestCase and lasts through all tests. Settings written by one test stay for the next
// unless it removes the file.
class tst_SettingsDialogX11 : public QObject
{
    Q_OBJECT
    SettingsTestHome m_home;

private slots:
    // A failure here makes Qt Test skip all the tests below.
    void initTestCase()
    {
        // Resources linked from a static library are not registered by themselves; this call
        // forces it.
        Q_INIT_RESOURCE(screenshot_resources);
        QVERIFY(m_home.isValid());
        ScreenshotLanguage::applyPreference("en");
    }

    void takenCombinationIsMarkedAndNotStored()
    {
        X11OtherClient other;
        QVERIFY(other.holdWithEveryLock(XCB_MOD_MASK_1, XK_e));
        // Starting without a stored file keeps a shortcut saved by another test, such as the F9
        // below, out of the checks.
        QFile::remove(screenshotSettingsPath());
        SettingsDialog dialog(nullptr, nullptr, nullptr, nullptr);
        dialog.show();
        QSignalSpy saved(&dialog, &SettingsDialog::shortcutSettingsSaved);
        QLineEdit* edit = dialog.shortcutActionRows().at(0).shortcutEdit;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::AltModifier);
        // sendEvent delivers straight to the field and returns when it is handled, so this test
        // needs neither focus nor waiting, and the key never passes through the X server.
        QApplication::sendEvent(edit, &press);
        QCOMPARE(edit->text(), QString("Alt+E"));
        QCOMPARE(edit->property("shortcutConflictState").toString(), QString("external"));
        QCOMPARE(edit->toolTip(), ScreenshotLanguage::trSettings("ui.shortcutTaken"));
        auto* hint = dialog.findChild<QLabel*>("settingsConflictHintLabel");
        // isHidden looks at the label's own flag. isVisible would also depend on the shortcut page
        // being the current one, and this test never selects it.
        QVERIFY(!hint->isHidden());
        QCOMPARE(hint->text(), ScreenshotLanguage::trSettings("ui.shortcutUnsavedTaken"));
        QVERIFY(dialog.hasExternalShortcutConflict());
        QCOMPARE(saved.count(), 0);
        QVERIFY(ShortcutSettingsFile::screenshotShortcut(screenshotSettingsPath()) != "Alt+E");
        saveShot(&dialog, "shortcut-conflict");

        // A free combination clears the mark and is stored.
        QKeyEvent free(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
        QApplication::sendEvent(edit, &free);
        QCOMPARE(edit->property("shortcutConflictState").toString(), QString());
        QVERIFY(hint->isHidden());
        // The spy has counted since before the first press: none for Alt+E, one for F9.
        QCOMPARE(saved.count(), 1);
        QCOMPARE(ShortcutSettingsFile::screenshotShortcut(screenshotSettingsPath()), QString("F9"));
    }

    // Pressed on the keyboard, a combination another program holds reaches the recording field
    // all the same (the server would hand it to that program): the field shows it as taken and
    // says why, and stores nothing.
    void takenCombinationPressedInTheFieldIsMarked()
    {
        X11OtherClient other;
        QVERIFY(other.holdWithEveryLock(XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL, XK_k));
        QFile::remove(screenshotSettingsPath());
        SettingsDialog dialog(nullptr, nullptr, nullptr, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        // A field on a page that is not current is not visible and could not take the focus the
        // key press needs.
        dialog.findChild<QListWidget*>("settingsNavList")->setCurrentRow(1); // the shortcut page
        QSignalSpy saved(&dialog, &SettingsDialog::shortcutSettingsSaved);
        QLineEdit* edit = dialog.shortcutActionRows().at(0).shortcutEdit;
        QVERIFY(edit->isVisible());
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());

        QProcess xdotool;
        // xdotool sends the keys through the X server, where the other program's grab applies,
        // unlike the sendEvent of the test above.
        xdotool.start("xdotool", {"key", "ctrl+alt+k"});
        QVERIFY(xdotool.waitForFinished(5000));
        QCOMPARE(xdotool.exitCode(), 0);
        // waitForFinished does not deliver the dialog's key events, so the result is polled while
        // the event loop runs.
        QTRY_COMPARE(edit->property("shortcutConflictState").toString(), QString("external"));
        QCOMPARE(edit->text(), QString("Ctrl+Alt+K"));
        auto* hint = dialog.findChild<QLabel*>("settingsConflictHintLabel");
        QVERIFY(!hint->isHidden());
        QCOMPARE(hint->text(), ScreenshotLanguage::trSettings("ui.shortcutUnsavedTaken"));
        QCOMPARE(saved.count(), 0);
        saveShot(&dialog, "shortcut-taken-pressed");

        // Leaving the field gives the keyboard back.
        dialog.shortcutActionRows().at(1).shortcutEdit->setFocus();
        edit->clearFocus();
        QTRY_VERIFY(!edit->hasFocus());
        // The second row's field has just been given the focus, so the dialog is hidden before
        // checking that no widget of the application still grabs the keyboard.
        dialog.hide();
        QCOMPARE(QWidget::keyboardGrabber(), nullptr);
    }

    void everyPageIsDrawn()
    {
        QFile::remove(screenshotSettingsPath());
        SettingsDialog dialog(nullptr, nullptr, nullptr, nullptr);
        // From (40, 40) a window of 768 by 800 ends at (808, 840), inside the 1280 by 900 given in
        // main, so the grab is not cut off.
        dialog.move(40, 40);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* nav = dialog.findChild<QListWidget*>("settingsNavList");
        auto* stack = dialog.findChild<QStackedWidget*>("settingsStack");
        for (int row = 0; row < nav->count(); ++row) {
            nav->setCurrentRow(row);
            // Runs the event loop so that the new page is laid out and painted before it is
            // measured and grabbed.
            QTest::qWait(100);
            QWidget* page = stack->currentWidget();
            QVERIFY(page->isVisible());
            saveShot(&dialog, QString("page-%1-%2").arg(row).arg(nav->item(row)->data(Qt::UserRole).toString()));
            // Every label of the page lies inside the window and is not squeezed to nothing.
            for (QLabel* label : page->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                // A label's position is relative to its parent, so it is mapped to the dialog
                // before comparing.
                const QRect r(label->mapTo(&dialog, QPoint(0, 0)), label->size());
                // The last column inside is 767: a label at x 700 may be 68 wide, but not 69.
                QVERIFY2(QRect(0, 0, 768, 800).contains(r), qPrintable(page->objectName() + ": " + label->text()));
                // Two pixels of slack: with a font height of 17, a label of 15 passes and one of
                // 14 fails. Wrapped text is held to the height of one line only.
                QVERIFY2(r.height() >= label->fontMetrics().height() - 2, qPrintable(label->text()));
            }
        }
    }

    void updateDialogPagesAreDrawn()
    {
        AppUpdateDialog update(nullptr, nullptr);
        update.move(40, 40);
        update.show();
        QVERIFY(QTest::qWaitForWindowExposed(&update));
        // The index is also cast to the page, so the names must keep the order of the enum's
        // values; index 2 gives "update-installing". A further page needs a name here and a higher
        // loop bound.
        const char* names[] = {"discover", "download", "installing", "ready"};
        for (int page = 0; page < 4; ++page) {
            update.setPage(AppUpdateDialog::Page(page));
            QTest::qWait(100);
            // The width must stay the same on these pages, while the height may grow beyond 520.
            QVERIFY(update.width() == 440 && update.height() >= 520);
            saveShot(&update, QString("update-%1").arg(names[page]));
        }
    }
};

// The windows are real X windows: the server runs before the application connects to it.
int main(int argc, char** argv)
{
    return X11TestMain::run<tst_SettingsDialogX11>(argc, argv, 1280, 900);
}
#include "tst_SettingsDialogX11.moc"
