#include "BarcodeImageView.h"
#include "ScreenshotLanguage.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

BarcodeHit hitAt(const QRectF& rect, int index = 0, bool isUrl = false)
{
    BarcodeHit hit;
    hit.rect = rect;
    hit.index = index;
    hit.text = QStringLiteral("text");
    hit.isUrl = isUrl;
    return hit;
}

QPixmap grey(const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::darkGray);
    return pixmap;
}

} // namespace

class tst_BarcodeImageView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ScreenshotLanguage::applyPreference(QStringLiteral("en")); }

    void newSourceResetsTheView()
    {
        BarcodeImageView view;
        view.resize(400, 300);
        int scaleCalls = 0;
        view.setOnScaleChanged([&] { ++scaleCalls; });
        view.setSourcePixmap(grey(QSize(100, 80)));
        view.setHits({hitAt(QRectF(0, 0, 10, 10))});
        view.zoomBy(2.0);
        view.rotateClockwise();
        scaleCalls = 0;

        view.setSourcePixmap(grey(QSize(50, 50)));
        QCOMPARE(view.hits().size(), 0);
        QCOMPARE(view.selectedIndex(), -1);
        QCOMPARE(view.effectiveScale(), 1.0);
        QCOMPARE(view.rotationDegrees(), 0);
        QCOMPARE(scaleCalls, 1);
    }

    void setHitsKeepsOrResetsTheSelectionQuietly()
    {
        BarcodeImageView view;
        view.setSourcePixmap(grey(QSize(100, 100)));
        QList<int> reported;
        view.setOnHitSelected([&](int index) { reported << index; });
        const QList<BarcodeHit> six = {hitAt({0, 0, 5, 5}), hitAt({10, 0, 5, 5}), hitAt({20, 0, 5, 5}),
                                       hitAt({30, 0, 5, 5}), hitAt({40, 0, 5, 5}), hitAt({50, 0, 5, 5})};
        view.setHits(six);
        view.selectHit(5);
        QCOMPARE(reported, QList<int>{5});
        view.setHits(six.mid(0, 3));
        QCOMPARE(view.selectedIndex(), 0);
        view.setHits({});
        QCOMPARE(view.selectedIndex(), -1);
        QCOMPARE(reported, QList<int>{5});

        view.setHits(six.mid(0, 3));
        view.selectHit(1);
        view.selectHit(1);
        view.selectHit(7);
        QCOMPARE(reported, (QList<int>{5, 1, -1}));
    }

    void rotatedBoxes_data()
    {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("0") << 0 << QRectF(10, 20, 30, 40);
        QTest::newRow("90") << 90 << QRectF(40, 10, 40, 30);
        QTest::newRow("180") << 180 << QRectF(160, 40, 30, 40);
        QTest::newRow("-90 is 270") << -90 << QRectF(20, 160, 40, 30);
    }

    void rotatedBoxes()
    {
        QFETCH(int, degrees);
        QFETCH(QRectF, expected);
        BarcodeImageView view;
        view.resize(200, 200);
        view.setSourcePixmap(grey(QSize(200, 100)));
        view.rotateBy(degrees);
        // The turned image is centred: subtract its top-left to compare in image pixels.
        const QSize turned = (view.rotationDegrees() % 180) ? QSize(100, 200) : QSize(200, 100);
        const QPointF topLeft = QPointF(200 - turned.width(), 200 - turned.height()) / 2.0;
        QCOMPARE(view.mapHitBox(QRectF(10, 20, 30, 40)).translated(-topLeft), expected);
    }

    void fourClockwiseTurnsComeBack()
    {
        BarcodeImageView view;
        view.setSourcePixmap(grey(QSize(20, 20)));
        for (int i = 0; i < 4; ++i)
            view.rotateClockwise();
        QCOMPARE(view.rotationDegrees(), 0);
    }

    void clickSelectsTheInnerBox()
    {
        BarcodeImageView view;
        view.resize(100, 100);
        view.setSourcePixmap(grey(QSize(100, 100)));
        view.setHits({hitAt({10, 10, 80, 80}), hitAt({40, 40, 20, 20})});
        QCOMPARE(view.selectedIndex(), 0);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QCOMPARE(view.selectedIndex(), 1);
        QCOMPARE(view.hitTest(QPointF(60, 60)), 1); // edge counts
        QCOMPARE(view.hitTest(QPointF(5, 5)), -1);
    }

    void wheelZoomStaysInRange()
    {
        BarcodeImageView view;
        view.resize(200, 200);
        view.setSourcePixmap(grey(QSize(100, 100)));
        const auto wheel = [&](int delta) {
            QWheelEvent event(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&view, &event);
        };
        for (int i = 0; i < 10; ++i)
            wheel(120);
        QCOMPARE(view.effectiveScale(), 8.0);
        for (int i = 0; i < 30; ++i)
            wheel(-1);
        QCOMPARE(view.effectiveScale(), 0.1);
    }

    void dragStopsWithFortyPixelsInside()
    {
        BarcodeImageView view;
        view.resize(300, 300);
        view.setSourcePixmap(grey(QSize(200, 200)));
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
        QMouseEvent move(QEvent::MouseMove, QPointF(-900, 150), view.mapToGlobal(QPointF(-900, 150)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(-900, 150));
        // Image left edge at 40 - 200: its right 40 pixels remain.
        QCOMPARE(view.mapHitBox(QRectF(0, 0, 200, 200)).left(), -160.0);
    }

    void badgesAndColours()
    {
        BarcodeImageView view;
        view.resize(100, 100);
        view.setSourcePixmap(grey(QSize(100, 100)));
        view.setHits({hitAt({0, 0, 30, 30}, 3), hitAt({50, 50, 30, 30})});
        QCOMPARE(view.overlayLabel(0), QStringLiteral("Barcode 3"));
        QCOMPARE(view.overlayLabel(1), QStringLiteral("Barcode 2"));
        QCOMPARE(view.overlayLabel(2), QString());
        QCOMPARE(view.overlayColor(0), QColor(220, 38, 38));
        QCOMPARE(view.overlayColor(1), QColor(1, 83, 229));
        QVERIFY(!view.overlayColor(-1).isValid());

        // The first box touches the top: its badge is drawn inside it, in the selection red.
        QImage shot(view.size(), QImage::Format_RGB32);
        view.render(&shot);
        QCOMPARE(shot.pixelColor(3, 12), QColor(220, 38, 38));
    }

    void contextMenuEntries_data()
    {
        QTest::addColumn<bool>("isUrl");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("target");
        QTest::newRow("text hit") << false << QPoint(65, 65) << QStringList{"Copy text"} << 1;
        QTest::newRow("url hit") << true << QPoint(65, 65) << QStringList{"Copy URL", "Open URL"} << 1;
        QTest::newRow("empty space, first hit selected") << false << QPoint(95, 5) << QStringList{"Copy text"} << 0;
    }

    void contextMenuEntries()
    {
        QFETCH(bool, isUrl);
        QFETCH(QPoint, at);
        QFETCH(QStringList, entries);
        QFETCH(int, target);
        BarcodeImageView view;
        view.resize(100, 100);
        view.setSourcePixmap(grey(QSize(100, 100)));
        view.setHits({hitAt({10, 10, 30, 30}, 1, isUrl), hitAt({50, 50, 30, 30}, 2, isUrl)});
        QList<int> copied;
        view.setOnCopyHitRequested([&](int index) { copied << index; });

        QStringList shown;
        QTimer::singleShot(0, &view, [&] {
            auto* menu = view.findChild<QMenu*>();
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                shown << action->text();
            menu->setActiveAction(menu->actions().first());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
        QCoreApplication::sendEvent(&view, &event);
        QCOMPARE(shown, entries);
        QCOMPARE(copied, QList<int>{target});
        QCOMPARE(view.selectedIndex(), target);
    }

    void noSelectionNoMenu()
    {
        BarcodeImageView view;
        view.resize(100, 100);
        view.setSourcePixmap(grey(QSize(100, 100)));
        bool menuShown = false;
        QTimer::singleShot(0, &view, [&] {
            if (auto* menu = view.findChild<QMenu*>()) {
                menuShown = true;
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), view.mapToGlobal(QPoint(50, 50)));
        QCoreApplication::sendEvent(&view, &event);
        QTest::qWait(0);
        QVERIFY(!menuShown);
    }

    void withoutImageNothingMoves()
    {
        BarcodeImageView view;
        int scaleCalls = 0;
        view.setOnScaleChanged([&] { ++scaleCalls; });
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] barcode zoom aborted: pixmap is null");
        view.zoomBy(2.0);
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] barcode rotate aborted: pixmap is null");
        view.rotateClockwise();
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] barcode original scale aborted: pixmap is null");
        view.resetToOriginalScale();
        QCOMPARE(scaleCalls, 0);
        QCOMPARE(view.effectiveScale(), 1.0);
    }
};

QTEST_MAIN(tst_BarcodeImageView)
#include "tst_BarcodeImageView.moc"
