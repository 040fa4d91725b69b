/*
 * Tidies LaTeX text and judges whether it is worth showing as a formula. sanitizeFormulaLatex()
 * cuts list markers, equation numbers and final stops from the ends. formulaLatexLooksLikeMath()
 * then works by elimination: it refuses hollow text, bare numbers and text with several
 * ideographs, and finally asks for an operator character or a known command.
 * normalizeFormulaLatex() is independent of both and deals with white space. The patterns and word
 * lists are built on first use and only read afterwards.
 */
#include "FormulaLatexFilters.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace {

// An upper bound; the loop normally ends earlier, at the first pass that changes nothing.
constexpr int kMaxWhiteSpacePasses = 10;
constexpr int kMaxTrailingNumbers = 4;

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// Content means letters and digits. ASCII punctuation, braces and operators do not count, while
// beyond ASCII the Unicode letter and number classes decide.
bool isContentCodePoint(char32_t cp)
{
    if (cp < 0x80)
        return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    return QChar::isLetter(cp) || QChar::isNumber(cp);
}

// Walks code points, so a letter outside the basic plane counts once and a lone surrogate not at all.
template<typename Visit>
void forEachCodePoint(const QString& text, Visit visit)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            visit(char32_t(c.unicode()));
        }
    }
}

bool hasArrayLikeOpener(const QString& text)
{
    // The closing brace is left out on purpose of matching by prefix: "\begin{align" also finds
    // align* and aligned.
    static const QStringList openers = {
        QStringLiteral("\\begin{array"),   QStringLiteral("\\begin{align"),   QStringLiteral("\\begin{matrix"),
        QStringLiteral("\\begin{pmatrix"), QStringLiteral("\\begin{bmatrix"), QStringLiteral("\\begin{cases"),
        QStringLiteral("\\begin{gathered"),
    };
    for (const QString& opener : openers) {
        if (text.contains(opener))
            return true;
    }
    return false;
}

// One left-to-right pass of the white-space rule.
QString whiteSpacePass(const QString& in)
{
    const qsizetype n = in.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const QChar c = in.at(i);
        const bool nextIsSpace = i + 1 < n && in.at(i + 1).isSpace();
        // A backslash is written without looking at the run behind it. The next step then starts
        // on the run itself and keeps its first character, so a control space survives: a
        // backslash, two spaces and x become a backslash, one space and x.
        if (!nextIsSpace || c == QLatin1Char('\\')) {
            out.append(c);
            ++i;
            continue;
        }
        qsizetype after = i + 1;
        while (after < n && in.at(after).isSpace())
            ++after;
        if (after == n) {
            // Trailing white space is written as it is and trimmed by the caller.
            out.append(QStringView(in).mid(i));
            break;
        }
        out.append(c);
        // Between two ASCII letters the space must stay, or "\alpha x" would turn into the
        // different command "\alphax". In "x = 1" neither gap lies between letters, so the result
        // is "x=1".
        if (isAsciiLetter(c) && isAsciiLetter(in.at(after)))
            ++i; // the run's first character is written by the next step
        else
            i = after;
    }
    return out;
}

} // namespace

QString normalizeFormulaLatex(const QString& latex)
{
    QString text = latex.trimmed();
    // Line breaks become spaces first because the group clean-up below removes the space character
    // alone.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (text.isEmpty())
        return QString();

    // The model spells \mathrm{dx} as \mathrm { d x }; inside these groups spaces are noise.
    static const QRegularExpression commandGroup(
        QStringLiteral(R"(\\(operatorname|mathrm|text|mathbf)\s*\*?\s*\{[^{}]*\})"));
    QList<QRegularExpressionMatch> groups;
    for (auto it = commandGroup.globalMatch(text); it.hasNext();)
        groups.append(it.next());
    // Replacing from the last match to the first keeps the stored offsets of the earlier matches
    // valid, since each replacement can shorten the text behind them.
    for (auto it = groups.crbegin(); it != groups.crend(); ++it) {
        QString cleaned = it->captured(0);
        // The match includes the command and the gap before the brace, so "\mathrm { d x }"
        // becomes "\mathrm{dx}".
        cleaned.remove(QLatin1Char(' '));
        text.replace(it->capturedStart(0), it->capturedLength(0), cleaned);
    }

    for (int pass = 0; pass < kMaxWhiteSpacePasses; ++pass) {
        QString next = whiteSpacePass(text);
        if (next == text)
            break;
        text = std::move(next);
    }
    return text.trimmed();
}

