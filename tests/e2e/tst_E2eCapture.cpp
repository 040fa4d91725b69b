#include "E2eDesktop.h"
#include "E2ePatternWindow.h"

#include <QTest>

namespace {

int brightness(QRgb rgb)
{
    return qRed(rgb) + qGreen(rgb) + qBlue(rgb);
}

} // namespace

// The capture as a user does it: the hotkey freezes the desktop under a shade, hovering offers
// the window under the cursor, a drag selects, Ctrl+C copies exactly the selected pixels, and
// Escape leaves the clipboard alone.
class tst_E2eCapture : public QObject
{
    Q_OBJECT

    static bool waitForOverlay(E2eDesktop& desktop, QProcess* lm)
    {
        const QSize size = desktop.desktopSize();
        return desktop.waitForVisibleWindow(E2eDesktop::processId(lm), [size](const E2eDesktop::Window& w) {
            return w.geometry == QRect(QPoint(0, 0), size);
        }) != 0;
    }

    static bool waitForNoOverlay(E2eDesktop& desktop, QProcess* lm)
    {
        const QSize size = desktop.desktopSize();
        return QTest::qWaitFor([&] {
            for (const E2eDesktop::Window& w : desktop.windowsOfProcess(E2eDesktop::processId(lm)))
                if (w.viewable && w.geometry == QRect(QPoint(0, 0), size))
                    return false;
            return true;
        }, 10000);
    }

    void captureAndCopy(const QList<QSize>& screens, const QRect& patternRect, const QRect& selection)
    {
        E2eDesktop desktop(screens);
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());

        E2ePatternWindow pattern(desktop.display(), patternRect);
        QVERIFY(pattern.c && pattern.window);
        const QPoint inside = patternRect.center();
        QVERIFY(QTest::qWaitFor([&] {
            const QImage probe = desktop.grabScreen(QRect(inside, QSize(1, 1)));
            return !probe.isNull() && brightness(probe.pixel(0, 0)) > 0;
        }, 10000));
        QTest::qWait(300); // the window manager has framed and placed it
        desktop.xdotool({"mousemove", "5", "400"});
        const QImage before = desktop.grabScreen();
        QVERIFY(!before.isNull());

        // The hotkey freezes the desktop under a shade.
        desktop.xdotool({"key", "alt+q"});
        QVERIFY2(waitForOverlay(desktop, lm), desktop.output(lm).constData());
        const QPoint outside(selection.right() + 40, selection.bottom() + 40);
        QVERIFY(QTest::qWaitFor([&] {
            return brightness(desktop.grabScreen(QRect(outside, QSize(1, 1))).pixel(0, 0))
                < brightness(before.pixel(outside)) * 3 / 4 + 1;
        }, 5000));

        // Hovering the pattern window offers its frame: no shade inside it, shade outside.
        desktop.xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y())});
        const QPoint probe = inside + QPoint(-patternRect.width() / 4, patternRect.height() / 4);
        QVERIFY2(QTest::qWaitFor([&] {
            return (desktop.grabScreen(QRect(probe, QSize(1, 1))).pixel(0, 0) & 0xffffff)
                == (before.pixel(probe) & 0xffffff);
        }, 5000), "the hovered window is not offered");

        // A drag selects; Ctrl+C copies exactly the selected pixels.
        desktop.xdotool({"mousemove", QString::number(selection.left()), QString::number(selection.top()), "mousedown", "1"});
        desktop.xdotool({"mousemove", QString::number(selection.center().x()), QString::number(selection.center().y())});
        desktop.xdotool({"mousemove", QString::number(selection.left() + selection.width()),
                         QString::number(selection.top() + selection.height()), "mouseup", "1"});
        QTest::qWait(200);
        desktop.xdotool({"key", "ctrl+c"});
        QVERIFY2(waitForNoOverlay(desktop, lm), desktop.output(lm).constData());
        QImage copied;
        QVERIFY(QTest::qWaitFor([&] {
            copied = QImage::fromData(desktop.clipboardPng(), "PNG");
            return !copied.isNull();
        }, 5000));
        QCOMPARE(copied.size(), selection.size());
        QVERIFY2(E2eDesktop::sameRgb(copied, before.copy(selection)), "the clipboard does not hold the selected pixels");

        // Escape in a second session leaves the clipboard as it was.
        desktop.xdotool({"key", "alt+q"});
        QVERIFY(waitForOverlay(desktop, lm));
        desktop.xdotool({"mousemove", "30", "300", "mousedown", "1", "mousemove", "90", "360", "mouseup", "1"});
        desktop.xdotool({"key", "Escape"});
        QVERIFY(waitForNoOverlay(desktop, lm));
        QCOMPARE(QImage::fromData(desktop.clipboardPng(), "PNG").size(), selection.size());

        // A second hotkey while the overlay shows is ignored: still one overlay.
        desktop.xdotool({"key", "alt+q"});
        QVERIFY(waitForOverlay(desktop, lm));
        desktop.xdotool({"key", "alt+q"});
        QTest::qWait(300);
        int overlays = 0;
        for (const E2eDesktop::Window& w : desktop.windowsOfProcess(E2eDesktop::processId(lm)))
            overlays += w.viewable && w.geometry.size() == desktop.desktopSize();
        QCOMPARE(overlays, 1);
        desktop.xdotool({"key", "Escape"});
        QVERIFY(waitForNoOverlay(desktop, lm));
        QVERIFY(desktop.terminate(lm));
    }

