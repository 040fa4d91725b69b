#include "CaptureSceneFixture.h"
#include "CaptureOverlayFixture.h"
#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "LongScreenshotSessionController.h"
#include "LongScreenshotSizeBadgeWidget.h"
#include "LongScreenshotToolBarWidget.h"
#include "LongScreenshotWheelHook.h"
#include "LongScreenshotWheelInjector.h"
#include "MainToolBar.h"
#include "SelectAreaRectItem.h"

#include <ScreenshotLanguage.h>
#include <support/ScrollingPage.h>
#include <support/WidgetTextFit.h>

#include <QClipboard>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QShortcut>
#include <QTest>
#include <QTimer>

namespace {

// The screen a long screenshot sees: a window showing a ScrollingPage at some scroll offset on
// a grey desktop. Wheel notches sent by automatic scrolling scroll the page, as a real window
// would; the screen grabber shows the result.
class ScrollingPageScreen : public LongScreenshotWheelInjector
{
public:
    ScrollingPageScreen(std::shared_ptr<FakeScreenGrabber> grabber, const ScrollingPage::Options& options,
                        const QPoint& windowPos)
        : m_grabber(std::move(grabber))
        , page(options)
        , window(windowPos, QSize(page.frameWidth(), page.frameHeight()))
    {
        m_grabber->setGrabHook([this] { ++grabs; });
        paint();
    }

    bool sendWheel(const QPoint& globalPos, int delta) override
    {
        notchPositions.append(globalPos);
        if (noise) {
            noiseSeed += 1;
        } else {
            scroll = page.clampScroll(scroll + (delta < 0 ? notchPixels : -notchPixels));
        }
        paint();
        return true;
    }
    void release() override { ++releases; }

    void scrollBy(int pixels)
    {
        scroll = page.clampScroll(scroll + pixels);
        paint();
    }

    void paint()
    {
        QImage root(QGuiApplication::primaryScreen()->geometry().size(), QImage::Format_RGB32);
        root.fill(QColor(90, 90, 90));
        QPainter painter(&root);
        if (noise) {
            // Content that never repeats: no two frames overlap.
            QImage image(window.size(), QImage::Format_RGB32);
            QRandomGenerator random(noiseSeed);
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] = 0xff000000u | random.generate();
            }
            painter.drawImage(window.topLeft(), image);
        } else if (!drawn) {
            painter.fillRect(window, Qt::white);
        } else {
            painter.drawImage(window.topLeft(), page.frame(scroll));
        }
        painter.end();
        m_grabber->setImage(root);
    }

    std::shared_ptr<FakeScreenGrabber> m_grabber;
    ScrollingPage page;
    QRect window;
    int scroll = 0;
    int notchPixels = 60;
    bool noise = false;
    bool drawn = true; // false: the window has yet to draw its content
    quint32 noiseSeed = 1;
    int grabs = 0;
    int releases = 0;
    QList<QPoint> notchPositions;
};

QImage rgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// Counts how often the watched windows are hidden.
class HideCounter : public QObject
{
public:
    int hides = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The long screenshot over a window that scrolls a known page: the mode, automatic and manual
// scrolling, when automatic scrolling stops and why, and the windows of the mode.
class tst_LongScreenshotSession : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeScreenGrabber> m_grabber;
    std::shared_ptr<ScrollingPageScreen> m_screen;

    ScrollingPageScreen& setUpScreen(const ScrollingPage::Options& options, const QPoint& windowPos = QPoint(100, 60))
    {
        m_screen = std::make_shared<ScrollingPageScreen>(m_grabber, options, windowPos);
        LongScreenshotWheelInjector::install(m_screen);
        return *m_screen;
    }

    static ScrollingPage::Options pageOptions()
    {
        ScrollingPage::Options options;
        options.width = 420;
        options.contentHeight = 1600;
        options.viewportHeight = 400;
        return options;
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(screenshot_resources);
        QStandardPaths::setTestModeEnabled(true);
        m_grabber = installFakeScreenGrabber(QGuiApplication::primaryScreen()->geometry().size());
    }

