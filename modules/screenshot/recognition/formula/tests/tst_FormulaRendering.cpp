#include "FormulaRendering.h"
#include "FormulaTypesetter.h"

#include <QtTest>

// Typesetting over TeX and its fallback painter. TeX is installed by the setup script; the
// "absent" and "time-out" cases point the typesetter at other programs or a short limit.
class tst_FormulaRendering : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { FormulaTypesetter::instance()->configure({}); }

    void preflight_data()
    {
        QTest::addColumn<QString>("latex");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fraction missing }") << "\\frac{a}{b" << "unbalanced {";
        QTest::newRow("stray }") << "a}b" << "unbalanced }";
        QTest::newRow("dangling backslash") << "x\\" << "dangling backslash";
        QTest::newRow("escaped brace") << "\\{x" << "";
        QTest::newRow("begin without brace") << "\\begin x" << "begin/end missing {";
        QTest::newRow("begin unclosed") << "\\begin{array" << "begin/end unclosed {";
        QTest::newRow("empty env") << "\\begin{ }x\\end{ }" << "empty env name";
        QTest::newRow("mismatch") << "\\begin{a}x\\end{b}" << "begin/end mismatch";
        QTest::newRow("unclosed cases") << "\\begin{cases}x" << "unclosed \\begin{cases}";
        QTest::newRow("left right") << "\\left( x \\right" << "";
        QTest::newRow("left alone") << "\\left( x" << "unmatched \\left/\\right";
        QTest::newRow("ampersand") << "a & b" << "ampersand outside array";
        QTest::newRow("aligned") << "\\begin{aligned} a & b \\end{aligned}" << "";
        QTest::newRow("eight backslashes") << "\\\\\\\\\\\\\\\\" << "backslash soup";
        QTest::newRow("2049 characters") << QString(2049, QLatin1Char('x')) << "too long";
        QTest::newRow("2048 characters") << QString(2048, QLatin1Char('x')) << "";
        QString nested, closing;
        for (int i = 0; i < 16; ++i) {
            nested += QStringLiteral("\\begin{e}");
            closing += QStringLiteral("\\end{e}");
        }
        QTest::newRow("sixteen nested") << nested + closing << "";
        QTest::newRow("seventeen nested") << nested + "\\begin{e}" << "env too nested";
    }
    void preflight()
    {
        QFETCH(QString, latex);
        QFETCH(QString, reason);
        QCOMPARE(formulaPreflightReason(latex), reason);
    }

    void emptyFormulaGivesNoPicture()
    {
        QVERIFY(renderFormulaLatex(QStringLiteral("  \n "), QSize(720, 280)).isNull());
    }

    void texTypesetsTheFormula()
    {
        QVERIFY2(ensureTypesetter(), "TeX (latex, dvisvgm) is installed by scripts/setup");
        QTest::failOnWarning(QRegularExpression("fallback"));
        const QPixmap picture = renderFormulaLatex(QStringLiteral("\\frac{a^2+b^2}{\\sqrt{c}} = \\sum_{i=1}^{n} x_i"),
                                                   QSize(720, 280));
        QVERIFY(!picture.isNull());
        QVERIFY(picture.width() <= 720 && picture.height() <= 280);
        QVERIFY(picture.width() >= 80 && picture.height() >= 40);
        // Dark ink on the light background: the formula was drawn.
        const QImage image = picture.toImage();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    ++dark;
        QVERIFY(dark > 50);
    }

    void withoutTexTheFallbackDraws_data()
    {
        QTest::addColumn<QSize>("maxSize");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        QTest::newRow("720 x 280") << QSize(720, 280) << QSize(80, 48) << QSize(720, 280);
        QTest::newRow("50 x 30") << QSize(50, 30) << QSize(80, 48) << QSize(120, 64);
    }
    void withoutTexTheFallbackDraws()
    {
        QFETCH(QSize, maxSize);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        FormulaTypesetter::instance()->configure({QStringLiteral("/nonexistent/latex"), QString(), 15000});
        QVERIFY(!ensureTypesetter());
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] formula TeX missed, using fallback painter");
        const QPixmap picture = renderFormulaLatex(QStringLiteral("x^2"), maxSize);
        QVERIFY(picture.width() >= minimum.width() && picture.height() >= minimum.height());
        QVERIFY(picture.width() <= maximum.width() && picture.height() <= maximum.height());
        QCOMPARE(picture.toImage().pixelColor(1, 1), QColor(232, 232, 255));
    }

    // An endless macro must not hang the window: TeX is stopped at the limit and the fallback draws.
    void endlessMacroTimesOut()
    {
        QVERIFY(ensureTypesetter());
        FormulaTypesetter::instance()->configure({QString(), QString(), 1500});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("formula TeX parse failed:.*latex timed out"));
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] formula TeX missed, using fallback painter");
        const QPixmap picture = renderFormulaLatex(QStringLiteral("\\def\\x{\\x}\\x"), QSize(720, 280));
        QVERIFY(!picture.isNull());
    }

    // TeX may not read files outside its folder nor run commands.
    void texCannotReadOtherFiles()
    {
        QVERIFY(ensureTypesetter());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("formula TeX parse failed"));
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] formula TeX missed, using fallback painter");
        renderFormulaLatex(QStringLiteral("\\input{/etc/hostname}"), QSize(720, 280));
    }
};

QTEST_MAIN(tst_FormulaRendering)
#include "tst_FormulaRendering.moc"
