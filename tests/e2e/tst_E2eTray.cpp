// The real LMScreen on a private X desktop with trayer as the notification area: the tray icon
// is embedded, its menu opens on a right click, Quit ends the program with 0, and a second
// start is announced by the first instance's toast.

#include "E2eDesktop.h"

#include <QTest>

namespace {

// The program's window embedded in the tray host (XEmbed reparents it into trayer).
quint32 waitForEmbeddedTrayIcon(const E2eDesktop& desktop, qint64 programPid)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (const quint32 icon = desktop.embeddedTrayIcon(programPid))
            return icon;
        QTest::qWait(50);
    }
    return 0;
}

QRect geometryOf(const E2eDesktop& desktop, quint32 id)
{
    for (const E2eDesktop::Window& window : desktop.windows()) {
        if (window.id == id)
            return window.geometry;
    }
    return {};
}

} // namespace

class tst_E2eTray : public QObject
{
    Q_OBJECT

private slots:
    void trayMenuQuit_data()
    {
        QTest::addColumn<QList<QSize>>("screens");
        QTest::newRow("one screen") << QList<QSize>{QSize(1280, 800)};
        QTest::newRow("two monitors side by side") << QList<QSize>{QSize(1280, 800), QSize(1024, 768)};
    }

    void trayMenuQuit()
    {
        QFETCH(QList<QSize>, screens);
        E2eDesktop desktop(screens);
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QSize expected(0, 0);
        for (const QSize& size : screens)
            expected = QSize(expected.width() + size.width(), std::max(expected.height(), size.height()));
        QCOMPARE(desktop.desktopSize(), expected);

        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        const qint64 pid = E2eDesktop::processId(lm);

        const quint32 icon = waitForEmbeddedTrayIcon(desktop, pid);
        QVERIFY2(icon, "the tray icon was not embedded in trayer");
        const QRect iconRect = geometryOf(desktop, icon);
        QVERIFY(!iconRect.isEmpty());

        // Right click: the menu opens as a new window of the program.
        QList<quint32> before;
        for (const E2eDesktop::Window& window : desktop.windowsOfProcess(pid)) {
            if (window.viewable)
                before << window.id;
        }
        const QPoint centre = iconRect.center();
        desktop.xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3"});
        const quint32 menu = desktop.waitForVisibleWindow(pid, [&](const E2eDesktop::Window& window) {
            return !before.contains(window.id) && window.geometry.height() > 100;
        });
        QVERIFY2(menu, desktop.output(lm).constData());

        // Quit is the last entry: Up selects it from the menu's end, Return triggers it.
        desktop.xdotool({"key", "Up", "Return"});
        QVERIFY2(lm->waitForFinished(10000), desktop.output(lm).constData());
        const QByteArray log = desktop.output(lm);
        QCOMPARE(lm->exitStatus(), QProcess::NormalExit);
        QCOMPARE(lm->exitCode(), 0);
        QVERIFY2(log.contains("[Screenshot] module stopped"), log.constData());
        QVERIFY2(log.contains("[ScreenRecorder] module stopped"), log.constData());
    }