    void cleanup()
    {
        LongScreenshotWheelInjector::install(nullptr);
        m_screen.reset();
    }

    void autoScrollStitchesTheWholePage_data()
    {
        QTest::addColumn<int>("header");
        QTest::addColumn<int>("footer");
        QTest::newRow("plain page") << 0 << 0;
        QTest::newRow("fixed header and footer") << 40 << 30;
    }
    void autoScrollStitchesTheWholePage()
    {
        QFETCH(int, header);
        QFETCH(int, footer);
        ScrollingPage::Options options = pageOptions();
        options.headerHeight = header;
        options.footerHeight = footer;
        ScrollingPageScreen& screen = setUpScreen(options);
        CaptureOverlayFixture session(screen.window);
        SelectAreaRectItem* item = session.item;
        QVERIFY(item);

        item->handleMainToolBarLongScreenshot(true);
        QVERIFY(item->longScreenshotActive);
        QVERIFY(session.scene.longScreenshotActive);
        QCOMPARE(item->stitchService.parts.size(), 1); // the baseline
        QVERIFY(item->longAutoScrollButton);
        item->longAutoScrollButton->click();
        QVERIFY(item->longAutoScrollActive);
        QCOMPARE(item->longAutoScrollButton->toolTip(), ScreenshotLanguage::trSettings("ui.stopScroll"));

        QVERIFY(QTest::qWaitFor([&] { return !item->longAutoScrollActive; }, 60000));
        QCOMPARE(screen.scroll, screen.page.maxScroll());
        // Each notch went to the middle of the selection.
        QVERIFY(!screen.notchPositions.isEmpty());
        QCOMPARE(screen.notchPositions.first(), QRectF(screen.window).center().toPoint());
        const QImage expected = screen.page.expectedLongImage(0, screen.page.maxScroll());
        const QImage inset = expected.copy(2, 2, expected.width() - 4, expected.height() - 4);
        QCOMPARE(rgb(item->stitchService.stitchedImage), rgb(inset));
        QVERIFY(item->longEndTip && item->longEndTip->isVisible());
        QCOMPARE(item->longEndTipLabel->text(), ScreenshotLanguage::trSettings("ui.reachedBottom"));
        QVERIFY(!item->longAutoScrollButton->isChecked());
        QCOMPARE(item->longAutoScrollButton->toolTip(), ScreenshotLanguage::trSettings("ui.autoScrollDown"));

        // Copy hands on the long image and ends the capture.
        QGuiApplication::clipboard()->clear();
        item->handleMainToolBarCopy();
        QCOMPARE(rgb(QGuiApplication::clipboard()->image()), rgb(inset));
        QVERIFY(QTest::qWaitFor([&] { return session.ended == 1; }));
    }

    void sizeLimitEndsWithItsOwnMessage()
    {
        ScrollingPageScreen& screen = setUpScreen(pageOptions());
        CaptureOverlayFixture session(screen.window);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        LongStitchLimits limits;
        limits.maxHeight = 700;
        item->stitchService.setLimits(limits);
        item->setLongAutoScrollActive(true);
        QVERIFY(QTest::qWaitFor([&] { return !item->longAutoScrollActive; }, 60000));
        QVERIFY(item->stitchService.sizeLimitReached());
        QVERIFY(item->stitchService.stitchedImage.height() <= 700);
        QVERIFY(screen.scroll < screen.page.maxScroll());
        QVERIFY(item->longEndTip->isVisible());
        QCOMPARE(item->longEndTipLabel->text(), ScreenshotLanguage::trSettings("ui.longSizeLimit"));
        QVERIFY(item->longEndTipLabel->text() != ScreenshotLanguage::trSettings("ui.reachedBottom"));
    }

