#include "CaptureSceneFixture.h"
#include "GraphicsScene.h"
#include "OcrSessionController.h"
#include "SelectAreaRectItem.h"

#include <QSignalSpy>
#include <QTest>

// The four recognition actions of a selection hand its pixels to the matching window request
// and end the capture session; a selection outside a scene does neither.
class tst_OcrSessionController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_grabber = installFakeScreenGrabber(QSize(800, 600)); }

    void routesTheSelectionToItsWindow_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QByteArray>("signal");
        QTest::newRow("text") << 0 << QByteArray(SIGNAL(ocrWindowRequested(QPixmap)));
        QTest::newRow("table") << 1 << QByteArray(SIGNAL(tableWindowRequested(QPixmap)));
        QTest::newRow("formula") << 2 << QByteArray(SIGNAL(formulaWindowRequested(QPixmap)));
        QTest::newRow("barcode") << 3 << QByteArray(SIGNAL(barcodeWindowRequested(QPixmap)));
    }
    void routesTheSelectionToItsWindow()
    {
        QFETCH(int, action);
        QFETCH(QByteArray, signal);
        GraphicsScene scene(nullptr, nullptr);
        scene.captureDesktop();
        scene.applyPresetSelectionRect(QRectF(10, 20, 120, 40), false);
        int ended = 0;
        scene.setSessionEndHandler([&ended] { ++ended; });
        QSignalSpy requested(&scene, signal.constData());
        QSignalSpy others(&scene, action == 0 ? SIGNAL(tableWindowRequested(QPixmap)) : SIGNAL(ocrWindowRequested(QPixmap)));

        OcrSessionController controller(scene.selectAreaRectItem);
        const std::function<void()> handlers[] = {
            [&] { controller.handleOcrRequested(); }, [&] { controller.handleTableOcrRequested(); },
            [&] { controller.handleFormulaOcrRequested(); }, [&] { controller.handleBarcodeOcrRequested(); }};
        handlers[action]();

        QCOMPARE(requested.count(), 1);
        QCOMPARE(others.count(), 0);
        const QPixmap handed = requested.first().first().value<QPixmap>();
        QCOMPARE(handed.size(), QSize(120, 40));
        QCOMPARE(handed.toImage(), scene.selectAreaRectItem->effectiveCapturePixmap().toImage());
        QTRY_COMPARE(ended, 1);
    }

    void tableActionOutsideASceneKeepsTheSessionOpen()
    {
        SelectAreaRectItem item(QRectF(0, 0, 50, 50));
        OcrSessionController controller(&item);
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] table OCR aborted: scene is null");
        controller.handleTableOcrRequested();
    }

    void missingOwnerIsReported()
    {
        OcrSessionController controller(nullptr);
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] OCR aborted: owner is null");
        controller.handleOcrRequested();
    }

    void escapeIsNeverConsumed()
    {
        SelectAreaRectItem item(QRectF(0, 0, 50, 50));
        OcrSessionController controller(&item);
        QVERIFY(!controller.consumeEscape());
    }

private:
    std::shared_ptr<FakeScreenGrabber> m_grabber;
};

QTEST_MAIN(tst_OcrSessionController)
#include "tst_OcrSessionController.moc"
