/*
 * Checks which parts of an image the engine treats as formulas, with text drawn at known places.
 * drawLines() paints the lines and reports where their ink lies, and the tests compare the hit
 * rectangles with those bounds, since the LaTeX is the same for each region and cannot tell them
 * apart. The blank image covers the case where there is no text to find.
 */
#include "FormulaEngine.h"
#include "FormulaTestRoot.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTest>

// Region finding with the real text detector and recogniser, and the synthetic formula model,
// which reads every region as x^{2}+y^{2}=1.
class tst_FormulaEngineRegions : public QObject
{
    Q_OBJECT

    FormulaTestRoot m_root;

    // Appends one rectangle per line, so drawn[i] belongs to lines[i] whatever their places on the
    // image. The tight bounds are relative to the text's origin and are therefore moved by the
    // baseline point.
    static QImage drawLines(const QSize& size, const QList<QPair<QString, QPoint>>& lines, QList<QRect>* bounds)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The prose line needs a font with Chinese glyphs.
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(48);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QFontMetrics metrics(font);
        for (const auto& [text, baseline] : lines) {
            painter.drawText(baseline, text);
            bounds->append(metrics.tightBoundingRect(text).translated(baseline));
        }
        return image;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // create() goes first because it makes the models folder that the links are placed in. A
        // skip here skips the whole class.
        if (!m_root.create() || !m_root.linkOcrModels())
            QSKIP("The ONNX Runtime library and OCR models are not installed: run scripts/setup.");
        QVERIFY(m_root.addModel("formula_ids.onnx"));
        QVERIFY(m_root.addTokenizer());
        qputenv("OPALYN_OCR_ROOT", m_root.path().toUtf8());
    }

    void proseRegionIsDropped()
    {
        QList<QRect> drawn;
        const QImage image = drawLines(QSize(900, 400),
                                       {{QStringLiteral("a+b=c"), QPoint(40, 100)},
                                        {QString::fromUtf8("这是一个普通的中文句子"), QPoint(40, 320)}},
                                       &drawn);
        const FormulaResult result = FormulaEngine::instance()->recognize(image);
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.hits.size(), 1);
        const FormulaHit& hit = result.hits.first();
        QCOMPARE(hit.index, 1);
        QCOMPARE(hit.latex, QStringLiteral("x^{2}+y^{2}=1"));
        QCOMPARE(result.latex, hit.latex);
        // The region around the formula line, not the whole image and not the prose line.
        QVERIFY2(hit.rect.contains(QRectF(drawn[0])), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(hit.rect.x()).arg(hit.rect.y())
                                                                    .arg(hit.rect.width()).arg(hit.rect.height())));
        QVERIFY(!hit.rect.intersects(QRectF(drawn[1])));
        // toRect() rounds to integers, so equality holds only if the hit already has whole-pixel
        // coordinates.
        QCOMPARE(hit.rect, QRectF(hit.rect.toRect()));
    }

    void regionsComeInReadingOrder()
    {
        QList<QRect> drawn;
        // The lower line is drawn first, so drawn[1] is the upper one. Hits returned in drawing
        // order would fail the checks below.
        const QImage image = drawLines(QSize(900, 400),
                                       {{QStringLiteral("c=d"), QPoint(40, 320)}, {QStringLiteral("a+b"), QPoint(40, 100)}},
                                       &drawn);
        const FormulaResult result = FormulaEngine::instance()->recognize(image);
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.hits.size(), 2);
        QCOMPARE(result.hits[0].index, 1);
        QCOMPARE(result.hits[1].index, 2);
        QVERIFY(result.hits[0].rect.contains(QRectF(drawn[1])));
        QVERIFY(result.hits[1].rect.contains(QRectF(drawn[0])));
        // Both regions read the same, so this checks the blank line between them; the order is
        // proved by the rectangles.
        QCOMPARE(result.latex, QStringLiteral("x^{2}+y^{2}=1\n\nx^{2}+y^{2}=1"));
    }

    void blankImageFallsBackToTheWholeImage()
    {
        QImage image(300, 100, QImage::Format_RGB32);
        // One uniform shade, so the model input is built from the whole picture without an ink
        // crop.
        image.fill(Qt::white);
        const FormulaResult result = FormulaEngine::instance()->recognize(image);
        QVERIFY(result.ready);
        QCOMPARE(result.hits.size(), 1);
        QCOMPARE(result.hits[0].rect, QRectF(0, 0, 300, 100));
    }
};

// Needs the GUI application, unlike the whole-image tests, because drawLines() uses fonts.
QTEST_MAIN(tst_FormulaEngineRegions)
#include "tst_FormulaEngineRegions.moc"
