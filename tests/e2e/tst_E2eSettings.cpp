// The settings window in the real program: opened from the tray menu, the capture hotkey is
// changed by pressing the new combination in its field (the program's own capture key, pressed
// there, is recorded and starts no capture), the window is closed; the new hotkey
// opens the capture overlay and the old one does not, and the settings file still holds the
// new key after a restart.

#include "E2eDesktop.h"

#include <support/ShortcutSettingsFile.h>

#include <QDir>
#include <QTest>

namespace {

// Where the shortcut page's controls sit in the 768 x 800 settings window: the navigation
// column is 150 px wide under a 48 px title bar (its second entry, "Shortcuts", is 40 px below
// the first), and the first capture field starts 150 + 32 + 16 + 140 px from the left.
constexpr QPoint kShortcutsNavEntry(75, 133);
constexpr QPoint kFirstCaptureField(450, 163);
constexpr QPoint kCloseButton(768 - 25, 25);

QRect geometryOf(const E2eDesktop& desktop, quint32 id)
{
    for (const E2eDesktop::Window& window : desktop.windows()) {
        if (window.id == id)
            return window.geometry;
    }
    return {};
}

bool isOverlay(const E2eDesktop& desktop, const E2eDesktop::Window& w)
{
    return w.viewable && w.geometry == QRect(QPoint(0, 0), desktop.desktopSize());
}

bool overlayShown(const E2eDesktop& desktop, qint64 pid)
{
    for (const E2eDesktop::Window& w : desktop.windowsOfProcess(pid))
        if (isOverlay(desktop, w))
            return true;
    return false;
}

void click(E2eDesktop& desktop, const QPoint& at)
{
    desktop.xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

} // namespace

class tst_E2eSettings : public QObject
{
    Q_OBJECT

private slots:
    void changeCaptureHotkeyInSettings()
    {
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        const QString settingsFile =
            QDir(QFileInfo(desktop.homePath()).dir().filePath("app")).filePath("config/screenshot.ini");

        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        const qint64 pid = E2eDesktop::processId(lm);
        const quint32 settingsWindow = desktop.openSettingsFromTray(pid);
        QVERIFY2(settingsWindow, desktop.output(lm).constData());
        QTest::qWait(300);
        const QPoint origin = geometryOf(desktop, settingsWindow).topLeft();

        // Shortcuts page, first field, the new combination.
        click(desktop, origin + kShortcutsNavEntry);
        QTest::qWait(200);
        click(desktop, origin + kFirstCaptureField);
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] hotkeys released while a shortcut field records"),
                 desktop.output(lm).constData());
        // The program's own capture key is a key like any other here: the field takes it, no
        // capture starts.
        desktop.xdotool({"key", "alt+q"});
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] hotkeys wait for the shortcut field: \"Alt+Q\""),
                 desktop.output(lm).constData());
        QTest::qWait(1000);
        QVERIFY2(!overlayShown(desktop, pid), "the capture hotkey started a capture instead of being recorded");
        desktop.xdotool({"key", "ctrl+alt+k"});
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] hotkeys wait for the shortcut field: \"Ctrl+Alt+K\""),
                 desktop.output(lm).constData());
        QCOMPARE(ShortcutSettingsFile::screenshotShortcut(settingsFile), QString("Ctrl+Alt+K"));

        // Close the window: the keys are grabbed again, the new one among them.
        click(desktop, origin + kCloseButton);
        QVERIFY2(QTest::qWaitFor([&] {
            for (const E2eDesktop::Window& w : desktop.windowsOfProcess(pid))
                if (w.id == settingsWindow && w.viewable)
                    return false;
            return true;
        }, 5000), "the settings window did not close");
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] hotkeys registered: \"Ctrl+Alt+K\""),
                 desktop.output(lm).constData());

        // The old hotkey no longer opens the overlay; the new one does.
        desktop.xdotool({"mousemove", "640", "400"});
        desktop.xdotool({"key", "alt+q"});
        QTest::qWait(1500);
        QVERIFY2(!overlayShown(desktop, pid), "the old hotkey still opens the overlay");
        desktop.xdotool({"key", "ctrl+alt+k"});
        QVERIFY2(desktop.waitForVisibleWindow(pid, [&](const E2eDesktop::Window& w) { return isOverlay(desktop, w); }),
                 desktop.output(lm).constData());
        desktop.xdotool({"key", "Escape"});
        QVERIFY(QTest::qWaitFor([&] { return !overlayShown(desktop, pid); }, 10000));

        // After a restart the file still holds it, and it is what the program registers.
        QVERIFY(desktop.terminate(lm));
        QCOMPARE(ShortcutSettingsFile::screenshotShortcut(settingsFile), QString("Ctrl+Alt+K"));
        QProcess* again = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(again, "[Screenshot] module started"), desktop.output(again).constData());
        QVERIFY2(desktop.waitForOutput(again, "[Screenshot] hotkeys registered: \"Ctrl+Alt+K\""),
                 desktop.output(again).constData());
        const qint64 againPid = E2eDesktop::processId(again);
        QTest::qWait(500);
        desktop.xdotool({"key", "ctrl+alt+k"});
        QVERIFY2(desktop.waitForVisibleWindow(againPid, [&](const E2eDesktop::Window& w) { return isOverlay(desktop, w); }),
                 desktop.output(again).constData());
        desktop.xdotool({"key", "Escape"});
        QVERIFY(desktop.terminate(again));
    }
};

QTEST_GUILESS_MAIN(tst_E2eSettings)
#include "tst_E2eSettings.moc"