QString sanitizeFormulaLatex(const QString& latex)
{
    QString text = latex.trimmed();
    if (text.isEmpty())
        return text;

    // A one- or two-digit list marker. An ASCII full stop followed by a digit is a decimal
    // point ("1.5x = 3"), not a marker, and stays.
    static const QRegularExpression leadingMarker(
        QStringLiteral(u"^\\s*\\d{1,2}\\s*(?:\\.(?!\\d)|[．、)）])\\s*"));
    // The alternatives are, in order: a number after \eqno or \tag, after a tie or quad space,
    // after two or more leader dots, in parentheses after a full stop, and in parentheses after
    // white space. "a+b (4)" loses its number, but "f(2)" keeps it because no white space comes
    // before the parenthesis.
    static const QRegularExpression trailingNumber(QStringLiteral(
        u"(?:(?:\\\\eqno|\\\\tag)\\s*\\{?\\(?\\d{1,3}\\)?\\}?\\s*$)"
        u"|(?:(?:~|\\\\quad|\\\\qquad)+\\s*(?:\\\\?eqno\\s*)?\\(?\\d{1,3}\\)?\\s*$)"
        u"|(?:(?:\\\\cdot|\\\\cdots|\\\\ldots|\\.){2,}\\s*\\(?\\d{1,3}\\)?\\s*$)"
        u"|(?:[.。]\\s*\\(\\d{1,3}\\)\\s*$)"
        u"|(?:\\s+\\(\\d{1,3}\\)\\s*$)"));
    static const QRegularExpression trailingEllipsis(
        QStringLiteral(R"((?:\.{3}|\\dots|\\ldots|\\cdots)\s*$)"));
    static const QRegularExpression trailingSentencePeriod(
        QStringLiteral(u"(?:\\\\,|~|\\\\quad|\\\\qquad)*\\s*[.。．]\\s*$"));

    // Up to two digits count as a marker: "2) x=1" becomes "x=1", while "123. x" is left alone.
    text.remove(leadingMarker);

    // Stacked numbers come off one per round.
    for (int round = 0; round < kMaxTrailingNumbers; ++round) {
        // "x=1 (2) (3)" becomes "x=1 (2)" in the first round and "x=1" in the second; the third
        // changes nothing and ends the loop.
        const QString before = text;
        text.remove(trailingNumber);
        text = text.trimmed();
        if (text == before)
            break;
    }

    // Must come before the full stop is removed, or "1+2+..." would lose its last dot.
    if (trailingEllipsis.match(text).hasMatch())
        return text;
    text.remove(trailingSentencePeriod);
    return text.trimmed();
}

