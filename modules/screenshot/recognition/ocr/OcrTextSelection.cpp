/*
 * Keeps a text selection over a list of recognised lines as two carets, an anchor and a moving
 * end, each a line index with a character offset. setLines installs the lines and resets all
 * selection state; the select methods and setCaretRange then place the carets, and selectedText
 * reads the text between them. The carets may stand in either order, so readers sort them with
 * caretLess first. Separate helpers convert between character offsets and shares of a line's
 * width, using estimated character widths.
 */
#include "OcrTextSelection.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// Characters get fixed widths by class.
double unitWeight(QChar c)
{
    if (c.isSpace())
        return 0.4;
    // Works on UTF-16 units, so a character stored as a surrogate pair counts 1.0 twice.
    return c.unicode() < 0x2E80 ? 0.55 : 1.0;
}

double totalWeight(const QString& text)
{
    double sum = 0.0;
    for (QChar c : text)
        sum += unitWeight(c);
    return sum;
}

} // namespace

double OcrTextSelection::sharePrefix(const QString& text, int n)
{
    n = std::clamp(n, 0, int(text.size()));
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += unitWeight(text.at(i));
    // The floor of 1.0 avoids dividing by zero for empty text. It also means a lone Latin letter,
    // weight 0.55, ends at share 0.55 rather than 1.
    return sum / std::max(totalWeight(text), 1.0);
}

int OcrTextSelection::offsetAtShare(const QString& text, double share)
{
    const double total = std::max(totalWeight(text), 1.0);
    double left = 0.0;
    for (int k = 0; k < int(text.size()); ++k) {
        const double w = unitWeight(text.at(k)) / total;
        // The caret goes to whichever side of the character is nearer. In "ab" each letter takes
        // half the width, so share 0.2 gives offset 0, 0.5 gives 1 and 0.8 gives 2.
        if (share < left + w / 2.0)
            return k;
        left += w;
    }
    return int(text.size());
}

bool OcrTextSelection::caretLess(const Caret& a, const Caret& b)
{
    return a.line < b.line || (a.line == b.line && a.offset < b.offset);
}

void OcrTextSelection::setLines(const QList<OcrLine>& lines)
{
    m_lines = lines;
    m_anchor = m_caret = Caret();
    m_occurrences.clear();
    m_focusedLine = -1;
}

// Unlike setLines, leaves the occurrences and the focused line as they are.
void OcrTextSelection::dropLines()
{
    m_anchor = m_caret = Caret();
    m_lines.clear();
}

bool OcrTextSelection::hasSelection() const
{
    return m_anchor.isValid() && m_caret.isValid() && m_anchor != m_caret;
}

bool OcrTextSelection::sameReadingRow(const OcrLine& a, const OcrLine& b)
{
    // Half the lower box's height, but at least 8: heights 20 and 30 allow centres 10 apart, while
    // heights 12 and 12 still allow 8.
    const double tolerance = std::max(8.0, std::min(a.box.height(), b.box.height()) / 2.0);
    return std::abs(a.box.center().y() - b.box.center().y()) <= tolerance;
}

QString OcrTextSelection::selectedText() const
{
    if (!hasSelection())
        return QString();
    Caret start = m_anchor, end = m_caret;
    if (caretLess(end, start))
        std::swap(start, end);
    if (start.line >= int(m_lines.size()) || end.line >= int(m_lines.size()))
        return QString();
    if (start.line == end.line)
        return m_lines.at(start.line).text.mid(start.offset, end.offset - start.offset);
    auto separator = [this](int a, int b) {
        return sameReadingRow(m_lines.at(a), m_lines.at(b)) ? QStringLiteral(" ") : QStringLiteral("\n");
    };
    QString result = m_lines.at(start.line).text.mid(start.offset);
    int previous = start.line;
    for (int i = start.line + 1; i < end.line; ++i) {
        const QString& text = m_lines.at(i).text;
        if (text.isEmpty())
            continue;
        // Joins with a space on the same reading row and a newline otherwise. Comparing with the
        // last line that had text, not the direct neighbour, keeps empty lines from adding
        // separators.
        result += separator(previous, i) + text;
        previous = i;
    }
    const QString last = m_lines.at(end.line).text.left(end.offset);
    // A selection ending at offset 0 takes nothing from its last line, so no trailing separator is
    // added.
    if (!last.isEmpty())
        result += separator(previous, end.line) + last;
    return result;
}

