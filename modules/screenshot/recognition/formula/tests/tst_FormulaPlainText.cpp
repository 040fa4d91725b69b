/*
 * Checks the conversion of LaTeX into one line of plain text, such as a fraction into "(a)/(b)",
 * and the table that maps command names to symbols. Most of the rows deal with incomplete or
 * unknown input, for which the converter must still return something readable. The table has its
 * own test because it tells an unknown name from a known one that prints nothing. Deep nesting and
 * seeded random text then check that the converter copes with input of any shape and returns it
 * with single spaces and clean ends.
 */
#include "FormulaPlainText.h"

#include <QRandomGenerator>
#include <QTest>

using FormulaPlainText::flattenLatex;
using FormulaPlainText::greek;

namespace {

QString repeated(const QString& piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

class tst_FormulaPlainText : public QObject
{
    Q_OBJECT
private slots:
    // The expected texts are the exact output, including results that look odd, such as printed
    // environment names. A change to the converter that improves one of them has to change its row
    // as well.
    void flatten_data()
    {
        QTest::addColumn<QString>("latex");
        QTest::addColumn<QString>("plain");

        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("only white space") << QStringLiteral(" \t ") << QString();
        QTest::newRow("plain text") << QStringLiteral("a + b = c") << QStringLiteral("a + b = c");
        QTest::newRow("display dollars") << QStringLiteral("$$x$$") << QStringLiteral("x");
        QTest::newRow("bare braces dropped") << QStringLiteral("{a}{b}") << QStringLiteral("ab");

        QTest::newRow("fraction") << QStringLiteral("\\frac{a+b}{2}") << QStringLiteral("(a+b)/(2)");
        // Without braces an argument is a single character, so "12" splits into numerator 1 and
        // denominator 2.
        QTest::newRow("fraction of single characters") << QStringLiteral("\\frac12") << QStringLiteral("(1)/(2)");
        QTest::newRow("fraction with space before the numerator") << QStringLiteral("\\frac {x}{y}")
                                                                  << QStringLiteral("(x)/(y)");
        // A missing or unclosed argument becomes an empty pair of parentheses, so the shape of the
        // fraction stays visible.
        QTest::newRow("fraction with unclosed denominator") << QStringLiteral("\\frac{x}{") << QStringLiteral("(x)/()");
        QTest::newRow("fraction without arguments") << QStringLiteral("\\frac") << QStringLiteral("()/()");
        // Arguments are converted before they are wrapped: the inner fraction gives "(1)/(x)",
        // which then becomes the numerator inside its own parentheses.
        QTest::newRow("nested fraction") << QStringLiteral("\\frac{\\frac{1}{x}}{y}")
                                         << QStringLiteral("((1)/(x))/(y)");
        QTest::newRow("fraction of commands") << QStringLiteral("\\frac\\alpha\\beta") << QStringLiteral(u"(α)/(β)");

        QTest::newRow("square root") << QStringLiteral("\\sqrt{x^2+1}") << QStringLiteral(u"√(x^2+1)");
        QTest::newRow("root with index") << QStringLiteral("\\sqrt[3]{x}") << QStringLiteral(u"√[3](x)");
        // With no closing bracket there is no index. The "[" is then taken as the one-character
        // argument, and the 3 follows as ordinary text.
        QTest::newRow("root with unclosed index") << QStringLiteral("\\sqrt[3") << QStringLiteral(u"√([)3");
        QTest::newRow("root of one character") << QStringLiteral("\\sqrt2") << QStringLiteral(u"√(2)");

        QTest::newRow("braced superscript") << QStringLiteral("x^{2}") << QStringLiteral("x^2");
        QTest::newRow("braced subscript") << QStringLiteral("a_{ij}") << QStringLiteral("a_ij");
        QTest::newRow("dangling caret") << QStringLiteral("x^") << QStringLiteral("x^");
        // The braces of a script vanish without a replacement, so the nesting can no longer be
        // seen in the result.
        QTest::newRow("nested scripts") << QStringLiteral("e^{x_{1}^{2}}") << QStringLiteral("e^x_1^2");
        QTest::newRow("command as script") << QStringLiteral("e^\\pi") << QStringLiteral(u"e^π");
        // An unclosed group reaches to the end of the text. Cutting off one character as if it
        // were the closing brace would lose the b.
        QTest::newRow("unclosed script group keeps its last character") << QStringLiteral("x^{ab")
                                                                        << QStringLiteral("x^ab");
        QTest::newRow("unclosed root keeps its last character") << QStringLiteral("\\sqrt{x+1")
                                                                << QStringLiteral(u"√(x+1)");

        QTest::newRow("greek letters") << QStringLiteral("\\alpha+\\beta") << QStringLiteral(u"α+β");
        QTest::newRow("capital gamma") << QStringLiteral("\\Gamma(n)") << QStringLiteral(u"Γ(n)");
        QTest::newRow("varepsilon is epsilon") << QStringLiteral("\\varepsilon") << QStringLiteral(u"ε");
        // A space after a command name is dropped while the one before it stays, hence "x ≤∞". The
        // space after "_{i}" follows a brace and not a name, so it survives.
        QTest::newRow("symbols eat the space after them") << QStringLiteral("\\sum_{i} x \\leq \\infty \\cdot \\pm 1")
                                 << QStringLiteral(u"∑_i x ≤∞·±1");
        QTest::newRow("arrows") << QStringLiteral("x\\to y \\leftarrow z") << QStringLiteral(u"x→y ←z");

        QTest::newRow("mathrm") << QStringLiteral("\\mathrm{d}x") << QStringLiteral("dx");
        // The space inside the group and the one after it meet once the braces are gone, and the
        // two collapse into one.
        QTest::newRow("text with trailing space") << QStringLiteral("\\text{if } x>0") << QStringLiteral("if x>0");
        QTest::newRow("operatorname") << QStringLiteral("\\operatorname{sin} x") << QStringLiteral("sin x");
        QTest::newRow("style command without a group") << QStringLiteral("\\mathbf x") << QStringLiteral("x");

        QTest::newRow("left right parentheses") << QStringLiteral("\\left( x \\right)") << QStringLiteral("( x )");
        QTest::newRow("left right braces") << QStringLiteral("\\left\\{ x \\right\\}") << QStringLiteral("{ x }");
        // The dot after \left stands for an invisible delimiter and prints nothing, while the bar
        // after \right is printed.
        QTest::newRow("invisible delimiter") << QStringLiteral("\\left. x \\right|") << QStringLiteral("x |");
        QTest::newRow("left at the end") << QStringLiteral("x \\left") << QStringLiteral("x");
        QTest::newRow("escaped braces") << QStringLiteral("\\{1,2\\}") << QStringLiteral("{1,2}");

        QTest::newRow("unknown command prints its name") << QStringLiteral("\\mathit{x}") << QStringLiteral("mathitx");
        QTest::newRow("unknown name") << QStringLiteral("\\foo") << QStringLiteral("foo");
        // After a backslash, a character that is no letter is printed as itself, so the thin space
        // leaves a comma. The row break below is different and leaves nothing.
        QTest::newRow("thin space") << QStringLiteral("a\\,b") << QStringLiteral("a,b");
        QTest::newRow("row break") << QStringLiteral("a \\\\ b") << QStringLiteral("a b");
        QTest::newRow("trailing backslash") << QStringLiteral("x\\") << QStringLiteral("x");
        QTest::newRow("quad collapses") << QStringLiteral("x \\quad y") << QStringLiteral("x y");
        // The break between the rows leaves no space, so b and c run together.
        QTest::newRow("environment names print") << QStringLiteral("\\begin{matrix}a&b\\\\c&d\\end{matrix}")
                                                 << QStringLiteral("beginmatrixa&bc&dendmatrix");
        QTest::newRow("non-ASCII command letters") << QStringLiteral(u"\\αβ x") << QStringLiteral(u"αβx");
    }
    void flatten()
    {
        QFETCH(QString, latex);
        QFETCH(QString, plain);
        QCOMPARE(flattenLatex(latex), plain);
    }

    // The isNull column carries the difference that matters: null means the name is not in the
    // table, while an empty string means a known command that prints nothing, such as mathrm.
    void greekTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QString>("replacement");

        QTest::newRow("omega") << QStringLiteral("omega") << false << QStringLiteral(u"ω");
        QTest::newRow("capital omega") << QStringLiteral("Omega") << false << QStringLiteral(u"Ω");
        QTest::newRow("quad") << QStringLiteral("quad") << false << QStringLiteral("  ");
        QTest::newRow("qquad") << QStringLiteral("qquad") << false << QStringLiteral("    ");
        QTest::newRow("style command") << QStringLiteral("mathrm") << false << QString();
        QTest::newRow("case-sensitive") << QStringLiteral("ALPHA") << true << QString();
        QTest::newRow("not in the table") << QStringLiteral("vartheta") << true << QString();
        QTest::newRow("empty name") << QString() << true << QString();
    }
    void greekTable()
    {
        QFETCH(QString, name);
        QFETCH(bool, isNull);
        QFETCH(QString, replacement);
        const QString actual = greek(name);
        // Null and empty strings compare equal in Qt, so the comparison of the texts below could
        // not tell these two cases apart.
        QCOMPARE(actual.isNull(), isNull);
        QCOMPARE(actual, replacement);
    }

    void deepNestingIsBounded()
    {
        // Recursion through 5000 levels could exhaust the stack, so the converter has to stop
        // descending somewhere. The test demands at least 60 converted levels and that the
        // innermost x is still in the output.
        const QString roots = repeated(QStringLiteral("\\sqrt{"), 5000) + QStringLiteral("x")
            + repeated(QStringLiteral("}"), 5000);
        const QString plainRoots = flattenLatex(roots);
        QVERIFY(plainRoots.startsWith(repeated(QStringLiteral(u"√("), 60)));
        QVERIFY(plainRoots.contains(QLatin1Char('x')));

        const QString scripts = repeated(QStringLiteral("x^{"), 5000);
        QVERIFY(flattenLatex(scripts).startsWith(QStringLiteral("x^x^x^")));
    }

    void randomInputIsHandled()
    {
        // The alphabet contains the letters of frac, sqrt, left and right, so that real commands
        // turn up now and then among the broken ones.
        static const QString alphabet = QStringLiteral(u"\\{}[]^_$ .fracsqrtleftightalphmqud12xy中\t");
        QRandomGenerator random(4242);
        for (int round = 0; round < 3000; ++round) {
            QString latex;
            for (int n = random.bounded(300); n > 0; --n) {
                if (random.bounded(4) == 0)
                    latex.append(QChar(char16_t(random.bounded(0x10000))));
                else
                    latex.append(alphabet.at(random.bounded(int(alphabet.size()))));
            }
            const QString plain = flattenLatex(latex);
            // simplified() trims the ends and reduces inner white space to single spaces. If it
            // changes nothing, the output was already in that form.
            QCOMPARE(plain, plain.simplified());
        }
    }
};

QTEST_APPLESS_MAIN(tst_FormulaPlainText)
#include "tst_FormulaPlainText.moc"
