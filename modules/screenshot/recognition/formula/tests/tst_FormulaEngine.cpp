/*
 * Tests how formula hits are sorted and joined, then takes the process-wide engine from missing
 * files to recognition on several threads. The engine slots depend on their order, which Qt Test
 * takes from the declarations: missingModelIsNotReady() needs an empty models folder,
 * recognisesTheWholeImage() fills it, and the later slots use the engine it loaded. Without an
 * ONNX Runtime library those slots skip themselves, while the sorting and joining tests still run.
 */
#include "FormulaEngine.h"
#include "FormulaPlainText.h"
#include "FormulaTestRoot.h"

#include <QtConcurrent>
#include <QTest>

using Hits = QList<FormulaHit>;
// Test data columns travel through QVariant. Declaring the element type is enough for Qt to handle
// the QList of it as well.
Q_DECLARE_METATYPE(FormulaHit)

namespace {

FormulaHit hit(qreal x, qreal y, qreal w, qreal h, const QString& latex = QString())
{
    FormulaHit result;
    result.rect = QRectF(x, y, w, h);
    result.latex = latex;
    return result;
}

} // namespace

// The process-wide engine over a runtime root of the test's own. It holds the ONNX Runtime library
// and, once the test adds them, a synthetic formula model and its tokenizer; without OCR models the
// text detector is not ready, so every recognition reads the whole image.
class tst_FormulaEngine : public QObject
{
    Q_OBJECT

    FormulaTestRoot m_root;
    // Kept as a flag because a QSKIP in initTestCase() would also skip the tests that need no
    // runtime.
    bool m_haveRuntime = false;

private slots:
    void initTestCase()
    {
        // Redirects the standard writable locations to test folders, away from the user's own
        // files.
        QStandardPaths::setTestModeEnabled(true);
        // Must come before the variable is set: create() looks up the installed root, and the
        // variable points at the test's own.
        m_haveRuntime = m_root.create();
        qputenv("OPALYN_OCR_ROOT", m_root.path().toUtf8());
    }

    void sortsIntoReadingOrder_data()
    {
        QTest::addColumn<Hits>("hits");
        QTest::addColumn<QStringList>("order");

        QTest::newRow("rows top to bottom")
            << Hits{hit(0, 100, 50, 20, "b"), hit(0, 0, 50, 20, "a")} << QStringList{"a", "b"};
        // The centres lie at 5 and 13. This row and the next three put the limit between 8 and 9
        // pixels for height 10 and between 20 and 21 for height 40, which fits half the height
        // with a floor of 8.
        QTest::newRow("height 10, centres 8 apart: one row, by x")
            << Hits{hit(100, 0, 50, 10, "a"), hit(0, 8, 50, 10, "b")} << QStringList{"b", "a"};
        QTest::newRow("height 10, centres 9 apart: two rows")
            << Hits{hit(100, 0, 50, 10, "a"), hit(0, 9, 50, 10, "b")} << QStringList{"a", "b"};
        QTest::newRow("height 40, centres 20 apart: one row")
            << Hits{hit(100, 0, 50, 40, "a"), hit(0, 20, 50, 40, "b")} << QStringList{"b", "a"};
        QTest::newRow("height 40, centres 21 apart: two rows")
            << Hits{hit(100, 0, 50, 40, "a"), hit(0, 21, 50, 40, "b")} << QStringList{"a", "b"};
    }