bool OcrTextSelection::isWholeLineSelection() const
{
    if (!hasSelection())
        return false;
    Caret start = m_anchor, end = m_caret;
    if (caretLess(end, start))
        std::swap(start, end);
    // An empty line never counts, since its two carets would coincide and hasSelection has already
    // refused that.
    return start.offset == 0 && start.line == end.line && start.line < int(m_lines.size())
           && end.offset == int(m_lines.at(start.line).text.size());
}

bool OcrTextSelection::selectLine(int line)
{
    if (line < 0 || line >= int(m_lines.size()))
        return false;
    m_anchor = {line, 0};
    m_caret = {line, int(m_lines.at(line).text.size())};
    m_focusedLine = line;
    return true;
}

bool OcrTextSelection::selectRange(int a, int b)
{
    if (m_lines.isEmpty())
        return false;
    const int last = int(m_lines.size()) - 1;
    const int first = std::clamp(std::min(a, b), 0, last);
    const int end = std::clamp(std::max(a, b), 0, last);
    m_anchor = {first, 0};
    m_caret = {end, int(m_lines.at(end).text.size())};
    return true;
}

bool OcrTextSelection::selectCharRange(int line, int from, int to)
{
    if (line < 0 || line >= int(m_lines.size()))
        return false;
    const int length = int(m_lines.at(line).text.size());
    m_anchor = {line, std::clamp(from, 0, length)};
    // When from exceeds to, the carets stay reversed; selectedText sorts them.
    m_caret = {line, std::clamp(to, 0, length)};
    m_focusedLine = line;
    return true;
}

bool OcrTextSelection::selectAll()
{
    if (m_lines.isEmpty())
        return false;
    const int last = int(m_lines.size()) - 1;
    m_anchor = {0, 0};
    m_caret = {last, int(m_lines.at(last).text.size())};
    return true;
}

// Lets Qt's text cursor find the word boundaries in a temporary document holding just this line.
// True means the line exists; the selection can still be empty, as on an empty line.
bool OcrTextSelection::selectWordAt(Caret caret)
{
    if (!caret.isValid() || caret.line >= int(m_lines.size()))
        return false;
    const QString& text = m_lines.at(caret.line).text;
    QTextDocument document;
    document.setPlainText(text);
    QTextCursor cursor(&document);
    cursor.setPosition(std::min(caret.offset, int(text.size())));
    cursor.select(QTextCursor::WordUnderCursor);
    const int length = int(text.size());
    m_anchor = {caret.line, std::clamp(cursor.selectionStart(), 0, length)};
    m_caret = {caret.line, std::clamp(cursor.selectionEnd(), 0, length)};
    m_focusedLine = caret.line;
    return true;
}

OcrTextSelection::Caret OcrTextSelection::clampCaret(Caret caret) const
{
    // An unknown line yields the default caret, the same value clear sets, while a bad offset is
    // only pulled into the line.
    if (caret.line < 0 || caret.line >= int(m_lines.size()))
        return Caret();
    caret.offset = std::clamp(caret.offset, 0, int(m_lines.at(caret.line).text.size()));
    return caret;
}

void OcrTextSelection::setCaretRange(Caret anchor, Caret caret)
{
    m_anchor = clampCaret(anchor);
    m_caret = clampCaret(caret);
}

bool OcrTextSelection::clear()
{
    // Must be read before the reset below, as it tells the caller whether there was anything to
    // clear.
    const bool something = m_anchor.isValid() || m_caret.isValid() || !m_occurrences.isEmpty() || m_focusedLine >= 0;
    m_anchor = m_caret = Caret();
    m_occurrences.clear();
    m_focusedLine = -1;
    return something;
}

bool OcrTextSelection::setFocusedLine(int line)
{
    // Any index outside the list means no focus, so repeating such a call reports no change.
    if (line < 0 || line >= int(m_lines.size()))
        line = -1;
    if (line == m_focusedLine)
        return false;
    m_focusedLine = line;
    return true;
}
