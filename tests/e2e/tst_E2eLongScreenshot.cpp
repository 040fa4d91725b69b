#include "E2eDesktop.h"

#include "support/ScrollingPage.h"

#include <QTest>

// The long screenshot as a user takes it: the hotkey, a selection over a window that scrolls a
// long page, the tool bar's long-screenshot button, automatic scrolling to the end of the page,
// copy. The clipboard then holds the whole page in one piece.
class tst_E2eLongScreenshot : public QObject
{
    Q_OBJECT

    static E2eDesktop::Window findWindow(E2eDesktop& desktop, qint64 pid, const QByteArray& name)
    {
        for (const E2eDesktop::Window& w : desktop.windowsOfProcess(pid))
            if (w.viewable && w.name == name)
                return w;
        return {};
    }

    static bool waitForOverlay(E2eDesktop& desktop, QProcess* lm)
    {
        const QSize size = desktop.desktopSize();
        return desktop.waitForVisibleWindow(E2eDesktop::processId(lm), [size](const E2eDesktop::Window& w) {
            return w.geometry == QRect(QPoint(0, 0), size);
        }) != 0;
    }

    static void click(E2eDesktop& desktop, const QPoint& p)
    {
        desktop.xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    }

    // The main tool bar lives inside the overlay; its long-screenshot button (the tenth) is found
    // by where the tool bar is laid out: 20 buttons of 24 px, 4 apart, 6 px margins, 32 px high,
    // 5 px under the selection with right edges aligned. Where that leaves the screen (a bubble
    // needs room under it too) it goes above, then under with left edges aligned, then above.
    static bool pressLongScreenshotButton(E2eDesktop& desktop, const QRect& selection)
    {
        const int barWidth = 6 + 20 * 24 + 19 * 4 + 6, barHeight = 32, gap = 5;
        const double room = 39.0 + 2.88;
        const QRect screen(QPoint(0, 0), desktop.desktopSize());
        const int right = selection.left() + selection.width(), bottom = selection.top() + selection.height();
        const struct
        {
            QPoint topLeft;
            bool below;
        } candidates[] = {
            {{right - barWidth, bottom + gap}, true},
            {{right - barWidth, selection.top() - barHeight - gap}, false},
            {{selection.left(), bottom + gap}, true},
            {{selection.left(), selection.top() - barHeight - gap}, false},
        };
        for (const auto& c : candidates) {
            const QRect bar(c.topLeft, QSize(barWidth, barHeight));
            if (bar.left() < screen.left() || bar.top() < screen.top() || bar.left() + barWidth > screen.width()
                || bar.top() + barHeight > screen.height())
                continue;
            if (c.below ? bar.top() + barHeight + room > screen.height() : bar.top() - room < screen.top())
                continue;
            const int index = 9;
            const QPoint button(bar.left() + 6 + index * 28 + 12, bar.top() + 16);
            // Between two buttons the bar shows its white face once it is up.
            const QPoint face = button + QPoint(14, 0);
            // A user clicks what is drawn: on a busy machine the bar can take seconds to show.
            const bool shown = QTest::qWaitFor([&] {
                const QRgb rgb = desktop.grabScreen(QRect(face, QSize(1, 1))).pixel(0, 0);
                return qRed(rgb) > 240 && qGreen(rgb) > 240 && qBlue(rgb) > 240;
            }, 20000);
            if (!shown) {
                qWarning() << "the capture tool bar is not where it is expected at" << bar;
                return false;
            }
            click(desktop, button);
            return true;
        }
        return false;
    }

private slots:
    void autoScrollToTheEndAndCopy_data()
    {
        QTest::addColumn<QStringList>("pageArguments");
        QTest::newRow("a page of text, blocks and rules") << QStringList();
        // Every line the same but for its number at the left edge, as in a log or a listing.
        QTest::newRow("a numbered log, 711 wide") << QStringList{"numbered", "711", "1500"};
    }
    void autoScrollToTheEndAndCopy()
    {
        QFETCH(QStringList, pageArguments);
        E2eDesktop desktop({QSize(1280, 800)});
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QProcess* lm = desktop.startLmScreen();
        // A failure's message shows only the start of the program's output; all of it follows.
        const struct OutputOnFailure {
            E2eDesktop& desktop;
            QProcess* lm;
            ~OutputOnFailure()
            {
                if (QTest::currentTestFailed())
                    qWarning().noquote() << "LMScreen wrote:\n" << desktop.output(lm);
            }
        } outputOnFailure{desktop, lm};
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());

