/*
 * Checks formula recognition in two layers: the pixel preparation alone, with synthetic images and
 * computed positions, and the loader, with ONNX models placed in a root of the test's own. The
 * loader tests create a FormulaTestRoot, point OPALYN_OCR_ROOT at it, add files and then call
 * ensure(), which looks for them. They skip where create() fails. Rows from a _data slot feed the
 * slot of the same name.
 */
#include "FormulaTestRoot.h"
#include "LoadedFormula.h"

#include <QMutexLocker>
#include <QTest>

#include <cmath>

namespace {

constexpr float kBlack = (0.0f - 0.7931f) / 0.1738f;
constexpr float kWhite = (1.0f - 0.7931f) / 0.1738f;

// The canvas rows and columns (of the first channel) that are not black padding.
QRect contentOf(const std::vector<float>& values, int height, int width)
{
    // Starts empty and grows to the bounding rectangle, so black pixels between lighter ones still
    // count, and an entirely black canvas gives an empty rectangle.
    QRect content;
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            if (values[size_t(i) * size_t(width) + size_t(j)] > kBlack + 1e-3f)
                content |= QRect(j, i, 1, 1);
        }
    }
    return content;
}

} // namespace

class tst_LoadedFormula : public QObject
{
    Q_OBJECT

private slots:
    // Test mode redirects the writable locations of QStandardPaths, and this slot runs before the
    // tests, so paths obtained there stay out of the user's own data folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void flatImageIsFittedAndCentred()
    {
        QImage image(2000, 100, QImage::Format_RGB32);
        image.fill(qRgb(255, 255, 255));
        std::vector<float> values;
        fillFormulaNetInput(image, 3, 384, 384, &values);
        QCOMPARE(values.size(), size_t(3 * 384 * 384));
        // The width decides the scale: 384 / 2000 = 0.192, so 100 rows become 19, and (384 - 19) /
        // 2 puts the first at row 182.
        QCOMPARE(contentOf(values, 384, 384), QRect(0, 182, 384, 19));
        const size_t plane = 384 * 384;
        // Row 190 lies in the band of rows 182 to 200; the channels follow each other as whole
        // planes, so the same offset is tried in each.
        const size_t inside = 190 * 384 + 10;
        QCOMPARE(values[inside], kWhite);
        QCOMPARE(values[plane + inside], kWhite);
        QCOMPARE(values[2 * plane + inside], kWhite);
        QCOMPARE(values[0], kBlack);
    }

    void inkIsCroppedAndEnlarged()
    {
        // One dark pixel in the corner: a 5 x 5 crop, enlarged to the shorter target side and
        // centred on the wider canvas.
        QImage image(50, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setPixel(0, 0, qRgb(0, 0, 0));
        std::vector<float> values;
        fillFormulaNetInput(image, 1, 384, 480, &values);
        QCOMPARE(values.size(), size_t(384 * 480));
        // The 384 x 384 square leaves (480 - 384) / 2 = 48 columns on each side. The black ink in
        // its corner does not shrink the rectangle, as white pixels further along row 0 and column
        // 48 reach the same edges.
        QCOMPARE(contentOf(values, 384, 480), QRect(48, 0, 384, 384));
        QCOMPARE(values[size_t(383) * 480 + 48], kWhite);
        QCOMPARE(values[size_t(0) * 480 + 48], kBlack); // the ink itself
    }

    void unusableArgumentsLeaveTheBuffer_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::newRow("null image") << QImage() << 3 << 384 << 384;
        QTest::newRow("no channels") << formulaTestImage() << 0 << 384 << 384;
        QTest::newRow("no height") << formulaTestImage() << 3 << 0 << 384;
        QTest::newRow("no width") << formulaTestImage() << 3 << 384 << 0;
    }

    void unusableArgumentsLeaveTheBuffer()
    {
        QFETCH(QImage, image);
        QFETCH(int, channels);
        QFETCH(int, height);
        QFETCH(int, width);
        std::vector<float> values{42.0f};
        // An announced message that never comes fails the test, so each row also proves the
        // warning.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] formula preprocess aborted: invalid image or tensor shape");
        fillFormulaNetInput(image, channels, height, width, &values);
        QCOMPARE(values, std::vector<float>{42.0f});
    }

    void missingFilesAreRetried()
    {
        FormulaTestRoot root;
        if (!root.create())
            QSKIP("The ONNX Runtime library is not installed: run scripts/setup.");
        qputenv("OPALYN_OCR_ROOT", root.path().toUtf8());

        LoadedFormula loaded;
        // The same object is asked again after each file is added, so a failed ensure() must not
        // be remembered as final.
        QVERIFY(!loaded.ensure());
        QCOMPARE(loaded.error, QStringLiteral("公式识别资源未就绪"));
        QVERIFY(root.addModel("formula_ids.onnx", QStringLiteral("PP-FormulaNet-S_infer.onnx")));
        QVERIFY(!loaded.ensure());
        QVERIFY(!loaded.session.handle.env); // no environment while the tokenizer is missing
        QVERIFY(root.addTokenizer(QStringLiteral("PP-FormulaNet-S_tokenizer.json")));
        QVERIFY2(loaded.ensure(), qPrintable(loaded.error));
        QVERIFY(loaded.ready);

        // Once loaded, the files no longer matter.
        QVERIFY(QFile::remove(root.modelsPath(QStringLiteral("PP-FormulaNet-S_infer.onnx"))));
        QVERIFY(loaded.ensure());
    }