private slots:
    // The pointer stops on a screen's last pixel: a drag there takes the last column and row in.
    void dragToAScreenCornerTakesItsLastPixels_data()
    {
        QTest::addColumn<QList<QSize>>("screens");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("selection");
        QTest::newRow("one screen, corner to corner") << QList<QSize>{QSize(1280, 800)} << QPoint(0, 0)
                                                      << QPoint(1279, 799) << QRect(0, 0, 1280, 800);
        QTest::newRow("two screens, the left one's corner") << QList<QSize>{QSize(1280, 800), QSize(1024, 768)}
                                                            << QPoint(600, 300) << QPoint(1279, 799) << QRect(600, 300, 680, 500);
        QTest::newRow("two screens, the lower right one's corner") << QList<QSize>{QSize(1280, 800), QSize(1024, 768)}
                                                                   << QPoint(1500, 200) << QPoint(2303, 767)
                                                                   << QRect(1500, 200, 804, 568);
    }
    void dragToAScreenCornerTakesItsLastPixels()
    {
        QFETCH(QList<QSize>, screens);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRect, selection);
        E2eDesktop desktop(screens);
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        desktop.xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
        QTest::qWait(300);
        const QImage before = desktop.grabScreen();

        desktop.xdotool({"key", "alt+q"});
        QVERIFY2(waitForOverlay(desktop, lm), desktop.output(lm).constData());
        desktop.xdotool({"mousedown", "1"});
        desktop.xdotool({"mousemove", QString::number((from.x() + to.x()) / 2), QString::number((from.y() + to.y()) / 2)});
        desktop.xdotool({"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
        QTest::qWait(200);
        desktop.xdotool({"key", "ctrl+c"});
        QVERIFY2(waitForNoOverlay(desktop, lm), desktop.output(lm).constData());
        const QImage copied = desktop.clipboardImage(10000);
        QCOMPARE(copied.size(), selection.size());
        QVERIFY2(E2eDesktop::sameRgb(copied, before.copy(selection)), "the clipboard does not hold the selected pixels");
        QVERIFY(desktop.terminate(lm));
    }

    // Started with just a few descriptors more than it holds when idle, the program survives the
    // hotkey: the capture works, or a message says why it cannot start. Either way it stays up
    // and ends cleanly on SIGTERM.
    void shortOfDescriptors_data()
    {
        QTest::addColumn<int>("headroom");
        for (int headroom : {1, 2, 3, 4, 6, 8, 10})
            QTest::addRow("%d above idle", headroom) << headroom;
    }
    void shortOfDescriptors()
    {
        QFETCH(int, headroom);
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        // What it holds when idle, its next capture's overlay prepared.
        QProcess* free = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(free, "[Screenshot] next capture overlay prepared"), desktop.output(free).constData());
        const int idle = E2eDesktop::openDescriptors(E2eDesktop::processId(free));
        QVERIFY(idle > 0);
        QVERIFY(desktop.terminate(free));

        QProcess* lm = desktop.startLmScreen(QString(), idle + headroom);
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        QTest::qWait(1500); // past the moment the next overlay would be prepared
        desktop.xdotool({"key", "alt+q"});
        const QSize size = desktop.desktopSize();
        const quint32 shown = desktop.waitForVisibleWindow(E2eDesktop::processId(lm), [size](const E2eDesktop::Window& w) {
            return w.geometry == QRect(QPoint(0, 0), size) || w.name.contains("could not start");
        });
        QVERIFY2(shown != 0, desktop.output(lm).constData());
        QCOMPARE(lm->state(), QProcess::Running);
        if (desktop.geometryOf(shown).size() == size) {
            // The capture works: it ends as any does.
            desktop.xdotool({"key", "Escape"});
            QVERIFY2(waitForNoOverlay(desktop, lm), desktop.output(lm).constData());
        }
        QTest::qWait(500);
        QCOMPARE(lm->state(), QProcess::Running);
        QVERIFY2(desktop.terminate(lm), "SIGTERM did not end the program");
        QCOMPARE(lm->exitStatus(), QProcess::NormalExit);
        QCOMPARE(lm->exitCode(), 0);
        QVERIFY2(!desktop.output(lm).contains("Too many open files"), desktop.output(lm).constData());
    }

    void oneScreen()
    {
        captureAndCopy({QSize(1280, 800)}, QRect(300, 200, 420, 300), QRect(250, 150, 300, 200));
    }

    // Two monitors of different sizes side by side: one overlay covers both, and a window and a
    // selection across the seam are offered and copied as on one screen.
    void twoScreens()
    {
        captureAndCopy({QSize(1280, 800), QSize(1024, 768)}, QRect(1100, 200, 420, 300), QRect(1150, 250, 300, 200));
    }
};

QTEST_GUILESS_MAIN(tst_E2eCapture)
#include "tst_E2eCapture.moc"