        ScrollingPage::Options options;
        if (!pageArguments.isEmpty()) {
            options.content = ScrollingPage::Content::Numbered;
            options.width = pageArguments.value(1).toInt();
            options.contentHeight = pageArguments.value(2).toInt();
        }
        const ScrollingPage page{options};
        QProcess* pageWindow = desktop.startProgram(QStringLiteral(LM_E2E_SCROLLING_PAGE),
                                                    QStringList{"100", "80", "60"} + pageArguments);
        QVERIFY2(desktop.waitForOutput(pageWindow, "ready"), desktop.output(pageWindow).constData());
        const qint64 pagePid = E2eDesktop::processId(pageWindow);
        QVERIFY(desktop.waitForVisibleWindow(pagePid, [&](const E2eDesktop::Window& w) {
            return w.geometry.size() == QSize(page.frameWidth(), page.frameHeight());
        }));
        QRect window;
        QVERIFY(QTest::qWaitFor([&] {
            window = findWindow(desktop, pagePid, "scrolling page").geometry;
            return window.isValid() && E2eDesktop::sameRgb(desktop.grabScreen(window), page.frame(0));
        }, 10000));
        desktop.xdotool({"mousemove", "1200", "20"});

        // The capture: the hotkey, then a drag over exactly the page window.
        desktop.xdotool({"key", "alt+q"});
        QVERIFY2(waitForOverlay(desktop, lm), desktop.output(lm).constData());
        desktop.xdotool({"mousemove", QString::number(window.left()), QString::number(window.top()), "mousedown", "1"});
        desktop.xdotool({"mousemove", QString::number(window.center().x()), QString::number(window.center().y())});
        desktop.xdotool({"mousemove", QString::number(window.left() + window.width()),
                         QString::number(window.top() + window.height()), "mouseup", "1"});
        QTest::qWait(200);

        if (!pressLongScreenshotButton(desktop, window))
            QFAIL("the capture tool bar is not drawn where it belongs");

        // The mode shows its own tool bar below the selection and the preview beside it.
        const qint64 lmPid = E2eDesktop::processId(lm);
        E2eDesktop::Window toolBar;
        QVERIFY2(QTest::qWaitFor([&] {
            toolBar = findWindow(desktop, lmPid, "longScreenshotToolBar");
            return toolBar.id != 0;
        }, 10000), desktop.output(lm).constData());
        // On a busy two-core machine the panel can take longer than the default five seconds.
        QVERIFY2(QTest::qWaitFor([&] { return findWindow(desktop, lmPid, "longScreenshotPreviewPanel").id != 0; }, 20000),
                 desktop.output(lm).constData());
        // The window under the selection shows through the overlay.
        QVERIFY(QTest::qWaitFor([&] { return E2eDesktop::sameRgb(desktop.grabScreen(window.adjusted(2, 2, -2, -2)),
                                                     page.frame(0).copy(2, 2, window.width() - 4, window.height() - 4)); }));

        // Auto-scroll (the first button) runs to the end of the page, where the end tip says so.
        click(desktop, toolBar.geometry.topLeft() + QPoint(6 + 12, 16));
        QVERIFY2(desktop.waitForOutput(pageWindow, QByteArray("scroll ") + QByteArray::number(page.maxScroll()), 90000),
                 desktop.output(lm).constData());
        QVERIFY2(QTest::qWaitFor([&] { return findWindow(desktop, lmPid, "longScreenshotEndTip").id != 0; }, 30000),
                 desktop.output(lm).constData());

        // Copy (the second button) puts the long image on the clipboard and ends the capture.
        click(desktop, toolBar.geometry.topLeft() + QPoint(6 + 24 + 4 + 12, 16));
        QImage copied;
        QVERIFY(QTest::qWaitFor([&] {
            copied = QImage::fromData(desktop.clipboardPng(), "PNG");
            return !copied.isNull() && copied.height() > window.height();
        }, 10000));
        // Two pixels inside the selection on every side: the grab leaves the selection frame out.
        const QImage whole = page.expectedLongImage(0, page.maxScroll());
        const QImage expected = whole.copy(2, 2, whole.width() - 4, whole.height() - 4);
        QCOMPARE(copied.size(), expected.size());
        QVERIFY2(E2eDesktop::sameRgb(copied, expected), "the clipboard does not hold the page in one piece");
    }
};

// The expected page is drawn with fonts, which need a GUI application.
QTEST_MAIN(tst_E2eLongScreenshot)
#include "tst_E2eLongScreenshot.moc"
