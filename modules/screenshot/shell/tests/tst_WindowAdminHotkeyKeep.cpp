// The capture hotkeys after the settings window stored new ones, on a real X server: a key
// another program holds is not taken over; the action keeps the key it has and the settings
// file says so again. While a shortcut field records, the program's own keys are free.

#include "CaptureExportPaths.h"
#include "ScreenshotLanguage.h"
#include "SettingsDialog.h"
#include "WindowAdmin.h"

#include <support/PrivateTestHome.h>
#include <support/ShortcutSettingsFile.h>
#include <support/X11OtherClient.h>
#include <support/X11TestMain.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <xcb/xcb.h>

#include <X11/keysym.h>

class tst_WindowAdminHotkeyKeep : public QObject
{
    Q_OBJECT
    PrivateTestHome m_home;

    static QMenu* trayMenu()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("screenshotTrayMenu"))
                return qobject_cast<QMenu*>(widget);
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(screenshot_resources);
        QVERIFY(m_home.isValid());
    }

    void hotkeysKeepTheirKeyWhenTheNewOneIsTaken()
    {
        QFile::remove(screenshotSettingsPath());
        WindowAdmin admin(nullptr, nullptr, nullptr, nullptr, [] {});
        QCOMPARE(admin.activeScreenshotHotkey(), QString("Alt+Q"));
        X11OtherClient other;
        QVERIFY(other.holdWithEveryLock(XCB_MOD_MASK_1, XK_e));
        {
            QSettings settings(screenshotSettingsPath(), QSettings::IniFormat);
            settings.beginWriteArray("shortcutActions/items");
            settings.setArrayIndex(0);
            settings.setValue("name", QString::fromUtf8("截图"));
            settings.setValue("shortcut", "Alt+E");
            settings.setValue("enabled", true);
            settings.setValue("userAdded", false);
            settings.setArrayIndex(1);
            settings.setValue("name", QString::fromUtf8("自定义截图"));
            settings.setValue("shortcut", "F10");
            settings.setValue("enabled", true);
            settings.setValue("userAdded", false);
            settings.endArray();
        }
        admin.onShortcutSettingsSaved();
        QCOMPARE(admin.activeScreenshotHotkey(), QString("Alt+Q"));
        QCOMPARE(admin.activeCustomCaptureHotkey(), QString("F10"));
        QCOMPARE(ShortcutSettingsFile::screenshotShortcut(screenshotSettingsPath()), QString("Alt+Q"));
    }

    void keyTakenAtStartIsShownAsTaken()
    {
        QFile::remove(screenshotSettingsPath());
        QSettings(screenshotSettingsPath(), QSettings::IniFormat).setValue("settings/language", "en");
        X11OtherClient other;
        QVERIFY(other.holdWithEveryLock(XCB_MOD_MASK_1, XK_q));
        WindowAdmin admin(nullptr, nullptr, nullptr, nullptr, [] {});
        QCOMPARE(admin.takenHotkeys(), QStringList{"Alt+Q"});
        QMenu* menu = trayMenu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().at(0)->text(), QString("Screenshot (shortcut taken)"));

        // The Shortcuts page marks the field as held by another program.
        SettingsDialog* dialog = admin.ensureSettingsDialog();
        QCOMPARE(dialog->shortcutActionRows().at(0).shortcutEdit->property("shortcutConflictState").toString(),
                 QString("external"));
        QCOMPARE(dialog->shortcutActionRows().at(1).shortcutEdit->property("shortcutConflictState").toString(),
                 QString());
        delete dialog;
    }

    // A key stored on another keyboard (a German Ü), on a map that lacks it: told like a taken
    // key, in the tray and on the Shortcuts page.
    void keyMissingAtStartIsShownAsMissing()
    {
        QFile::remove(screenshotSettingsPath());
        {
            QSettings settings(screenshotSettingsPath(), QSettings::IniFormat);
            settings.setValue("settings/language", "en");
            settings.beginWriteArray("shortcutActions/items");
            settings.setArrayIndex(0);
            settings.setValue("name", QString::fromUtf8("截图"));
            settings.setValue("shortcut", QString::fromUtf8("Ctrl+Alt+Ü"));
            settings.setValue("enabled", true);
            settings.endArray();
        }
        WindowAdmin admin(nullptr, nullptr, nullptr, nullptr, [] {});
        QCOMPARE(admin.activeScreenshotHotkey(), QString::fromUtf8("Ctrl+Alt+Ü"));
        QCOMPARE(admin.missingHotkeys(), QStringList{QString::fromUtf8("Ctrl+Alt+Ü")});
        QVERIFY(admin.takenHotkeys().isEmpty());
        QMenu* menu = trayMenu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().at(0)->text(), QString("Screenshot (key not on keyboard)"));

        SettingsDialog* dialog = admin.ensureSettingsDialog();
        QLineEdit* field = dialog->shortcutActionRows().at(0).shortcutEdit;
        QCOMPARE(field->property("shortcutConflictState").toString(), QString("missing"));
        QCOMPARE(field->toolTip(), ScreenshotLanguage::trSettings("ui.shortcutNotOnKeyboard"));
        auto* hint = dialog->findChild<QLabel*>("settingsConflictHintLabel");
        QVERIFY(!hint->isHidden());
        QCOMPARE(hint->text(), ScreenshotLanguage::trSettings("ui.shortcutKeyMissing"));
        // Nothing was being saved: the notice says what is wrong, not that a save failed.
        QVERIFY2(!hint->text().contains("saved"), qPrintable(hint->text()));
        QCOMPARE(dialog->shortcutActionRows().at(1).shortcutEdit->property("shortcutConflictState").toString(),
                 QString());
        delete dialog;
    }

    // While a shortcut field of the settings window records, the program's own capture keys are
    // not grabbed, so that pressing one reaches the field; they are grabbed again when the field
    // loses the focus, when the window hides and when it is gone.
    void ownKeysAreFreeWhileAShortcutFieldRecords_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("focus leaves the field") << "focus out";
        QTest::newRow("window hidden") << "hide";
        QTest::newRow("window closed and gone") << "delete";
    }

    void ownKeysAreFreeWhileAShortcutFieldRecords()
    {
        QFETCH(QString, ending);
        QFile::remove(screenshotSettingsPath());
        WindowAdmin admin(nullptr, nullptr, nullptr, nullptr, [] {});
        X11OtherClient other;
        QVERIFY(!other.isFree(XCB_MOD_MASK_1, XK_q));
        QVERIFY(!other.isFree(XCB_MOD_MASK_1, XK_w));

        QPointer<SettingsDialog> dialog = admin.ensureSettingsDialog();
        dialog->show();
        QLineEdit* field = dialog->shortcutActionRows().at(0).shortcutEdit;
        QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(field, &focusIn);
        QTRY_VERIFY(other.isFree(XCB_MOD_MASK_1, XK_q));
        QVERIFY(other.isFree(XCB_MOD_MASK_1, XK_w));

        if (ending == "focus out") {
            QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(field, &focusOut);
        } else if (ending == "hide") {
            dialog->hide();
        } else {
            delete dialog.data();
        }
        QTRY_VERIFY(!other.isFree(XCB_MOD_MASK_1, XK_q));
        QVERIFY(!other.isFree(XCB_MOD_MASK_1, XK_w));
        QCOMPARE(admin.activeScreenshotHotkey(), QString("Alt+Q"));
        delete dialog.data();
    }

};

int main(int argc, char** argv)
{
    return X11TestMain::run<tst_WindowAdminHotkeyKeep>(argc, argv, X11TestMain::Display());
}

#include "tst_WindowAdminHotkeyKeep.moc"
