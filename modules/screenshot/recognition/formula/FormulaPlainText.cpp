/*
 * Rewrites LaTeX as readable one-line text with Unicode symbols, so "\frac{a}{b}" becomes
 * "(a)/(b)". flattenLatex() starts a left-to-right walk in flatten(), which drops markup and
 * recurses through flattenArgument() for scripts, fractions, roots and styled groups. The parsing
 * helpers take a position and return where reading goes on, and the walk continues from there.
 * Other commands are looked up with greek(), whose null, empty or filled answer selects how the
 * command is written.
 */
#include "FormulaPlainText.h"

#include <QHash>

namespace FormulaPlainText {

namespace {

// Arguments nest this deep before the rest is written as it stands; keeps the stack and the
// brace scans bounded on pathological input.
constexpr int kMaxNesting = 64;

// Digits are not name letters, so in "\frac12" the name ends before the 1 and the result is
// "(1)/(2)".
bool isNameLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u > 0x7F && c.isLetter());
}

qsizetype skipSpaces(const QString& text, qsizetype p)
{
    while (p < text.size() && text.at(p).isSpace())
        ++p;
    return p;
}

qsizetype nameEnd(const QString& text, qsizetype p)
{
    while (p < text.size() && isNameLetter(text.at(p)))
        ++p;
    return p;
}

// The content comes without its outer braces; next is the position in the source text just after
// the argument, where the caller resumes.
struct Argument
{
    QString content;
    qsizetype next = 0;
};

// The group starting with "{" at p; an unclosed group runs to the end of the text.
Argument bracedGroup(const QString& text, qsizetype p)
{
    // Inner groups are kept as they are for the recursive call: "{a{b}c}d" gives the content
    // "a{b}c" and next = 7.
    int depth = 0;
    for (qsizetype i = p; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            ++i; // an escaped brace does not count
        } else if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}') && --depth == 0) {
            return {text.mid(p + 1, i - p - 1), i + 1};
        }
    }
    return {text.mid(p + 1), text.size()};
}

// A braced group, a command (\alpha, or a backslash and one character), or one character.
Argument argumentAt(const QString& text, qsizetype p)
{
    const qsizetype n = text.size();
    // A missing argument is empty and does not advance, so "\frac{a}" at the end of the text
    // yields "(a)/()" and the walk stops.
    if (p >= n)
        return {QString(), p};
    const QChar c = text.at(p);
    if (c == QLatin1Char('{'))
        return bracedGroup(text, p);
    qsizetype end = p + 1;
    // A command is taken whole, which lets "\frac\alpha\beta" use two commands as its arguments. A
    // surrogate pair is likewise kept together as one character.
    if (c == QLatin1Char('\\') && end < n)
        end = isNameLetter(text.at(end)) ? nameEnd(text, end) : end + 1;
    else if (c.isHighSurrogate() && end < n && text.at(end).isLowSurrogate())
        ++end;
    return {text.mid(p, end - p), end};
}

// The fallback beyond the nesting limit: backslashes, dollars and braces go, and command names
// stay behind as plain words.
QString stripMarkup(QString text)
{
    text.remove(QLatin1Char('\\'));
    text.remove(QLatin1Char('$'));
    text.remove(QLatin1Char('{'));
    text.remove(QLatin1Char('}'));
    return text;
}

QString flatten(const QString& latex, int nesting);

// The step that bounds the recursion. The outermost walk runs at level 0 and each argument one
// level deeper; at level 64 the argument is no longer parsed.
QString flattenArgument(const QString& argument, int nesting)
{
    if (nesting >= kMaxNesting)
        return stripMarkup(argument);
    return flatten(argument, nesting + 1);
}

