// The capture hotkeys after the settings window stored new ones, on a real X server: a key
// another program holds is not taken over; the action keeps the key it has and the settings
// file says so again.

#include "CaptureExportPaths.h"
#include "WindowAdmin.h"

#include <support/XvfbSession.h>

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <cstdlib>

namespace {

// Another X client that holds Alt+E (with every lock combination) before us.
class OtherClient
{
public:
    OtherClient()
    {
        m_c = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_c);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_c);
    }
    bool holdAltE()
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, XK_e);
        if (!codes)
            return false;
        bool ok = true;
        for (uint16_t locks : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), uint16_t(XCB_MOD_MASK_2), uint16_t(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
            xcb_generic_error_t* error = xcb_request_check(
                m_c, xcb_grab_key_checked(m_c, 1, m_root, uint16_t(XCB_MOD_MASK_1 | locks), codes[0],
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            ok = ok && !error;
            std::free(error);
        }
        std::free(codes);
        return ok;
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
};

QString storedScreenshotShortcut()
{
    QSettings settings(screenshotSettingsPath(), QSettings::IniFormat);
    QString shortcut;
    const int count = settings.beginReadArray("shortcutActions/items");
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        if (settings.value("name").toString() == QString::fromUtf8("截图"))
            shortcut = settings.value("shortcut").toString();
    }
    settings.endArray();
    return shortcut;
}

} // namespace

class tst_WindowAdminHotkeyKeep : public QObject
{
    Q_OBJECT
    std::unique_ptr<XvfbSession> m_x;
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(screenshot_resources);
        m_x = std::make_unique<XvfbSession>();
        QVERIFY2(m_x->start(), qPrintable(m_x->errorString()));
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_home.filePath("app").toUtf8());
    }

    void hotkeysKeepTheirKeyWhenTheNewOneIsTaken()
    {
        QFile::remove(screenshotSettingsPath());
        WindowAdmin admin(nullptr, nullptr, nullptr, nullptr, [] {});
        QCOMPARE(admin.activeScreenshotHotkey(), QString("Alt+Q"));
        OtherClient other;
        QVERIFY(other.holdAltE());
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
        QCOMPARE(storedScreenshotShortcut(), QString("Alt+Q"));
    }

};

QTEST_MAIN(tst_WindowAdminHotkeyKeep)
#include "tst_WindowAdminHotkeyKeep.moc"