    // Content that never overlaps: every step has three captures without a match; the third
    // such step ends automatic scrolling, with a reason and not as the end of the page.
    void framesThatNeverMatchStopAfterThreeSteps()
    {
        ScrollingPageScreen& screen = setUpScreen(pageOptions());
        screen.noise = true;
        screen.paint();
        CaptureOverlayFixture session(screen.window);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        const int baselineGrabs = screen.grabs;
        item->setLongAutoScrollActive(true);
        QVERIFY(QTest::qWaitFor([&] { return !item->longAutoScrollActive; }, 60000));
        QCOMPARE(screen.notchPositions.size(), 6);     // three steps of two notches
        // The first frame checked once more before the first notch, then a capture and two
        // retries per step.
        QCOMPARE(screen.grabs - baselineGrabs, 1 + 9);
        QCOMPARE(item->stitchService.parts.size(), 1);
        QVERIFY(item->longEndTip->isVisible());
        QCOMPARE(item->longEndTipLabel->text(), ScreenshotLanguage::trSettings("ui.longNoMatch"));
    }

    // The last step brings only 4 rows, too few for template matching; the grab that confirms
    // the window at rest adds them. The step after it moves nothing, which is the end of the page.
    void lastFewRowsAreKept()
    {
        ScrollingPage::Options options = pageOptions();
        options.contentHeight = options.viewportHeight + 10 * 120 + 4;
        ScrollingPageScreen& screen = setUpScreen(options);
        CaptureOverlayFixture session(screen.window);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        item->setLongAutoScrollActive(true);
        QVERIFY(QTest::qWaitFor([&] { return !item->longAutoScrollActive; }, 60000));
        QCOMPARE(screen.scroll, screen.page.maxScroll());
        QCOMPARE(item->longEndTipLabel->text(), ScreenshotLanguage::trSettings("ui.reachedBottom"));
        const QImage expected = screen.page.expectedLongImage(0, 10 * 120 + 4);
        QCOMPARE(rgb(item->stitchService.stitchedImage), rgb(expected.copy(2, 2, expected.width() - 4, expected.height() - 4)));
    }

    // The window under the selection draws itself only after the overlay has opened its hole
    // over it, a while after the first grab; automatic scrolling starts at once. The first
    // frame is taken again once the window is drawn, and the whole page is stitched.
    // The user starts scrolling as soon as the window shows: automatically at once, or by hand
    // a moment later.
    void firstFrameWaitsForTheWindowToBeDrawn_data()
    {
        QTest::addColumn<int>("drawnAfterMs");
        QTest::addColumn<bool>("byHand");
        QTest::newRow("drawn at once, automatic") << 0 << false;
        QTest::newRow("drawn 400 ms late, automatic") << 400 << false;
        QTest::newRow("drawn 1 s late, automatic") << 1000 << false;
        QTest::newRow("drawn 400 ms late, by hand") << 400 << true;
        QTest::newRow("drawn 1 s late, by hand") << 1000 << true;
    }
    void firstFrameWaitsForTheWindowToBeDrawn()
    {
        QFETCH(int, drawnAfterMs);
        QFETCH(bool, byHand);
        ScrollingPage::Options options = pageOptions();
        options.contentHeight = options.viewportHeight + 180;
        ScrollingPageScreen& screen = setUpScreen(options);
        screen.drawn = false;
        screen.paint();
        CaptureOverlayFixture session(screen.window);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        QTimer::singleShot(drawnAfterMs, &session.scene, [&screen] {
            screen.drawn = true;
            screen.paint();
        });
        QVERIFY(QTest::qWaitFor([&] { return screen.drawn; }));
        if (byHand) {
            QTest::qWait(400);
            for (int i = 0; i < 3; ++i)
                item->processLongScreenshotDelta(-120);
            screen.scrollBy(180);
            QVERIFY(QTest::qWaitFor([&] { return !item->longManualBurstOpen; }));
        } else {
            item->setLongAutoScrollActive(true);
            QVERIFY(QTest::qWaitFor([&] { return !item->longAutoScrollActive; }, 60000));
            QCOMPARE(item->longEndTipLabel->text(), ScreenshotLanguage::trSettings("ui.reachedBottom"));
        }
        QCOMPARE(screen.scroll, screen.page.maxScroll());
        const QImage expected = screen.page.expectedLongImage(0, screen.page.maxScroll());
        QCOMPARE(rgb(item->stitchService.stitchedImage), rgb(expected.copy(2, 2, expected.width() - 4, expected.height() - 4)));
    }