    void decodesTheModelOutput_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("latex");
        QTest::addColumn<QString>("error");

        // Decoding stops at </s>: the ids after it are never read.
        QTest::newRow("int64 ids") << "formula_ids.onnx" << "x^{2}+y^{2}=1." << QString();
        QTest::newRow("int32 ids") << "formula_ids_int32.onnx" << "x^{2}+y^{2}=1." << QString();
        QTest::newRow("float scores, first maximum wins") << "formula_logits.onnx" << "\\frac{a}{b}" << QString();
        // The longest answer that still decodes: one id more, as in the next row, reaches the
        // limit of 1000 and yields an error instead of a cut-off formula.
        QTest::newRow("999 ids decoded") << "formula_999.onnx" << QString(999, QLatin1Char('x')) << QString();
        QTest::newRow("1000 ids: no end token") << "formula_runaway.onnx" << QString() << "未识别到公式";
    }

    void decodesTheModelOutput()
    {
        QFETCH(QString, model);
        QFETCH(QString, latex);
        QFETCH(QString, error);
        FormulaTestRoot root;
        if (!root.create())
            QSKIP("The ONNX Runtime library is not installed: run scripts/setup.");
        qputenv("OPALYN_OCR_ROOT", root.path().toUtf8());
        QVERIFY(root.addModel(model.toLatin1().constData()));
        QVERIFY(root.addTokenizer());

        LoadedFormula loaded;
        QVERIFY2(loaded.ensure(), qPrintable(loaded.error));
        QCOMPARE(loaded.session.imageInput, QStringLiteral("x"));
        QCOMPARE(loaded.session.outputNames.size(), 1);
        QCOMPARE(QList<int>({loaded.session.channels, loaded.session.height, loaded.session.width}),
                 QList<int>({3, 384, 384}));
        // Announced for the runaway row alone, since the other rows would fail for want of the
        // warning.
        if (model == QLatin1String("formula_runaway.onnx"))
            QTest::ignoreMessage(QtWarningMsg, "[Screenshot] formula decode aborted: hit max tokens= 1000");
        const FormulaResult result = runRecognize(&loaded, formulaTestImage());
        QCOMPARE(result.latex, latex);
        QCOMPARE(result.error, error);
        // ready holds in the runaway row too: it tells of the loaded model, not of a formula
        // found.
        QVERIFY(result.ready);
        QVERIFY(result.hits.isEmpty());

        const FormulaResult nullImage = runRecognize(&loaded, QImage());
        QCOMPARE(nullImage.error, QStringLiteral("选区图像无效"));
        QVERIFY(nullImage.latex.isEmpty());
    }

    void imageSizeFromTheInputShape_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QList<int>>("chw");
        QTest::newRow("{batch, 3, 384, 384}") << "formula_ids.onnx" << QList<int>{3, 384, 384};
        // Symbolic height and width give no numbers, so 384 x 384 is the expected fallback.
        QTest::newRow("{batch, 3, height, width}") << "formula_logits.onnx" << QList<int>{3, 384, 384};
        QTest::newRow("{1, 1, 480, 640}") << "formula_grey_480x640.onnx" << QList<int>{1, 480, 640};
        // Channels come last in this shape, yet the session reports them first, as for the other
        // rows.
        QTest::newRow("{1, 384, 384, 3}") << "formula_channels_last.onnx" << QList<int>{3, 384, 384};
    }

    void imageSizeFromTheInputShape()
    {
        QFETCH(QString, model);
        QFETCH(QList<int>, chw);
        FormulaTestRoot root;
        if (!root.create())
            QSKIP("The ONNX Runtime library is not installed: run scripts/setup.");
        qputenv("OPALYN_OCR_ROOT", root.path().toUtf8());
        QVERIFY(root.addModel(model.toLatin1().constData()));
        QVERIFY(root.addTokenizer());

        LoadedFormula loaded;
        QVERIFY2(loaded.ensure(), qPrintable(loaded.error));
        QCOMPARE(QList<int>({loaded.session.channels, loaded.session.height, loaded.session.width}), chw);
    }

    void invalidTokenizerIsNotReady()
    {
        FormulaTestRoot root;
        if (!root.create())
            QSKIP("The ONNX Runtime library is not installed: run scripts/setup.");
        qputenv("OPALYN_OCR_ROOT", root.path().toUtf8());
        QVERIFY(root.addModel("formula_ids.onnx"));
        // The file exists but does not parse, and the caller sees the same error as for a missing
        // one.
        QFile file(root.modelsPath(QStringLiteral("tokenizer.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not json");
        file.close();

        LoadedFormula loaded;
        QVERIFY(!loaded.ensure());
        QCOMPARE(loaded.error, QStringLiteral("公式识别资源未就绪"));
        QVERIFY(!loaded.ready);
    }
};

// No GUI application is started, which suffices for QImage; a QPixmap would need one.
QTEST_GUILESS_MAIN(tst_LoadedFormula)
#include "tst_LoadedFormula.moc"
