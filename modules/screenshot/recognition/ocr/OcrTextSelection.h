#pragma once

#include "OcrResult.h"

#include <QList>
#include <QString>

// What is picked in the recognised text shown over the image: the lines in reading order, a
// selection from an anchor to a caret (line and character), the search hits and the focused
// line. Knows nothing of the widget: carets come in already placed, and a character's share of
// its line box is worked out here, since the recogniser gives one box per line and none per
// character.
class OcrTextSelection
{
public:
    struct Caret
    {
        int line = -1;
        int offset = 0;
        bool isValid() const { return line >= 0 && offset >= 0; }
        bool operator==(const Caret& other) const { return line == other.line && offset == other.offset; }
        bool operator!=(const Caret& other) const { return !(*this == other); }
    };
    struct Range
    {
        Caret start;
        Caret end;
    };

    // Takes the lines in the reading order they come in (the result window's, window by window:
    // sorted again without the capture's windows, tiled windows' rows would interleave); drops
    // the selection, the hits and the focus.
    void setLines(const QList<OcrLine>& lines);
    // A new image: no lines and no selection (hits and focus are kept until new lines come).
    void dropLines();
    const QList<OcrLine>& lines() const { return m_lines; }
    int lineCount() const { return int(m_lines.size()); }

    Caret anchor() const { return m_anchor; }
    Caret caret() const { return m_caret; }
    void setAnchor(Caret anchor) { m_anchor = anchor; }
    void setCaret(Caret caret) { m_caret = caret; }
    // Both ends clamped into the lines.
    void setCaretRange(Caret anchor, Caret caret);

    bool hasSelection() const;
    bool isWholeLineSelection() const;
    // Lines of one reading row are joined by a space, rows by a line break.
    QString selectedText() const;

    // Each returns false, changing nothing, when there is no such line.
    bool selectLine(int line);
    bool selectRange(int a, int b);
    bool selectCharRange(int line, int from, int to);
    bool selectAll();
    bool selectWordAt(Caret caret);
    // Drops selection, hits and focus; false when there was none of them.
    bool clear();

    const QList<Range>& occurrences() const { return m_occurrences; }
    void setOccurrences(const QList<Range>& ranges) { m_occurrences = ranges; }
    int focusedLine() const { return m_focusedLine; }
    // An unknown line drops the focus; false when nothing changed.
    bool setFocusedLine(int line);

    // The share of a line box left of character n, and the character offset nearest to a share.
    static double sharePrefix(const QString& text, int n);
    static int offsetAtShare(const QString& text, double share);
    static bool caretLess(const Caret& a, const Caret& b);

private:
    Caret clampCaret(Caret caret) const;
    static bool sameReadingRow(const OcrLine& a, const OcrLine& b);

    QList<OcrLine> m_lines;
    Caret m_anchor;
    Caret m_caret;
    QList<Range> m_occurrences;
    int m_focusedLine = -1;
};
