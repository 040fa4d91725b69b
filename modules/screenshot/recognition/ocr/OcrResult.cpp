#include "OcrResult.h"

#include <QRect>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

bool sameRow(const OcrLine& a, const OcrLine& b)
{
    const double tolerance = std::max(0.5 * std::min(a.box.height(), b.box.height()), 8.0);
    return std::abs(a.box.center().y() - b.box.center().y()) <= tolerance;
}

bool readsBefore(const OcrLine& a, const OcrLine& b)
{
    if (sameRow(a, b))
        return a.box.center().x() < b.box.center().x();
    return a.box.center().y() < b.box.center().y();
}

// Rows top to bottom, left to right within a row. "Same row" is not transitive, so the comparison
// is no strict weak ordering and std::sort may run past the ends of the list with it. Insertion
// sort stays inside the list whatever the comparison answers.
QList<OcrLine> inRows(QList<OcrLine> lines)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        qsizetype j = i;
        while (j > 0 && readsBefore(lines.at(j), lines.at(j - 1))) {
            lines.swapItemsAt(j, j - 1);
            --j;
        }
    }
    return lines;
}

// Panes whose frames touch or overlap by a border still stand side by side.
constexpr int kWindowEdgeSlack = 4;

bool shareRows(const QList<QRect>& windows, const QList<qsizetype>& left, const QList<qsizetype>& right)
{
    for (const qsizetype a : left) {
        for (const qsizetype b : right) {
            const QRect& ra = windows.at(a);
            const QRect& rb = windows.at(b);
            if (std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top()) >= kWindowEdgeSlack)
                return true;
        }
    }
    return false;
}

// ocrPaneOrder of the panes in group, appended to out.
void orderWindows(const QList<QRect>& windows, QList<qsizetype> group, QList<qsizetype>& out)
{
    for (const bool vertical : {true, false}) {
        QList<int> edges;
        for (const qsizetype i : group)
            edges << (vertical ? windows.at(i).left() : windows.at(i).top());
        std::sort(edges.begin(), edges.end());
        for (const int edge : edges) {
            QList<qsizetype> before;
            QList<qsizetype> after;
            bool straddles = false;
            for (const qsizetype i : group) {
                const QRect& r = windows.at(i);
                const int low = vertical ? r.left() : r.top();
                const int high = vertical ? r.right() + 1 : r.bottom() + 1;
                if (high <= edge + kWindowEdgeSlack)
                    before << i;
                else if (low >= edge - kWindowEdgeSlack)
                    after << i;
                else
                    straddles = true;
            }
            if (straddles || before.isEmpty() || after.isEmpty())
                continue;
            // Side by side only when something stands beside something: chat bubbles left and
            // right in turn share no rows and read top to bottom.
            if (vertical && !shareRows(windows, before, after))
                continue;
            orderWindows(windows, before, out);
            orderWindows(windows, after, out);
            return;
        }
    }
    std::sort(group.begin(), group.end(), [&windows](qsizetype a, qsizetype b) {
        const QRect& ra = windows.at(a);
        const QRect& rb = windows.at(b);
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    out += group;
}

} // namespace

QList<qsizetype> ocrPaneOrder(const QList<QRect>& panes)
{
    QList<qsizetype> all;
    for (qsizetype i = 0; i < panes.size(); ++i)
        all << i;
    QList<qsizetype> order;
    orderWindows(panes, all, order);
    return order;
}

QList<QList<OcrLine>> ocrLinesInPanes(const QList<OcrLine>& lines, const QList<QRect>& panes, QList<QRect>* shown,
                                      QList<OcrLine>* outside)
{
    shown->clear();
    outside->clear();
    for (const QRect& pane : panes) {
        if (!pane.isEmpty())
            shown->append(pane);
    }
    // Each line belongs to the first pane that holds its centre.
    QList<QList<OcrLine>> inPane(shown->size());
    for (const OcrLine& line : lines) {
        const QPointF centre = line.box.center();
        qsizetype owner = -1;
        for (qsizetype i = 0; i < shown->size() && owner < 0; ++i) {
            if (QRectF(shown->at(i)).contains(centre))
                owner = i;
        }
        (owner < 0 ? *outside : inPane[owner]).append(line);
    }
    return inPane;
}

QList<OcrLine> sortOcrLines(QList<OcrLine> lines)
{
    return inRows(lines);
}

namespace {

// sortOcrLines of lines in panes, each pane's lines read in turn in the panes of inside it holds.
QList<OcrLine> sortInPanes(const QList<OcrLine>& lines, const QList<QRect>& panes, const QList<QRect>& inside)
{
    QList<QRect> shown;
    QList<OcrLine> outside;
    QList<QList<OcrLine>> inWindow = ocrLinesInPanes(lines, panes, &shown, &outside);
    if (shown.isEmpty())
        return inRows(lines);
    // A pane every line of which has text outside it in its row is a column of those rows (line
    // numbers in a gutter, labels on a band of their own), not a window: it reads with them.
    for (QList<OcrLine>& pane : inWindow) {
        const bool column = !pane.isEmpty() && std::all_of(pane.cbegin(), pane.cend(), [&outside](const OcrLine& line) {
            return std::any_of(outside.cbegin(), outside.cend(), [&line](const OcrLine& other) { return sameRow(line, other); });
        });
        if (column)
            outside += std::exchange(pane, {});
    }
    const QList<qsizetype> order = ocrPaneOrder(shown);

    // Text outside every pane keeps its rows, and each pane reads whole where its first row
    // stands among them: a heading or a top panel before the panes, the name above a chat
    // bubble before the bubble, a bottom panel after them all.
    const QList<OcrLine> rows = inRows(outside);
    QList<OcrLine> sorted;
    sorted.reserve(lines.size());
    qsizetype next = 0;
    for (const qsizetype i : order) {
        QList<QRect> within;
        for (const QRect& pane : inside) {
            if (shown.at(i).contains(pane))
                within.append(pane);
        }
        const QList<OcrLine> pane = within.isEmpty() ? inRows(inWindow.at(i)) : sortInPanes(inWindow.at(i), within, {});
        if (pane.isEmpty())
            continue;
        while (next < rows.size() && readsBefore(rows.at(next), pane.first()))
            sorted << rows.at(next++);
        sorted += pane;
    }
    sorted += rows.mid(next);
    return sorted;
}

} // namespace

QList<OcrLine> sortOcrLines(QList<OcrLine> lines, const QList<QRect>& panes)
{
    return sortInPanes(lines, panes, {});
}

QList<OcrLine> sortOcrLines(QList<OcrLine> lines, const QList<QRect>& windows, const QList<QRect>& panes)
{
    return sortInPanes(lines, windows, panes);
}

QString joinOcrLines(const QList<OcrLine>& lines)
{
    QStringList texts;
    texts.reserve(lines.size());
    for (const OcrLine& line : lines) {
        const QString text = line.text.trimmed();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(QLatin1Char('\n'));
}

QString OcrResult::joinedText() const
{
    return joinOcrLines(lines);
}
