/*
 * Pins down four string functions with tables of input and expected output: one squeezes white
 * space, one strips list markers, equation numbers and final stops, and two judge whether a string
 * is hollow or looks like math. The rows sit in pairs on both sides of a limit, so a changed
 * threshold shows up as one failing row. Two further tests feed long repetitive text and seeded
 * random text through the same functions and check general properties instead of exact results,
 * among them that a string is not called both math and hollow.
 */
#include "FormulaLatexFilters.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Joins count copies end to end, so a row can state a run length as a number. A count of zero or
// less skips the loop and gives an empty string.
QString repeated(const QString& piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Random text weighted towards the characters the filters react to.
QString randomLatexish(QRandomGenerator& random, int maxLength)
{
    // The backslash, braces, separators, digits and both kinds of full stop appear here because
    // the filters treat them specially. The no-break and ideographic spaces are included since
    // white space handling has to cover more than ASCII.
    static const QString alphabet = QStringLiteral(u"\\{}[]()^_&=.~$ \t\n\r0123456789abxyz。．、）中\u00a0\u3000");
    // The upper bound of bounded() is exclusive, so the +1 makes maxLength itself possible. Length
    // 0 can come up too, which puts empty input among the random cases.
    const int length = random.bounded(maxLength + 1);
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        // About one character in four is drawn from the whole 16-bit range. The rest come from the
        // alphabet, so that commands, numbers and separators still form often enough to reach the
        // filters' rules.
        if (random.bounded(4) == 0)
            text.append(QChar(char16_t(random.bounded(0x10000)))); // any code unit, lone surrogates too
        else
            text.append(alphabet.at(random.bounded(int(alphabet.size()))));
    }
    return text;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot named like the test plus _data first.
// That slot fills the table, and the test body then runs once for each row.
class tst_FormulaLatexFilters : public QObject
{
    Q_OBJECT
private slots:
    // The rows describe one rule for white space: a run between two letters shrinks to one
    // character, and a run with anything else on either side goes away. Text groups and a
    // preceding backslash are the exceptions.
    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("only white space") << QStringLiteral(" \t\n\r ") << QString();
        // The runs here touch an equals sign, a backslash or a brace on at least one side, so
        // nothing of them remains.
        QTest::newRow("spaced-out fraction") << QStringLiteral("x  =  \\frac { a } { b }")
                                             << QStringLiteral("x=\\frac{a}{b}");
        // The gap has to survive here, since \sin followed directly by x would read as the
        // different command \sinx.
        QTest::newRow("one space kept between letters") << QStringLiteral("\\sin   x") << QStringLiteral("\\sin x");
        QTest::newRow("tab between letters stays a tab") << QStringLiteral("\\sin\tx") << QStringLiteral("\\sin\tx");
        // The run is a tab and two spaces. Its first character is what stays, so the result holds
        // a tab and not a space.
        QTest::newRow("run shrinks to its first character") << QStringLiteral("a\t  b") << QStringLiteral("a\tb");
        QTest::newRow("ideographic spaces between letters") << QStringLiteral(u"a\u3000\u3000b")
                                                            << QStringLiteral(u"a\u3000b");
        // The input is x, space, backslash, two spaces, y. The first space after the backslash
        // belongs to the LaTeX command for a space and stays, while the second one is dropped.
        QTest::newRow("explicit LaTeX space survives") << QStringLiteral("x \\  y") << QStringLiteral("x\\ y");
        // The space after the row break stays although no letter precedes it, because it follows a
        // backslash just as in the explicit space above. The space before the break is removed.
        QTest::newRow("row break") << QStringLiteral("a \\\\ b") << QStringLiteral("a\\\\ b");
        // Inside a text group even the gap between two letters is removed: "if x" becomes "ifx",
        // where the same letters outside a group would keep one space.
        QTest::newRow("spaces inside text group removed") << QStringLiteral("\\text{if x > 0}")
                                                         << QStringLiteral("\\text{ifx>0}");
        QTest::newRow("mathrm with space before brace") << QStringLiteral("\\mathrm {d x}")
                                                       << QStringLiteral("\\mathrm{dx}");
        QTest::newRow("starred operatorname") << QStringLiteral("\\operatorname * {arg max} f")
                                              << QStringLiteral("\\operatorname*{argmax}f");
        QTest::newRow("mathbf") << QStringLiteral("\\mathbf{ v }") << QStringLiteral("\\mathbf{v}");
        QTest::newRow("group with inner braces only loses non-letter runs")
            << QStringLiteral("\\text{a {b} c}") << QStringLiteral("\\text{a{b}c}");
        // A line feed between letters turns into a plain space, unlike the tab above, which is
        // kept as it is.
        QTest::newRow("line feed acts as a space") << QStringLiteral("a\nb") << QStringLiteral("a b");
        QTest::newRow("CR LF around an operator") << QStringLiteral("x\n=\r\ny") << QStringLiteral("x=y");
        QTest::newRow("left right pair") << QStringLiteral("\\left ( x \\right )")
                                         << QStringLiteral("\\left(x\\right)");
        // The inner letters end one gap and begin the next. A replacement that used up the letter
        // on the right would treat only every second gap, so the row has three gaps in sequence.
        QTest::newRow("repeated tokens keep letter gaps") << QStringLiteral("x x x x") << QStringLiteral("x x x x");
        // Digits do not count as letters here, so the gap between 2 and x closes completely.
        QTest::newRow("digit and letter join") << QStringLiteral("2 x + 1") << QStringLiteral("2x+1");
        QTest::newRow("unbalanced braces pass through") << QStringLiteral("\\frac { a } {") << QStringLiteral("\\frac{a}{");
        QTest::newRow("surrounding white space trimmed") << QStringLiteral("  \t a + b \n ") << QStringLiteral("a+b");
    }
    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(normalizeFormulaLatex(input), expected);
    }

    // The rows fall into three groups: list markers at the front, equation numbers at the back,
    // and a sentence stop at the end. Each group also has inputs that resemble its pattern but
    // must come through unchanged.
    void sanitize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("white space only") << QStringLiteral("  \t ") << QString();
        QTest::newRow("list number with full stop") << QStringLiteral("1. E=mc^2") << QStringLiteral("E=mc^2");
        QTest::newRow("list number with ideographic comma") << QStringLiteral(u"3、x+y") << QStringLiteral("x+y");
        QTest::newRow("list number with full-width parenthesis") << QStringLiteral(u"12）a=b")
                                                                  << QStringLiteral("a=b");
        QTest::newRow("list number with full-width full stop") << QStringLiteral(u"2．a=b") << QStringLiteral("a=b");
        QTest::newRow("list number with parenthesis") << QStringLiteral("4) a=b") << QStringLiteral("a=b");
        // A marker has at most two digits: "12）" above is removed, while "123." stays.
        QTest::newRow("three-digit number stays") << QStringLiteral("123. x=1") << QStringLiteral("123. x=1");
        // A digit directly after the stop makes the number a decimal. With a space between them,
        // as in "1. 5x=3" below, the same digits are a marker followed by a formula.
        QTest::newRow("decimal at the start stays") << QStringLiteral("1.5x=3") << QStringLiteral("1.5x=3");
        QTest::newRow("decimal fraction stays") << QStringLiteral("0.5=\\frac{1}{2}")
                                                << QStringLiteral("0.5=\\frac{1}{2}");
        QTest::newRow("list number before a number") << QStringLiteral("1. 5x=3") << QStringLiteral("5x=3");
        QTest::newRow("tag") << QStringLiteral("x=1\\tag{3}") << QStringLiteral("x=1");
        QTest::newRow("eqno with space") << QStringLiteral("x=1\\eqno (12)") << QStringLiteral("x=1");
        QTest::newRow("quad and parenthesised number") << QStringLiteral("x=1\\quad(12)") << QStringLiteral("x=1");
        QTest::newRow("qquad eqno") << QStringLiteral("a+b \\qquad \\eqno(4)") << QStringLiteral("a+b");
        // Tildes separate strongly enough that the number needs no parentheses. After a plain
        // space, the row below uses a parenthesised one.
        QTest::newRow("tildes and number") << QStringLiteral("x=1~~12") << QStringLiteral("x=1");
        QTest::newRow("dot leader") << QStringLiteral("a=b\\cdots\\cdots(7)") << QStringLiteral("a=b");
        QTest::newRow("space then parenthesised number") << QStringLiteral("x=1 (2)") << QStringLiteral("x=1");
        QTest::newRow("full stop then parenthesised number") << QStringLiteral("x=1.(2)") << QStringLiteral("x=1");
        // Without a separator the parentheses may be a factor or an argument, as in f(2), so they
        // have to stay.
        QTest::newRow("no separator before number") << QStringLiteral("x=1(2)") << QStringLiteral("x=1(2)");
        // Trailing numbers come off one after another, but no more than four times: 5, 4, 3 and 2
        // go, and "~1" is left although it has the same form.
        QTest::newRow("five stacked numbers lose four") << QStringLiteral("x~1~2~3~4~5") << QStringLiteral("x~1");
        QTest::newRow("sentence period") << QStringLiteral("y=x.") << QStringLiteral("y=x");
        // The spacing command in front of the stop goes with it; otherwise the formula would end
        // in a stray \quad.
        QTest::newRow("quad before period") << QStringLiteral("y=x\\quad.") << QStringLiteral("y=x");
        QTest::newRow("thin space before period") << QStringLiteral("y=x \\, .") << QStringLiteral("y=x");
        QTest::newRow("ideographic full stop") << QStringLiteral(u"y=x。") << QStringLiteral("y=x");
        QTest::newRow("full-width full stop") << QStringLiteral(u"y=x．") << QStringLiteral("y=x");
        QTest::newRow("ldots stays") << QStringLiteral("1,2,\\ldots") << QStringLiteral("1,2,\\ldots");
        // A stop that follows another stop is part of an ellipsis, so the last of the three dots
        // is not taken for the end of a sentence.
        QTest::newRow("three dots stay") << QStringLiteral("1,2,...") << QStringLiteral("1,2,...");
        // Dropping just the final stop would leave "12". The empty result shows that the whole
        // text counts as a list marker with nothing behind it.
        QTest::newRow("number with full stop becomes empty") << QStringLiteral("12.") << QString();
        QTest::newRow("marker and equation number together") << QStringLiteral("2. y=x^2 \\quad (5)")
                                                            << QStringLiteral("y=x^2");
    }
    void sanitize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(sanitizeFormulaLatex(input), expected);
    }

    // True means the string has no usable content. The rows cover emptiness, a misplaced
    // ampersand, too many backslashes, and an environment with next to nothing inside.
    void hollow_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("hollow");

        QTest::newRow("empty") << QString() << true;
        QTest::newRow("white space") << QStringLiteral(" \n ") << true;
        QTest::newRow("ampersand outside an environment") << QStringLiteral("a & b") << true;
        QTest::newRow("ampersand in array") << QStringLiteral("\\begin{array}{cc} a & b \\end{array}") << false;
        QTest::newRow("ampersand in aligned") << QStringLiteral("\\begin{aligned} a &= b \\end{aligned}") << false;
        QTest::newRow("ampersand in cases") << QStringLiteral("f=\\begin{cases} 1 & x>0 \\end{cases}") << false;
        // Eight backslashes in a row are the limit, and seven still pass. The single letters
        // around the run do not change the verdict.
        QTest::newRow("eight backslashes in a row") << (QStringLiteral("x") + repeated(QStringLiteral("\\"), 8) + QStringLiteral("y"))
                                                    << true;
        QTest::newRow("seven backslashes in a row") << (QStringLiteral("x") + repeated(QStringLiteral("\\"), 7) + QStringLiteral("y"))
                                                    << false;
        // Each thin space adds one backslash followed by a comma, so no long run forms and the
        // total count decides. At 24 backslashes the string is hollow if it has fewer than 8
        // letters, as the rows with 7 and 8 letters show.
        QTest::newRow("24 thin spaces") << repeated(QStringLiteral("\\,"), 24) << true;
        QTest::newRow("23 thin spaces") << repeated(QStringLiteral("\\,"), 23) << false;
        QTest::newRow("24 backslashes with 8 letters") << (repeated(QStringLiteral("\\,"), 24) + QStringLiteral("abcdefgh"))
                                                       << false;
        QTest::newRow("24 backslashes with 7 letters") << (repeated(QStringLiteral("\\,"), 24) + QStringLiteral("abcdefg"))
                                                       << true;
        QTest::newRow("empty array") << QStringLiteral("\\begin{array}{c} \\end{array}") << true;
        // One letter is too little content for an array, yet the bare "x" in the last row is not
        // hollow. The demand for more content therefore depends on the environment being there.
        QTest::newRow("array around one letter") << QStringLiteral("\\begin{array}{c} x \\end{array}") << true;
        QTest::newRow("array around an equation") << QStringLiteral("\\begin{array}{c} x=y \\end{array}") << false;
        QTest::newRow("array with column spec and option") << QStringLiteral("\\begin{array}[t]{l} \\\\ \\end{array}")
                                                           << true;
        QTest::newRow("dmath shell") << QStringLiteral("\\begin{dmath*} \\end{dmath*}") << true;
        QTest::newRow("arraymath word") << QStringLiteral("arraymath") << true;
        QTest::newRow("array around two ideographs") << QStringLiteral(u"\\begin{array}{c} 中文 \\end{array}") << false;
        QTest::newRow("plain formula") << QStringLiteral("E=mc^2") << false;
        QTest::newRow("single letter") << QStringLiteral("x") << false;
    }
    void hollow()
    {
        QFETCH(QString, input);
        QFETCH(bool, hollow);
        QCOMPARE(formulaLatexLooksHollow(input), hollow);
    }

    // A string needs some sign of mathematics, such as an equals sign, a script or a known
    // command. Bare numbers, scripts without a base, hollow strings and text with two ideographs
    // are turned down.
    void looksLikeMath_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("math");

        QTest::newRow("superscript") << QStringLiteral("x^2") << true;
        QTest::newRow("subscript") << QStringLiteral("a_1") << true;
        QTest::newRow("equation") << QStringLiteral("E=mc^2") << true;
        QTest::newRow("fraction") << QStringLiteral("\\frac{1}{2}") << true;
        QTest::newRow("integral") << QStringLiteral("\\int f") << true;
        QTest::newRow("infinity contains in") << QStringLiteral("\\infty") << true;
        QTest::newRow("greek letter") << QStringLiteral("\\alpha") << true;
        QTest::newRow("left right pair") << QStringLiteral("\\left( a \\right)") << true;
        QTest::newRow("array around an equation") << QStringLiteral("\\begin{array}{c} x=y \\end{array}") << true;
        QTest::newRow("single letter") << QStringLiteral("x") << false;
        QTest::newRow("sum without operator") << QStringLiteral("a+b") << false;
        QTest::newRow("bare number") << QStringLiteral("12") << false;
        QTest::newRow("negative number") << QStringLiteral("-7") << false;
        QTest::newRow("parenthesised number") << QStringLiteral("(12)") << false;
        QTest::newRow("number with full stop") << QStringLiteral("3.") << false;
        // The caret alone would count as a sign of math, but a script with no base in front of it
        // holds just a number.
        QTest::newRow("lone superscript") << QStringLiteral("^{2}") << false;
        QTest::newRow("lone negative superscript") << QStringLiteral("^{-2}") << false;
        QTest::newRow("empty") << QString() << false;
        // The equals sign would be enough by itself. The ampersand outside an environment makes
        // the string hollow, and that verdict wins.
        QTest::newRow("hollow ampersand with equals") << QStringLiteral("a & b = c") << false;
        QTest::newRow("backslash soup with equals") << (QStringLiteral("=") + repeated(QStringLiteral("\\"), 8)) << false;
        QTest::newRow("one ideograph and equals") << QStringLiteral(u"x=中") << true;
        // One ideograph beside an equals sign is tolerated, two are not.
        QTest::newRow("two ideographs and equals") << QStringLiteral(u"x=中文") << false;
        QTest::newRow("prose") << QStringLiteral("the quick brown fox") << false;
        QTest::newRow("command name case matters") << QStringLiteral("\\Frac{1}{2}") << false;
    }
    void looksLikeMath()
    {
        QFETCH(QString, input);
        QFETCH(bool, math);
        QCOMPARE(formulaLatexLooksLikeMath(input), math);
    }

    void longGarbageInput()
    {
        // A model stuck in a loop repeats a few tokens up to its token limit.
        const QString loop = repeated(QStringLiteral("\\quad \\quad ~ . "), 400) + QStringLiteral("(12)");
        // Normalizing removes the spaces around the last stop but keeps the number. That it
        // disappears in the next check is therefore the work of sanitizing.
        QVERIFY(normalizeFormulaLatex(loop).endsWith(QLatin1String(".(12)")));
        QVERIFY(!sanitizeFormulaLatex(loop).endsWith(QLatin1String("(12)")));
        // The final letter means nothing can be stripped after the 4000 stops. A pattern anchored
        // at the end of the text may try again from each stop, which makes this input costly for a
        // careless expression.
        QCOMPARE(sanitizeFormulaLatex(QStringLiteral("x=") + repeated(QStringLiteral("."), 4000) + QStringLiteral("a")),
                 QStringLiteral("x=") + repeated(QStringLiteral("."), 4000) + QStringLiteral("a"));
        // The whole run of tildes counts as one separator, so it goes together with the number and
        // does not use up the limited number of passes.
        QCOMPARE(sanitizeFormulaLatex(QStringLiteral("x=1") + repeated(QStringLiteral("~"), 4000) + QStringLiteral("(12)")),
                 QStringLiteral("x=1"));
        QVERIFY(formulaLatexLooksHollow(repeated(QStringLiteral("\\\\"), 500)));
        QVERIFY(!formulaLatexLooksLikeMath(repeated(QStringLiteral("\\\\"), 500)));
        QVERIFY(formulaLatexLooksLikeMath(repeated(QStringLiteral("x^{2}+"), 500)));
    }

    void randomInputIsHandled()
    {
        // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
        QRandomGenerator random(20240607);
        for (int round = 0; round < 3000; ++round) {
            const QString input = randomLatexish(random, 300);
            const QString normalized = normalizeFormulaLatex(input);
            // Comparing a result with its own trimmed copy proves that no white space is left at
            // the ends, without knowing the expected text.
            QCOMPARE(normalized, normalized.trimmed());
            const QString sanitized = sanitizeFormulaLatex(normalized);
            // Sanitizing may remove characters but must not make the text longer.
            QVERIFY(sanitized.size() <= normalized.size());
            QCOMPARE(sanitized, sanitized.trimmed());
            const bool math = formulaLatexLooksLikeMath(sanitized);
            QVERIFY(!(math && formulaLatexLooksHollow(sanitized)));
        }
    }
};

// The functions work on strings alone, so the test creates no application object. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_APPLESS_MAIN(tst_FormulaLatexFilters)
#include "tst_FormulaLatexFilters.moc"