    // A page that does not move ends after the first capture and its two retries (after the
    // check of the first frame before the first notch).
    void unchangedPageEndsAfterTwoRetries()
    {
        ScrollingPageScreen& screen = setUpScreen(pageOptions());
        screen.notchPixels = 0;
        CaptureOverlayFixture session(screen.window);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        const int baselineGrabs = screen.grabs;
        item->setLongAutoScrollActive(true);
        QVERIFY(QTest::qWaitFor([&] { return !item->longAutoScrollActive; }, 20000));
        QCOMPARE(screen.notchPositions.size(), 2);
        QCOMPARE(screen.grabs - baselineGrabs, 1 + 3);
        QCOMPARE(item->longEndTipLabel->text(), ScreenshotLanguage::trSettings("ui.reachedBottom"));
    }

    // A burst of wheel turns: one snapshot for the first turn, one after the last; the stitcher
    // gets both. The window had settled by the first, so the second finds nothing new, which
    // is not the end of the page.
    void manualWheelBurstIsThrottled()
    {
        ScrollingPageScreen& screen = setUpScreen(pageOptions());
        CaptureOverlayFixture session(screen.window);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        const int baselineGrabs = screen.grabs;
        for (int i = 0; i < 5; ++i) {
            screen.scrollBy(30);
            item->processLongScreenshotDelta(-120);
        }
        QCOMPARE(item->longLastScrollDelta, -120);
        QVERIFY(QTest::qWaitFor([&] { return screen.grabs - baselineGrabs == 2; }));
        QTest::qWait(700); // anything else pending would have run by now
        QCOMPARE(screen.grabs - baselineGrabs, 2);
        QCOMPARE(item->stitchService.parts.size(), 2);
        QCOMPARE(item->stitchService.stitchedImage.height(), 396 + 150);
        QVERIFY(!item->longEndTip || !item->longEndTip->isVisible());
    }

    // Scrolling by hand, three turns at a time: the long image grows to the page's last row, and
    // the end tip shows only once a burst moves nothing. The window scrolls at once, or only
    // after the first snapshot of the burst (a busy application), or in small steps over a
    // while (smooth scrolling).
    void handScrollingEndsAtTheBottom_data()
    {
        QTest::addColumn<int>("lastRows");
        QTest::addColumn<int>("lagMs");
        QTest::addColumn<int>("smoothSteps");
        QTest::newRow("last burst moves a full step") << 180 << 0 << 1;
        QTest::newRow("last burst moves 25 rows") << 25 << 0 << 1;
        QTest::newRow("last burst moves 4 rows") << 4 << 0 << 1;
        QTest::newRow("slow window, last burst moves 25 rows") << 25 << 300 << 1;
        QTest::newRow("smooth scrolling, last burst moves 25 rows") << 25 << 0 << 6;
    }
    void handScrollingEndsAtTheBottom()
    {
        QFETCH(int, lastRows);
        QFETCH(int, lagMs);
        QFETCH(int, smoothSteps);
        ScrollingPage::Options options = pageOptions();
        options.contentHeight = options.viewportHeight + 5 * 180 + lastRows;
        ScrollingPageScreen& screen = setUpScreen(options);
        CaptureOverlayFixture session(screen.window);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        const auto tipShown = [&] { return item->longEndTip && item->longEndTip->isVisible(); };
        // Three turns of 60 rows each; the window moves by them lagMs later, in smoothSteps
        // steps 120 ms apart. Done once the window has moved and a snapshot found it at rest.
        const auto burst = [&] {
            const int target = screen.page.clampScroll(screen.scroll + 180);
            for (int i = 0; i < 3; ++i)
                item->processLongScreenshotDelta(-120);
            const int from = screen.scroll;
            for (int step = 1; step <= smoothSteps; ++step) {
                const int to = from + (target - from) * step / smoothSteps;
                QTimer::singleShot(lagMs + 120 * (step - 1), &session.scene, [&screen, to] {
                    screen.scroll = to;
                    screen.paint();
                });
            }
            return QTest::qWaitFor([&] {
                return screen.scroll == target && !item->longManualBurstOpen;
            }, 10000);
        };
        int bursts = 0;
        while (screen.scroll < screen.page.maxScroll()) {
            QVERIFY(burst());
            QVERIFY2(!tipShown(), qPrintable(QStringLiteral("end tip at scroll %1").arg(screen.scroll)));
            QVERIFY(++bursts <= 6);
        }
        const QImage expected = screen.page.expectedLongImage(0, screen.page.maxScroll());
        const QImage inset = expected.copy(2, 2, expected.width() - 4, expected.height() - 4);
        QCOMPARE(rgb(item->stitchService.stitchedImage), rgb(inset));

        // At the bottom, turns move nothing: that is the end of the page, and nothing is added.
        QVERIFY(burst());
        QVERIFY(tipShown());
        QCOMPARE(item->longEndTipLabel->text(), ScreenshotLanguage::trSettings("ui.reachedBottom"));
        QCOMPARE(rgb(item->stitchService.stitchedImage), rgb(inset));
    }