    // Tray menu, Screenshot: the menu closes as the capture starts and is no part of the frozen
    // desktop, so a copy of where it was shows what lay under it.
    void trayMenuScreenshotLeavesTheMenuOut()
    {
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        const qint64 pid = E2eDesktop::processId(lm);
        const quint32 icon = waitForEmbeddedTrayIcon(desktop, pid);
        QVERIFY2(icon, "the tray icon was not embedded in trayer");
        // Under the menu, a window that redraws what the menu uncovers only when told to, as
        // most applications do; the desktop's own background is redrawn by the server at once.
        QProcess* page = desktop.startProgram(QStringLiteral(LM_E2E_SCROLLING_PAGE), {"860", "170", "60"});
        QVERIFY2(desktop.waitForOutput(page, "ready"), desktop.output(page).constData());
        QVERIFY(desktop.waitForVisibleWindow(E2eDesktop::processId(page), [](const E2eDesktop::Window& w) {
            return w.geometry.topLeft() == QPoint(860, 170);
        }));
        QTest::qWait(500);
        const QImage before = desktop.grabScreen();

        QList<quint32> shown;
        for (const E2eDesktop::Window& window : desktop.windowsOfProcess(pid)) {
            if (window.viewable)
                shown << window.id;
        }
        const QPoint centre = geometryOf(desktop, icon).center();
        desktop.xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3"});
        const quint32 menu = desktop.waitForVisibleWindow(pid, [&](const E2eDesktop::Window& window) {
            return !shown.contains(window.id) && window.geometry.height() > 100;
        });
        QVERIFY2(menu, desktop.output(lm).constData());
        const QRect menuRect = geometryOf(desktop, menu);
        QVERIFY(QTest::qWaitFor([&] { return !E2eDesktop::sameRgb(desktop.grabScreen(menuRect), before.copy(menuRect)); }));

        // Screenshot is the first entry.
        desktop.xdotool({"key", "Down", "Return"});
        const QSize size = desktop.desktopSize();
        QVERIFY2(desktop.waitForVisibleWindow(pid, [size](const E2eDesktop::Window& w) {
            return w.geometry == QRect(QPoint(0, 0), size);
        }), desktop.output(lm).constData());
        desktop.xdotool({"mousemove", QString::number(menuRect.left()), QString::number(menuRect.top()), "mousedown", "1"});
        desktop.xdotool({"mousemove", QString::number(menuRect.center().x()), QString::number(menuRect.center().y())});
        desktop.xdotool({"mousemove", QString::number(menuRect.left() + menuRect.width()),
                         QString::number(menuRect.top() + menuRect.height()), "mouseup", "1"});
        QTest::qWait(200);
        desktop.xdotool({"key", "ctrl+c"});
        const QImage copied = desktop.clipboardImage(10000);
        QCOMPARE(copied.size(), menuRect.size());
        QVERIFY2(E2eDesktop::sameRgb(copied, before.copy(menuRect)), "the tray menu is frozen into the capture");
        QVERIFY(desktop.terminate(lm));
    }

    void captureHotkeyWorksAsSoonAsTheTrayIconShows()
    {
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QProcess* lm = desktop.startLmScreen();
        QVERIFY(lm->waitForStarted(5000));
        const qint64 pid = E2eDesktop::processId(lm);
        // The moment the icon is there, as a user who waits for it would.
        QVERIFY2(QTest::qWaitFor([&] { return desktop.embeddedTrayIcon(pid) != 0; }, 20000), desktop.output(lm).constData());
        desktop.xdotool({"key", "alt+q"});
        const QSize size = desktop.desktopSize();
        const quint32 overlay = desktop.waitForVisibleWindow(pid, [size](const E2eDesktop::Window& w) {
            return w.geometry == QRect(QPoint(0, 0), size);
        });
        QVERIFY2(overlay, desktop.output(lm).constData());
        desktop.xdotool({"key", "Escape"});
        QVERIFY(desktop.terminate(lm));
    }

    void secondStartShowsTheAlreadyRunningToast()
    {
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QProcess* first = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(first, "[Screenshot] module started"), desktop.output(first).constData());
        const qint64 pid = E2eDesktop::processId(first);
        QVERIFY(waitForEmbeddedTrayIcon(desktop, pid));

        QProcess* second = desktop.startLmScreen();
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(desktop.output(second).contains("已有实例在运行"), desktop.output(second).constData());

        const quint32 toast = desktop.waitForVisibleWindow(
            pid, [](const E2eDesktop::Window& window) { return window.role == "recordingReadyToast"; });
        QVERIFY2(toast, desktop.output(first).constData());
        // The card sits in the bottom-right corner of the screen.
        const QRect card = geometryOf(desktop, toast);
        QVERIFY2(card.right() > 1280 / 2 && card.bottom() > 800 / 2, qPrintable(QString("card at %1,%2")
                                                                                    .arg(card.x())
                                                                                    .arg(card.y())));
        QVERIFY2(desktop.waitForOutput(first, "[Screenshot] shown already-running toast"), desktop.output(first).constData());

        QVERIFY(desktop.terminate(first));
        QCOMPARE(first->exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_E2eTray)
#include "tst_E2eTray.moc"