    void sortsIntoReadingOrder()
    {
        QFETCH(Hits, hits);
        QFETCH(QStringList, order);
        const Hits sorted = sortFormulaHits(hits);
        QStringList texts;
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            texts << sorted[i].latex;
            // Numbering starts at 1 and follows the sorted order, not the input order.
            QCOMPARE(sorted[i].index, int(i + 1));
        }
        QCOMPARE(texts, order);
    }

    void joinsTheHitsLatex_data()
    {
        QTest::addColumn<Hits>("hits");
        QTest::addColumn<QString>("joined");
        QTest::newRow("none") << Hits{} << QString();
        QTest::newRow("all blank") << Hits{hit(0, 0, 1, 1, " "), hit(0, 0, 1, 1, QString())} << QString();
        // The blank hit adds no separator of its own, and the text around it is trimmed.
        QTest::newRow("blank middle")
            << Hits{hit(0, 0, 1, 1, " a "), hit(0, 0, 1, 1, "\t"), hit(0, 0, 1, 1, "b")} << "a\n\nb";
    }

    void joinsTheHitsLatex()
    {
        QFETCH(Hits, hits);
        QFETCH(QString, joined);
        QCOMPARE(joinFormulaLatex(hits), joined);
    }

    // Runs before the files are added: the engine loads lazily, so a later call still succeeds.
    void missingModelIsNotReady()
    {
        if (!m_haveRuntime)
            QSKIP("The ONNX Runtime library is not installed: run scripts/setup.");
        QVERIFY(!FormulaEngine::instance()->resourcesReady());
        // The library is present in the test root, so loading gets as far as the file lookup and
        // fails there with this text.
        QCOMPARE(FormulaEngine::instance()->resourceError(), QStringLiteral("公式识别资源未就绪"));
        const FormulaResult result = FormulaEngine::instance()->recognize(formulaTestImage());
        QVERIFY(!result.ready);
        QCOMPARE(result.error, QStringLiteral("公式识别资源未就绪"));
        QVERIFY(result.latex.isEmpty());
        QVERIFY(result.hits.isEmpty());
    }

    void recognisesTheWholeImage()
    {
        if (!m_haveRuntime)
            QSKIP("The ONNX Runtime library is not installed: run scripts/setup.");
        QVERIFY(m_root.addModel("formula_ids.onnx"));
        // Uses the first name on the engine's tokenizer list; the region tests use the generic
        // tokenizer.json.
        QVERIFY(m_root.addTokenizer(QStringLiteral("pp-formulanet-tokenizer.json")));

        const QImage image = formulaTestImage(120, 40);
        const FormulaResult result = FormulaEngine::instance()->recognize(image);
        QVERIFY(result.ready);
        QCOMPARE(result.error, QString());
        // The model's trailing full stop is cleaned away.
        QCOMPARE(result.latex, QStringLiteral("x^{2}+y^{2}=1"));
        QCOMPARE(result.hits.size(), 1);
        QCOMPARE(result.hits[0].index, 1);
        QCOMPARE(result.hits[0].rect, QRectF(0, 0, 120, 40));
        QCOMPARE(result.hits[0].latex, result.latex);
        QCOMPARE(FormulaPlainText::flattenLatex(result.latex), QStringLiteral("x^2+y^2=1"));
        QVERIFY(FormulaEngine::instance()->resourcesReady());
    }

    void nullImageOnAReadyEngine()
    {
        if (!m_haveRuntime)
            QSKIP("The ONNX Runtime library is not installed: run scripts/setup.");
        // The warning is expected here, and the test fails if it never comes.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] formula OCR aborted: image is null");
        const FormulaResult result = FormulaEngine::instance()->recognize(QImage());
        QVERIFY(result.ready);
        QCOMPARE(result.error, QStringLiteral("选区图像无效"));
        QVERIFY(result.latex.isEmpty());
        QVERIFY(result.hits.isEmpty());
    }

    void callsFromSeveralThreads()
    {
        if (!m_haveRuntime)
            QSKIP("The ONNX Runtime library is not installed: run scripts/setup.");
        const QList<QImage> images{formulaTestImage(120, 40), formulaTestImage(60, 60), formulaTestImage(200, 30),
                                   formulaTestImage(90, 45)};
        // blockingMapped keeps the input order, so results[i] belongs to images[i]. The model
        // answers with the same text for each image; the four different sizes are what would
        // reveal results mixed up between threads.
        const QList<FormulaResult> results = QtConcurrent::blockingMapped(
            images, [](const QImage& image) { return FormulaEngine::instance()->recognize(image); });
        for (qsizetype i = 0; i < results.size(); ++i) {
            QCOMPARE(results[i].latex, QStringLiteral("x^{2}+y^{2}=1"));
            // value(0) gives a default hit when the list is empty, so a missing hit fails the
            // comparison instead of stopping on an index assertion.
            QCOMPARE(results[i].hits.value(0).rect, QRectF(images[i].rect()));
        }
    }
};

// Runs without a GUI application: the test images are filled pixel by pixel and need no fonts.
QTEST_GUILESS_MAIN(tst_FormulaEngine)
#include "tst_FormulaEngine.moc"