bool formulaLatexLooksHollow(const QString& latex)
{
    const QString t = latex.simplified();
    if (t.isEmpty())
        return true;
    // An alignment mark has a meaning only inside a table-like environment, so "a & b" on its own
    // is taken as debris.
    if (t.contains(QLatin1Char('&')) && !hasArrayLikeOpener(t))
        return true;

    int backslashes = 0;
    int longestRun = 0;
    int run = 0;
    int content = 0;
    forEachCodePoint(t, [&](char32_t cp) {
        if (cp == '\\') {
            ++backslashes;
            longestRun = std::max(longestRun, ++run);
        } else {
            run = 0;
            if (isContentCodePoint(cp))
                ++content;
        }
    });
    // A row break needs two backslashes, so eight in a row are noise. The second test looks at
    // proportion: letters of command names count as content, so \alpha alone adds five and genuine
    // commands soon reach the limit of eight.
    if (longestRun > 7 || (backslashes >= 24 && content < 8))
        return true;

    // The shell test below applies to texts naming one of these environments; others are done
    // here.
    if (!t.contains(QLatin1String("dmath")) && !t.contains(QLatin1String("\\begin{array"))
        && !t.contains(QLatin1String("arraymath")))
        return false;

    // Strip the environment shell and see whether anything is left inside it.
    static const QRegularExpression envTag(
        QStringLiteral(R"(\\(?:begin|end)\s*\{[^{}]*\}(?:\s*\[[^\]\n]*\])?(?:\s*\{[^{}]*\})?)"));
    static const QRegularExpression backslashWithSpace(QStringLiteral(R"(\\\s*)"));
    // Order matters: taking "math" out before "dmath" would leave a "d" that counts as content.
    static const QStringList shellWords = {
        QStringLiteral("\\begin"), QStringLiteral("\\end"), QStringLiteral("arraymath"), QStringLiteral("array"),
        QStringLiteral("dmath*"),  QStringLiteral("dmath"), QStringLiteral("math"),
    };
    QString u = t;
    // Also takes an optional bracket and one brace group after the tag, so the column
    // specification in "\begin{array}{c}" is not mistaken for content.
    u.remove(envTag);
    for (const QString& word : shellWords)
        u.remove(word);
    u.remove(backslashWithSpace);

    int inner = 0;
    forEachCodePoint(u, [&](char32_t cp) {
        if (isContentCodePoint(cp) || cp == '=' || cp == '^' || cp == '_')
            ++inner;
    });
    // "\begin{array}{c}x\end{array}" leaves "x", which is one character and therefore hollow;
    // "x=1" inside the same shell counts three and passes.
    return inner < 2;
}

bool formulaLatexLooksLikeMath(const QString& latex)
{
    if (formulaLatexLooksHollow(latex))
        return false;

    const QString t = latex.simplified();
    // Refuses bare numbers such as "(12)", "-3" or "7.". A lone superscript such as "^{2}" has to
    // be refused here as well, because its caret would satisfy the operator test further down.
    static const QRegularExpression eqNumber(QStringLiteral(R"(^\(?-?\d{1,4}\)?\.?$)"));
    static const QRegularExpression loneSuperscript(QStringLiteral(R"(^\^\{?-?\d+\}?$)"));
    if (eqNumber.match(t).hasMatch() || loneSuperscript.match(t).hasMatch())
        return false;

    int ideographs = 0;
    for (const QChar c : t) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            ++ideographs;
    }
    // One ideograph is tolerated. Two reject the text even if it contains an equals sign, which is
    // why this precedes the operator test.
    if (ideographs > 1)
        return false;

    if (t.contains(QLatin1Char('=')) || t.contains(QLatin1Char('_')) || t.contains(QLatin1Char('^')))
        return true;

    static const QStringList mathCmds = {
        QStringLiteral("\\frac"),    QStringLiteral("\\sum"),     QStringLiteral("\\int"),    QStringLiteral("\\prod"),
        QStringLiteral("\\sqrt"),    QStringLiteral("\\left"),    QStringLiteral("\\right"),  QStringLiteral("\\mathbf"),
        QStringLiteral("\\mathrm"),  QStringLiteral("\\partial"), QStringLiteral("\\infty"),  QStringLiteral("\\cdot"),
        QStringLiteral("\\times"),   QStringLiteral("\\ldots"),   QStringLiteral("\\cdots"),  QStringLiteral("\\log"),
        QStringLiteral("\\sin"),     QStringLiteral("\\cos"),     QStringLiteral("\\lim"),    QStringLiteral("\\in"),
        QStringLiteral("\\leq"),     QStringLiteral("\\geq"),     QStringLiteral("\\neq"),    QStringLiteral("\\to"),
        QStringLiteral("\\alpha"),   QStringLiteral("\\beta"),    QStringLiteral("\\gamma"),  QStringLiteral("\\theta"),
        QStringLiteral("\\lambda"),  QStringLiteral("\\mu"),      QStringLiteral("\\pi"),     QStringLiteral("\\sigma"),
        QStringLiteral("\\phi"),     QStringLiteral("\\omega"),   QStringLiteral("\\rho"),    QStringLiteral("\\delta"),
    };
    // A substring search, so "\in" also matches "\inf". Text with neither an operator character
    // above nor a listed command, such as "a+b", is not accepted.
    for (const QString& command : mathCmds) {
        if (t.contains(command))
            return true;
    }
    return false;
}