    void wheelDuringAutoScrollOnlyRecordsTheDelta()
    {
        ScrollingPageScreen& screen = setUpScreen(pageOptions());
        screen.notchPixels = 0;
        CaptureOverlayFixture session(screen.window);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        item->setLongAutoScrollActive(true);
        const int generation = item->longCaptureGeneration;
        item->processLongScreenshotDelta(240);
        QCOMPARE(item->longLastScrollDelta, 240);
        QCOMPARE(item->longCaptureGeneration, generation);
        QCOMPARE(item->longLastManualSnapshotMs, qint64(0));
    }

    void switchingOffDropsThePendingSnapshot()
    {
        ScrollingPageScreen& screen = setUpScreen(pageOptions());
        CaptureOverlayFixture session(screen.window);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        const int baselineGrabs = screen.grabs;
        item->processLongScreenshotDelta(-120);
        item->setLongScreenshotMode(false);
        QTest::qWait(700);
        QCOMPARE(screen.grabs, baselineGrabs);
        QVERIFY(item->stitchService.parts.isEmpty());
    }

    // Every way out gives the pointer back to the overlay and lets go of the wheel listener and
    // the XTest connection.
    void everyWayOutReleasesInput_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("mode switched off") << "off";
        QTest::newRow("copy") << "copy";
        QTest::newRow("session destroyed") << "destroy";
        QTest::newRow("selection replaced") << "replace";
        QTest::newRow("escape") << "escape";
    }
    void everyWayOutReleasesInput()
    {
        QFETCH(QString, way);
        ScrollingPageScreen& screen = setUpScreen(pageOptions());
        auto session = std::make_unique<CaptureOverlayFixture>(screen.window);
        SelectAreaRectItem* item = session->item;
        item->setLongScreenshotMode(true);
        item->setLongAutoScrollActive(true);
        QCOMPARE(longScreenshotWheelHookTarget(), item);
        QVERIFY(session->view->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!session->view->mask().isEmpty());
        QVERIFY(session->view->mask().contains(QPoint(5, 5)));
        QVERIFY(!session->view->mask().contains(screen.window.center()));
        QVERIFY(session->view->windowHandle()->flags() & Qt::WindowTransparentForInput);
        const int releases = screen.releases;

        if (way == "off") {
            item->setLongScreenshotMode(false);
        } else if (way == "copy") {
            item->handleMainToolBarCopy();
            QVERIFY(QTest::qWaitFor([&] { return session->ended == 1; }));
            session->scene.prepareForSessionDestroy();
        } else if (way == "destroy") {
            session->scene.prepareForSessionDestroy();
        } else if (way == "replace") {
            session->scene.applyPresetSelectionRect(QRectF(10, 10, 50, 50), false);
        } else if (way == "escape") {
            item->setLongAutoScrollActive(false);
            QVERIFY(session->scene.longScreenshotEscShortcut);
            emit session->scene.longScreenshotEscShortcut->activated();
            QVERIFY(QTest::qWaitFor([&] { return session->ended == 1; }));
            session->scene.prepareForSessionDestroy();
        }
        QCOMPARE(longScreenshotWheelHookTarget(), nullptr);
        QVERIFY(!longScreenshotWheelHookInstalled());
        QVERIFY(screen.releases > releases);
        QVERIFY(!session->view->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!session->view->viewport()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(session->view->mask().isEmpty());
        QVERIFY(!(session->view->windowHandle()->flags() & Qt::WindowTransparentForInput));
        QVERIFY(!session->scene.longScreenshotEscShortcut || way == "off");
        session.reset();
        QCOMPARE(longScreenshotWheelHookTarget(), nullptr);
    }

    void escapeIsIgnoredWhileAutoScrolling()
    {
        ScrollingPageScreen& screen = setUpScreen(pageOptions());
        screen.notchPixels = 0;
        CaptureOverlayFixture session(screen.window);
        session.item->setLongScreenshotMode(true);
        session.item->setLongAutoScrollActive(true);
        emit session.scene.longScreenshotEscShortcut->activated();
        QTest::qWait(50);
        QCOMPARE(session.ended, 0);
        QVERIFY(session.item->longScreenshotActive);
    }

    // The preview sits beside the selection, right if it fits, else left, its bottom level with
    // the selection's, inside the screen's available area shrunk by 8.
    void previewPanelPlacement_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<bool>("right");
        QTest::newRow("room on the right") << QRect(40, 100, 200, 300) << true;
        QTest::newRow("at the right edge") << QRect(500, 100, 250, 300) << false;
        QTest::newRow("narrow selection") << QRect(300, 200, 120, 200) << true;
    }
    void previewPanelPlacement()
    {
        QFETCH(QRect, selection);
        QFETCH(bool, right);
        ScrollingPageScreen& screen = setUpScreen(pageOptions());
        Q_UNUSED(screen);
        CaptureOverlayFixture session(selection);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        QWidget* panel = item->m_longPreviewPanel;
        QVERIFY(panel && panel->isVisible());
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry().adjusted(8, 8, -8, -8);
        const QRect g = panel->frameGeometry();
        QVERIFY2(a.contains(g), qPrintable(QStringLiteral("%1 outside").arg(g.x())));
        QVERIFY(g.width() <= 390);
        QCOMPARE(g.bottom(), selection.y() + selection.height());
        if (right)
            QCOMPARE(g.left(), selection.x() + selection.width() + 12);
        else
            QCOMPARE(g.right(), selection.left() - 12 - 1);
        // The baseline is shown scaled, no wider than the selection (its corners mapped into the
        // view, both counted: one more than the width).
        QVERIFY(!item->longPreviewLabel->pixmap().isNull());
        QVERIFY(item->longPreviewLabel->width() <= std::min(390, selection.width() + 1));
        QCOMPARE(item->longSizeBadgeLabel->text(),
                 ScreenshotLanguage::trSettings("ui.thumbnailSize")
                     .arg(item->stitchService.stitchedImage.width())
                     .arg(item->stitchService.stitchedImage.height()));
    }

    // The preview's size badge shows its text whole in every language, also in a preview as
    // narrow as a narrow selection makes it: there the numbers go without the word.
    void sizeBadgeFitsThePreview_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QRect>("selection");
        for (const char* language : {"zh_CN", "zh_TW", "en", "ja", "ko", "fr", "de"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, narrow").arg(QLatin1String(language))))
                << QString::fromLatin1(language) << QRect(300, 200, 95, 200);
            QTest::newRow(qPrintable(QStringLiteral("%1, wide").arg(QLatin1String(language))))
                << QString::fromLatin1(language) << QRect(110, 100, 380, 300);
        }
    }

    void sizeBadgeFitsThePreview()
    {
        QFETCH(QString, language);
        QFETCH(QRect, selection);
        ScreenshotLanguage::applyPreference(language);
        setUpScreen(pageOptions());
        CaptureOverlayFixture session(selection);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        QWidget* panel = item->m_longPreviewPanel;
        QVERIFY(panel && panel->isVisible() && item->longSizeBadgeHost->isVisible());
        const QStringList problems = WidgetTextFit::problems(panel);
        ScreenshotLanguage::applyPreference(QStringLiteral("en"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        const QSize size = item->stitchService.stitchedImage.size();
        QVERIFY2(item->longSizeBadgeLabel->text().endsWith(QStringLiteral("%1*%2").arg(size.width()).arg(size.height())),
                 qPrintable(item->longSizeBadgeLabel->text()));
    }

    // Each grab hides the windows of the mode that lie over the selection, and only those: a
    // window hidden and shown again goes through the window manager each time, which on a busy
    // machine can leave it off the screen.
    void grabsHideOnlyWindowsOverTheSelection_data()
    {
        QTest::addColumn<QPoint>("windowPos");
        QTest::addColumn<int>("pageWidth");
        QTest::addColumn<bool>("windowsOver");
        QTest::newRow("windows beside the selection") << QPoint(20, 60) << 200 << false;
        QTest::newRow("selection under the windows") << QPoint(0, 0) << 800 << true;
    }
    void grabsHideOnlyWindowsOverTheSelection()
    {
        QFETCH(QPoint, windowPos);
        QFETCH(int, pageWidth);
        QFETCH(bool, windowsOver);
        ScrollingPage::Options options = pageOptions();
        options.width = pageWidth;
        options.viewportHeight = windowsOver ? 600 : 400;
        options.contentHeight = options.viewportHeight + 480;
        ScrollingPageScreen& screen = setUpScreen(options, windowPos);
        CaptureOverlayFixture session(screen.window);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        QVERIFY(item->longScreenshotToolBar->isVisible());
        QVERIFY(item->m_longPreviewPanel->isVisible());
        HideCounter counter;
        item->longScreenshotToolBar->installEventFilter(&counter);
        item->m_longPreviewPanel->installEventFilter(&counter);
        const QRect grabbed = screen.window.adjusted(2, 2, -2, -2);
        const bool over = item->longScreenshotToolBar->frameGeometry().intersects(grabbed)
            || item->m_longPreviewPanel->frameGeometry().intersects(grabbed);
        QCOMPARE(over, windowsOver);

        item->setLongAutoScrollActive(true);
        QVERIFY(QTest::qWaitFor([&] { return !item->longAutoScrollActive; }, 60000));
        QCOMPARE(screen.scroll, screen.page.maxScroll());
        if (windowsOver)
            QVERIFY(counter.hides > 0);
        else
            QCOMPARE(counter.hides, 0);
        QVERIFY(item->longScreenshotToolBar->isVisible());
        QVERIFY(item->m_longPreviewPanel->isVisible());
        const QImage expected = screen.page.expectedLongImage(0, screen.page.maxScroll());
        QCOMPARE(rgb(item->stitchService.stitchedImage), rgb(expected.copy(2, 2, expected.width() - 4, expected.height() - 4)));
    }

    void hintBeforeTheFirstStrip()
    {
        ScrollingPageScreen& screen = setUpScreen(pageOptions());
        screen.m_grabber->setUnavailableReason(QStringLiteral("test"));
        CaptureOverlayFixture session(QRect(40, 100, 200, 300));
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        screen.m_grabber->setUnavailableReason(QString());
        QVERIFY(item->stitchService.parts.isEmpty());
        QCOMPARE(item->longPreviewLabel->text(), ScreenshotLanguage::trSettings("ui.scrollToStitch"));
        QVERIFY(item->longPreviewLabel->width() <= 390 && item->longPreviewLabel->height() <= 260);
        const QRect g = item->selectedGlobalRect();
        QCOMPARE(item->longSizeBadgeLabel->text(),
                 ScreenshotLanguage::trSettings("ui.thumbnailSize").arg(g.width()).arg(g.height()));
    }

    void toolBarPlacement_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<bool>("clamped");
        QTest::newRow("below the selection") << QRect(100, 100, 300, 200) << false;
        QTest::newRow("selection at the bottom of the screen") << QRect(100, -1, 300, 200) << true;
    }
    void toolBarPlacement()
    {
        QFETCH(QRect, selection);
        QFETCH(bool, clamped);
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        if (selection.top() < 0)
            selection.moveBottom(a.bottom());
        setUpScreen(pageOptions());
        CaptureOverlayFixture session(selection);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        QWidget* bar = item->longScreenshotToolBar;
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->height(), 32);
        QCOMPARE(bar->x(), selection.left() + selection.width() - bar->width());
        if (clamped)
            QCOMPARE(bar->y(), a.bottom() - bar->height());
        else
            QCOMPARE(bar->y(), selection.top() + selection.height() + 5);
        for (const char* name : {"longAutoScrollButton", "pushButton_19", "pushButton_21", "pushButton_20"}) {
            auto* button = bar->findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY2(button, name);
            QCOMPARE(button->size(), QSize(24, 24));
            QVERIFY(!button->icon().pixmap(16, 16).isNull());
        }
    }

    // The capture tool bar makes way for the long-screenshot bar while the mode lasts; its
    // long-screenshot button keeps the checked look, and comes back unchecked afterwards.
    void mainToolBarHandsOver_data()
    {
        QTest::addColumn<bool>("fromButton");
        QTest::newRow("tool bar button") << true;
        QTest::newRow("mode switched on") << false;
    }
    void mainToolBarHandsOver()
    {
        QFETCH(bool, fromButton);
        ScrollingPageScreen& screen = setUpScreen(pageOptions());
        CaptureOverlayFixture session(screen.window);
        SelectAreaRectItem* item = session.item;
        MainToolBar* bar = item->ownMainToolBar();
        QVERIFY(bar && item->mainToolBarProxy());
        QVERIFY(item->mainToolBarProxy()->isVisible());
        QPushButton* button = bar->form()->longScreenshotButton;
        QVERIFY(!button->isChecked());

        if (fromButton)
            button->click();
        else
            item->setLongScreenshotMode(true);
        QVERIFY(item->longScreenshotActive);
        QVERIFY(!item->mainToolBarProxy()->isVisible());
        QVERIFY(button->isChecked());
        QVERIFY(item->longScreenshotToolBar);

        item->setLongScreenshotMode(false);
        QVERIFY(!item->longScreenshotActive);
        QVERIFY(item->mainToolBarProxy()->isVisible());
        QVERIFY(!button->isChecked());
    }

    void windowsAreRebuiltAfterDestroy()
    {
        setUpScreen(pageOptions());
        CaptureOverlayFixture session(QRect(100, 100, 200, 200));
        LongScreenshotSessionController* controller = session.item->longScreenshotController();
        controller->ensureLongScreenshotToolBar();
        controller->ensureLongPreviewWidget();
        controller->ensureLongEndTip();
        controller->destroyLongUiWidgets();
        QVERIFY(!session.item->longScreenshotToolBar && !session.item->m_longPreviewPanel && !session.item->longEndTip);
        QVERIFY(!session.item->longAutoScrollButton && !session.item->longAutoScrollTimer && !session.item->longPreviewLabel);
        controller->ensureLongScreenshotToolBar();
        controller->ensureLongPreviewWidget();
        QVERIFY(session.item->longScreenshotToolBar && session.item->m_longPreviewPanel);
    }
};

QTEST_MAIN(tst_LongScreenshotSession)
#include "tst_LongScreenshotSession.moc"
