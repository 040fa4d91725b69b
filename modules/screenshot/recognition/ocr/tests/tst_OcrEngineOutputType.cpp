#include "OcrEngine.h"
#include "OcrTestRoot.h"
#include "ScreenshotLanguage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

// A model whose output holds half-precision numbers or bytes instead of floats: the engine refuses
// it with its text for an unusable output and never reads it as floats (which would run past the
// data). Built twice: once with such a detection model, once with such a recognition model.
class tst_OcrEngineOutputType : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    static QImage barImage()
    {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.fillRect(QRect(40, 30, 100, 30), Qt::black);
        return image;
    }

private slots:
    void initTestCase()
    {
        const QString installed = installedOcrRoot();
        LM_REQUIRE_OCR_ROOT(installed);
        ScreenshotLanguage::applyPreference("en");
        QVERIFY(m_root.isValid());
        const QDir root(m_root.path());
        QVERIFY(root.mkpath("models"));
        QVERIFY(QFile::link(QDir(installed).filePath("libonnxruntime.so.1"), root.filePath("libonnxruntime.so.1")));
        QVERIFY(QFile::copy(QStringLiteral(LM_OCR_DET_MODEL), root.filePath("models/PP-OCRv6_det_small.onnx")));
        QVERIFY(QFile::copy(QStringLiteral(LM_OCR_REC_MODEL), root.filePath("models/PP-OCRv6_rec_small.onnx")));
        qputenv("OPALYN_OCR_ROOT", m_root.path().toUtf8());
        QVERIFY(OcrEngine::instance()->resourcesReady());
    }

    void outputIsRefused()
    {
        const QString text = ScreenshotLanguage::trSettings("ui.ocrOutputEmpty");
        QVERIFY(text != QLatin1String("ui.ocrOutputEmpty"));
#if defined(LM_OCR_DETECTION_REFUSED)
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] ONNX output refused: element type 10 is not float");
        const OcrResult result = OcrEngine::instance()->recognize(barImage());
        QVERIFY(result.ready);
        QVERIFY(result.lines.isEmpty());
        QCOMPARE(result.error, text);

        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] ONNX output refused: element type 10 is not float");
        QTest::ignoreMessage(QtWarningMsg, qPrintable("[Screenshot] OCR detect failed: " + text));
        QVERIFY(OcrEngine::instance()->detectBoxes(barImage()).isEmpty());
#elif defined(LM_OCR_RECOGNITION_REFUSED)
        // The bar is found; its line is missing, and nothing else is.
        QCOMPARE(OcrEngine::instance()->detectBoxes(barImage()).size(), 1);
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] ONNX output refused: element type 3 is not float");
        QTest::ignoreMessage(QtWarningMsg, qPrintable("[Screenshot] OCR recognize aborted: rec runSession failed: " + text));
        const OcrResult result = OcrEngine::instance()->recognize(barImage());
        QVERIFY(result.ready);
        QVERIFY(result.lines.isEmpty());
        QVERIFY(result.error.isEmpty());
#else
#error "Build with LM_OCR_DETECTION_REFUSED or LM_OCR_RECOGNITION_REFUSED"
#endif
    }
};

QTEST_MAIN(tst_OcrEngineOutputType)
#include "tst_OcrEngineOutputType.moc"
