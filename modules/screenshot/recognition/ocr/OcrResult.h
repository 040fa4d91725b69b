#pragma once

#include <QList>
#include <QMetaType>
#include <QRect>
#include <QRectF>
#include <QString>

// One recognised line: its box in pixels of the recognised image (it may reach past the image's
// edges), its trimmed text and its confidence (recognition stores 1.0).
struct OcrLine {
    QRectF box;
    QString text;
    float score = 0.0f;
};

// The outcome of one recognition. ready is false when no recognition ran (runtime or models not
// available); error is a user-visible text. A result never carries both an error and lines.
struct OcrResult {
    QList<OcrLine> lines;
    QString error;
    bool ready = false;

    QString joinedText() const;
};

// Reading order: lines whose vertical centres lie within max(8, half the smaller height) of each
// other share a row and go left to right; rows go top to bottom, whatever the gaps between the
// lines of a row (a listing's or a table's columns).
QList<OcrLine> sortOcrLines(QList<OcrLine> lines);

// Reading order pane by pane: panes are the windows a capture of the desktop knows (their visible
// parts, topmost first) or the panes the picture shows apart (OcrPaneFinder, smallest first), in
// pixels of the picture; a line belongs to the first that holds its centre. Lines outside every
// pane keep their rows (as above), and each pane reads whole where its first row stands among
// them: a heading or a top panel before the panes, the name above a chat bubble before the
// bubble, a bottom panel after them all. Panes read in ocrPaneOrder: side by side (left to right)
// only when they share rows, else top to bottom. A pane every line of which has text outside it
// in its row is a column of those rows (line numbers in a gutter, labels on a band of their own),
// not a window: its lines read in those rows. Inside a pane the lines read in rows as above. No
// panes: rows as above.
QList<OcrLine> sortOcrLines(QList<OcrLine> lines, const QList<QRect>& panes);

// The same with the windows of a capture as the panes, each window's lines read in turn in the
// same way in the panes the picture shows inside it (a viewer, a remote desktop or a virtual
// machine showing windows of its own).
QList<OcrLine> sortOcrLines(QList<OcrLine> lines, const QList<QRect>& windows, const QList<QRect>& panes);

// The panes' reading order, as indexes into panes: those a vertical line parts and that share
// rows across it (side by side) left to right, else those a horizontal line parts top to bottom,
// each group again in the same way; panes that overlap so that nothing parts them by their tops,
// then their left edges. Frames that touch or overlap by a border count as parted.
QList<qsizetype> ocrPaneOrder(const QList<QRect>& panes);
// The lines of each non-empty pane (those in `shown`, in the order given), each line in the first
// pane that holds its centre; the lines of none go to `outside`.
QList<QList<OcrLine>> ocrLinesInPanes(const QList<OcrLine>& lines, const QList<QRect>& panes, QList<QRect>* shown,
                                      QList<OcrLine>* outside);

// The lines' trimmed texts, blank ones left out, one line feed between neighbours.
QString joinOcrLines(const QList<OcrLine>& lines);

Q_DECLARE_METATYPE(OcrLine)
Q_DECLARE_METATYPE(OcrResult)