QString flatten(const QString& latex, int nesting)
{
    const qsizetype n = latex.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const QChar c = latex.at(i);
        if (c == QLatin1Char('$') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            ++i;
            continue;
        }
        // The sign stays and the braces go, so "x^{10}" becomes "x^10".
        if (c == QLatin1Char('^') || c == QLatin1Char('_')) {
            out.append(c);
            const Argument argument = argumentAt(latex, i + 1);
            out.append(flattenArgument(argument.content, nesting));
            i = argument.next;
            continue;
        }
        if (c != QLatin1Char('\\')) {
            out.append(c);
            ++i;
            continue;
        }

        const qsizetype nameStart = i + 1;
        const qsizetype afterName = nameEnd(latex, nameStart);
        if (afterName == nameStart) {
            // A control symbol: escaped braces and dollars are meant literally; for the others
            // (\, \; \!) the backslash goes and the character is handled on its own.
            const QChar next = nameStart < n ? latex.at(nameStart) : QChar();
            if (next == QLatin1Char('{') || next == QLatin1Char('}') || next == QLatin1Char('$')) {
                out.append(next);
                i = nameStart + 1;
            } else {
                // A backslash that ends the text also comes here; i is then n and the loop
                // finishes.
                i = nameStart;
            }
            continue;
        }
        const QString name = latex.mid(nameStart, afterName - nameStart);
        // Spaces after a command name only end the name and are not output, so "\alpha x" gives
        // the symbol directly followed by x.
        const qsizetype p = skipSpaces(latex, afterName);

        if (name == QLatin1String("frac")) {
            const Argument numerator = argumentAt(latex, p);
            const Argument denominator = argumentAt(latex, numerator.next);
            out += QLatin1Char('(') + flattenArgument(numerator.content, nesting) + QLatin1String(")/(")
                + flattenArgument(denominator.content, nesting) + QLatin1Char(')');
            i = denominator.next;
        } else if (name == QLatin1String("sqrt")) {
            // An optional index in brackets is written before the radicand: "\sqrt[3]{x}" becomes
            // the root sign followed by "[3](x)". If no closing bracket is found, the index stays
            // empty and the radicand is read from p.
            qsizetype radicand = p;
            QString index;
            if (p < n && latex.at(p) == QLatin1Char('[')) {
                const qsizetype close = latex.indexOf(QLatin1Char(']'), p + 1);
                if (close >= 0) {
                    index = QLatin1Char('[') + flattenArgument(latex.mid(p + 1, close - p - 1), nesting)
                        + QLatin1Char(']');
                    radicand = skipSpaces(latex, close + 1);
                }
            }
            const Argument argument = argumentAt(latex, radicand);
            out += QChar(0x221A) + index + QLatin1Char('(') + flattenArgument(argument.content, nesting)
                + QLatin1Char(')');
            i = argument.next;
        } else if (name == QLatin1String("left") || name == QLatin1String("right")) {
            // Resuming at p leaves a delimiter that starts with a backslash to the main loop. A
            // plain one is copied and stepped over here, so "\left(" gives "(" and "\left." gives
            // nothing.
            i = p;
            if (p < n) {
                const QChar delimiter = latex.at(p);
                // "." is the invisible delimiter; \{, \| or \langle are commands the walk handles.
                if (delimiter != QLatin1Char('\\')) {
                    if (delimiter != QLatin1Char('.'))
                        out.append(delimiter);
                    i = p + 1;
                }
            }
        } else {
            const QString replacement = greek(name);
            // Null has to be tested first, because a null string is also empty. Null means an
            // unknown command, written as its bare name; a non-empty text is the symbol; empty but
            // not null marks a style command, which vanishes and leaves the flattened content of
            // its group.
            if (replacement.isNull()) {
                out.append(name);
                i = p;
            } else if (!replacement.isEmpty()) {
                out.append(replacement);
                i = p;
            } else if (p < n && latex.at(p) == QLatin1Char('{')) {
                const Argument group = bracedGroup(latex, p);
                out.append(flattenArgument(group.content, nesting));
                i = group.next;
            } else {
                i = p;
            }
        }
    }
    // Runs at every level, so arguments are trimmed too. It also shrinks the wide gaps inserted
    // for \quad and \qquad to one space.
    return out.simplified();
}

} // namespace

QString flattenLatex(const QString& latex)
{
    return flatten(latex, 0);
}

QString greek(const QString& name)
{
    // Built once, on the first call, and only read afterwards. Keys are case-sensitive, which
    // keeps "gamma" and "Gamma" apart.
    static const QHash<QString, QString> table = [] {
        // A default-constructed QString would be null and could not be told from a failed lookup.
        const QString styleCommand(0, QChar()); // empty, not null
        QHash<QString, QString> t;
        const auto add = [&t](const char* command, char16_t symbol) {
            t.insert(QLatin1String(command), QString(QChar(symbol)));
        };
        add("alpha", 0x03B1);
        add("beta", 0x03B2);
        add("gamma", 0x03B3);
        add("delta", 0x03B4);
        add("epsilon", 0x03B5);
        add("varepsilon", 0x03B5);
        add("zeta", 0x03B6);
        add("eta", 0x03B7);
        add("theta", 0x03B8);
        add("iota", 0x03B9);
        add("kappa", 0x03BA);
        add("lambda", 0x03BB);
        add("mu", 0x03BC);
        add("nu", 0x03BD);
        add("xi", 0x03BE);
        add("pi", 0x03C0);
        add("rho", 0x03C1);
        add("sigma", 0x03C3);
        add("tau", 0x03C4);
        add("upsilon", 0x03C5);
        add("phi", 0x03C6);
        add("chi", 0x03C7);
        add("psi", 0x03C8);
        add("omega", 0x03C9);
        add("Gamma", 0x0393);
        add("Delta", 0x0394);
        add("Theta", 0x0398);
        add("Lambda", 0x039B);
        add("Xi", 0x039E);
        add("Pi", 0x03A0);
        add("Sigma", 0x03A3);
        add("Phi", 0x03A6);
        add("Psi", 0x03A8);
        add("Omega", 0x03A9);
        add("infty", 0x221E);
        add("partial", 0x2202);
        add("sum", 0x2211);
        add("prod", 0x220F);
        add("int", 0x222B);
        add("pm", 0x00B1);
        add("times", 0x00D7);
        add("cdot", 0x00B7);
        add("leq", 0x2264);
        add("geq", 0x2265);
        add("neq", 0x2260);
        add("approx", 0x2248);
        add("in", 0x2208);
        add("to", 0x2192);
        add("rightarrow", 0x2192);
        add("leftarrow", 0x2190);
        add("cdots", 0x22EF);
        add("ldots", 0x2026);
        t.insert(QStringLiteral("quad"), QStringLiteral("  "));
        t.insert(QStringLiteral("qquad"), QStringLiteral("    "));
        for (const char* command : {"mathrm", "mathbf", "text", "operatorname"})
            t.insert(QLatin1String(command), styleCommand);
        return t;
    }();
    // For a missing key value() returns a default-constructed string, which is null; flatten()
    // depends on that to recognise unknown commands.
    return table.value(name);
}

} // namespace FormulaPlainText
