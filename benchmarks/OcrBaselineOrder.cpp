#include "OcrBaselineOrder.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Rows top to bottom, left to right within a row: the order of today.
QList<OcrLine> inRows(const QList<OcrLine>& lines)
{
    return sortOcrLines(lines);
}

// Narrower blanks between lines say nothing about blocks: a word gap, or two lines on one row.
constexpr double kMinBlockGap = 8.0;

struct Cut {
    bool vertical = false;
    double at = 0.0;
    double width = 0.0;
};

// The blank bands across all lines, along x (vertical cuts) or y.
QList<Cut> blankBands(const QList<OcrLine>& lines, bool vertical)
{
    QList<QPair<double, double>> spans;
    for (const OcrLine& line : lines)
        spans.append(vertical ? qMakePair(line.box.left(), line.box.right()) : qMakePair(line.box.top(), line.box.bottom()));
    std::sort(spans.begin(), spans.end());
    QList<Cut> cuts;
    double reach = spans.isEmpty() ? 0.0 : spans.first().second;
    for (const auto& [from, to] : spans) {
        if (from - reach >= kMinBlockGap)
            cuts.append({vertical, (from + reach) / 2.0, from - reach});
        reach = std::max(reach, to);
    }
    return cuts;
}

bool oneRow(const QList<OcrLine>& lines)
{
    double top = lines.first().box.top();
    double bottom = lines.first().box.bottom();
    for (const OcrLine& line : lines) {
        top = std::max(top, line.box.top());
        bottom = std::min(bottom, line.box.bottom());
    }
    return top < bottom;
}

// Title bars beside the text of their windows (an icon at the left, the title beyond short
// lines): rows far apart, each level with nothing of the other group but the top line of a
// stretch of its lines. They read with their windows, not as a block of their own.
bool titleBarsOf(const QList<OcrLine>& bars, const QList<OcrLine>& block)
{
    for (const OcrLine& bar : bars) {
        for (const OcrLine& other : bars) {
            const double gap = std::abs(other.box.center().y() - bar.box.center().y());
            if (gap > 0.5 * std::min(bar.box.height(), other.box.height()) && gap < 3.0 * std::max(bar.box.height(), other.box.height()))
                return false;
        }
        for (const OcrLine& line : block) {
            const double centre = line.box.center().y();
            if (centre <= bar.box.top() || centre >= bar.box.bottom())
                continue;
            const bool stretchTop = std::none_of(block.cbegin(), block.cend(), [&](const OcrLine& above) {
                const double rise = centre - above.box.center().y();
                return rise > 0.5 * line.box.height() && rise < 1.5 * std::max(line.box.height(), above.box.height());
            });
            if (!stretchTop)
                return false;
        }
    }
    return true;
}

// Two groups of lines side by side are separate blocks (windows, panes, a file list beside a
// page) when they run beside each other but not on shared rows. Lines on shared rows (a table, a
// form, a menu, line numbers beside code) pair up across the groups, one beside the other on
// nearly the same centre, for most rows of both or for nearly all lines of the smaller; lines of
// two blocks pair only by chance.
bool separateBlocks(const QList<OcrLine>& a, const QList<OcrLine>& b)
{
    if (a.size() < 2 || b.size() < 2)
        return false;
    const QList<OcrLine>& fewer = a.size() <= b.size() ? a : b;
    const QList<OcrLine>& more = a.size() <= b.size() ? b : a;
    if (titleBarsOf(fewer, more))
        return false;
    int beside = 0;
    int paired = 0;
    std::vector<bool> taken(size_t(more.size()), false);
    for (const OcrLine& line : fewer) {
        bool overlaps = false;
        qsizetype partner = -1;
        double nearest = 0.0;
        for (qsizetype j = 0; j < more.size(); ++j) {
            const QRectF& other = more.at(j).box;
            if (line.box.top() < other.bottom() && other.top() < line.box.bottom())
                overlaps = true;
            const double dy = std::abs(line.box.center().y() - other.center().y());
            const double tolerance = std::max(2.0, 0.2 * std::min(line.box.height(), other.height()));
            if (!taken[size_t(j)] && dy <= tolerance && (partner < 0 || dy < nearest)) {
                partner = j;
                nearest = dy;
            }
        }
        beside += overlaps ? 1 : 0;
        if (partner >= 0) {
            taken[size_t(partner)] = true;
            ++paired;
        }
    }
    // The other group's rows: a table's other columns share theirs.
    std::vector<double> centres;
    for (const OcrLine& line : more)
        centres.push_back(line.box.center().y());
    std::sort(centres.begin(), centres.end());
    int rows = 1;
    for (size_t i = 1; i < centres.size(); ++i)
        rows += centres[i] - centres[i - 1] > 2.0 ? 1 : 0;
    // A column with empty cells (shortcuts beside some menu items) pairs all its own lines.
    const bool table = 5 * paired >= 4 * fewer.size() || 5 * paired >= 3 * std::max(int(fewer.size()), rows);
    return 2 * beside >= fewer.size() && !table;
}

double medianHeight(const QList<OcrLine>& lines)
{
    std::vector<double> heights;
    for (const OcrLine& line : lines)
        heights.push_back(line.box.height());
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2];
}

// The lines on the topmost row of a column (a title bar's title, icon and buttons), and the rest.
void splitTopRow(QList<OcrLine> column, QList<OcrLine>* top, QList<OcrLine>* rest)
{
    std::sort(column.begin(), column.end(),
              [](const OcrLine& a, const OcrLine& b) { return a.box.center().y() < b.box.center().y(); });
    const OcrLine& first = column.first();
    for (const OcrLine& line : column) {
        const double tolerance = std::max(0.5 * std::min(line.box.height(), first.box.height()), 8.0);
        (std::abs(line.box.center().y() - first.box.center().y()) <= tolerance ? *top : *rest).append(line);
    }
}

// Windows side by side (tiled edge to edge, in a grid, of unequal heights, with staggered tops):
// the blank bands that run down the whole picture part columns of text, each a window wide (a
// terminal, an editor, a page: many line heights across, however short its lines) with a row of
// its own on top (its title bar: title, icon, buttons) and at least three lines under it, the
// columns running beside each other. Terminals with the same font have rows at the same heights
// and would pass for one table, read row across row; such columns are windows. Narrower columns
// (a file list, a table's cells, line numbers) belong to the window beside them. Columns that
// take turns down the picture (a chat) are not windows side by side. Returns the windows' lines,
// left to right; nothing when the lines do not look like that. Windows stacked in a column (a
// grid) are parted by the cuts inside it.
QList<QList<OcrLine>> titledWindows(const QList<OcrLine>& lines)
{
    // Two windows of a title and three lines each.
    if (lines.size() < 8)
        return {};
    const double lineHeight = medianHeight(lines);
    // Small pieces do not bridge the blank between two windows: the buttons at the right end of
    // one title bar and the icon at the left end of the next stand a few pixels apart, and are
    // read as a few signs ("-□×", "X"); buttons spread out read mostly as marks ("-×|x").
    constexpr qsizetype kFewSigns = 5;
    auto mostlyMarks = [](const QString& text) {
        const qsizetype letters = std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
        return 2 * letters <= text.size();
    };
    QList<OcrLine> wide;
    for (const OcrLine& line : lines) {
        const QString text = line.text.trimmed();
        const bool fewSigns = text.size() <= kFewSigns && (line.box.width() < 5.0 * lineHeight || mostlyMarks(text));
        if (line.box.width() >= 2.0 * lineHeight && !fewSigns)
            wide.append(line);
    }
    const QList<Cut> bands = blankBands(wide, true);
    if (bands.isEmpty())
        return {};
    double left = lines.first().box.left();
    double right = lines.first().box.right();
    for (const OcrLine& line : lines) {
        left = std::min(left, line.box.left());
        right = std::max(right, line.box.right());
    }
    // Cuts at the bands' middles; a column reaches to the middle of the blank beside it.
    QList<Cut> cuts = bands;
    auto extent = [&](qsizetype i) {
        const double from = i == 0 ? left : cuts.at(i - 1).at;
        const double to = i == cuts.size() ? right : cuts.at(i).at;
        return to - from;
    };
    auto byCentre = [&cuts](const OcrLine& line) {
        qsizetype i = 0;
        while (i < cuts.size() && line.box.center().x() >= cuts.at(i).at)
            ++i;
        return i;
    };
    // Marks left of where a column's text starts are the buttons that end the title bar on their
    // left, reaching over the frame.
    auto columnOf = [&](const OcrLine& line) {
        qsizetype i = byCentre(line);
        const QString text = line.text.trimmed();
        if (i == 0 || text.size() > kFewSigns || !mostlyMarks(text))
            return i;
        double textLeft = 1e300;
        for (const OcrLine& other : wide) {
            if (byCentre(other) == i)
                textLeft = std::min(textLeft, other.box.left());
        }
        return line.box.center().x() < textLeft ? i - 1 : i;
    };
    auto column = [&](qsizetype i) {
        QList<OcrLine> inside;
        for (const OcrLine& line : lines) {
            if (columnOf(line) == i)
                inside.append(line);
        }
        return inside;
    };
    auto sharesRows = [](const QList<OcrLine>& pieces, const QList<OcrLine>& others) {
        return std::all_of(pieces.cbegin(), pieces.cend(), [&others](const OcrLine& piece) {
            return std::any_of(others.cbegin(), others.cend(), [&piece](const OcrLine& other) {
                const double tolerance = std::max(0.5 * std::min(piece.box.height(), other.box.height()), 8.0);
                return std::abs(piece.box.center().y() - other.box.center().y()) <= tolerance;
            });
        });
    };
    // A column of a piece or two on the rows of a neighbour is the end of that window's title
    // bar beyond the blank its short lines leave (its buttons, maybe with the next window's icon
    // read as one piece): it belongs to that window, the one on its left first.
    for (qsizetype i = 0; i <= cuts.size() && !cuts.isEmpty();) {
        const QList<OcrLine> pieces = column(i);
        if (pieces.size() >= 3) {
            ++i;
            continue;
        }
        if (i > 0 && sharesRows(pieces, column(i - 1))) {
            cuts.removeAt(i - 1);
            --i;
        } else if (i < cuts.size() && sharesRows(pieces, column(i + 1))) {
            cuts.removeAt(i);
        } else {
            ++i;
        }
    }
    // A column of rows far apart, each centred between the left edge of the column on its left
    // and its own right end, holds title bars only: a title is centred over its window, beyond
    // the window's short lines that start at its left edge, with the buttons at the right end. It
    // belongs to the window on its left. A panel's clock at the right is not centred so.
    auto titlesOfLeftNeighbour = [&](qsizetype i) {
        if (i == 0)
            return false;
        QList<OcrLine> pieces = column(i);
        const QList<OcrLine> neighbour = column(i - 1);
        if (pieces.isEmpty() || neighbour.isEmpty())
            return false;
        std::sort(pieces.begin(), pieces.end(),
                  [](const OcrLine& a, const OcrLine& b) { return a.box.center().y() < b.box.center().y(); });
        double from = neighbour.first().box.left();
        for (const OcrLine& line : neighbour)
            from = std::min(from, line.box.left());
        double to = pieces.first().box.right();
        for (const OcrLine& piece : pieces)
            to = std::max(to, piece.box.right());
        const OcrLine* widest = nullptr;
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            const OcrLine& piece = pieces.at(k);
            if (k > 0) {
                const double gap = piece.box.center().y() - pieces.at(k - 1).box.center().y();
                if (gap > 0.5 * lineHeight && gap < 3.0 * lineHeight)
                    return false;
                if (gap > 0.5 * lineHeight)
                    widest = nullptr;
            }
            if (!widest || piece.box.width() > widest->box.width())
                widest = &piece;
            const bool rowEnds = k + 1 == pieces.size() || pieces.at(k + 1).box.center().y() - piece.box.center().y() > 0.5 * lineHeight;
            if (rowEnds && std::abs(widest->box.center().x() - (from + to) / 2.0) > 3.0 * lineHeight)
                return false;
        }
        return true;
    };
    for (qsizetype i = 1; i <= cuts.size();) {
        if (titlesOfLeftNeighbour(i))
            cuts.removeAt(i - 1);
        else
            ++i;
    }
    // A window of text is wide for its text; a narrower column (a file list, line numbers, a
    // table's cells) joins its neighbour across the narrower of its blanks.
    const double windowWidth = 20.0 * lineHeight;
    for (;;) {
        qsizetype narrowest = -1;
        for (qsizetype i = 0; i <= cuts.size(); ++i) {
            if (extent(i) < windowWidth && (narrowest < 0 || extent(i) < extent(narrowest)))
                narrowest = i;
        }
        if (narrowest < 0 || cuts.isEmpty())
            break;
        if (narrowest == 0)
            cuts.removeAt(0);
        else if (narrowest == cuts.size())
            cuts.removeAt(narrowest - 1);
        else
            cuts.removeAt(cuts.at(narrowest - 1).width <= cuts.at(narrowest).width ? narrowest - 1 : narrowest);
    }
    if (cuts.isEmpty() || extent(0) < windowWidth)
        return {};

    QList<QList<OcrLine>> windows(cuts.size() + 1);
    for (const OcrLine& line : lines)
        windows[columnOf(line)].append(line);
    QList<QList<OcrLine>> bodies;
    for (const QList<OcrLine>& window : windows) {
        if (window.size() < 4)
            return {};
        QList<OcrLine> top;
        QList<OcrLine> body;
        splitTopRow(window, &top, &body);
        if (body.size() < 3)
            return {};
        // A title bar stands above the window's text; a row whose centre lies inside the top
        // row's boxes is a line of a table or a page.
        double topBottom = top.first().box.bottom();
        for (const OcrLine& line : top)
            topBottom = std::max(topBottom, line.box.bottom());
        for (const OcrLine& line : body) {
            if (line.box.center().y() < topBottom)
                return {};
        }
        bodies.append(body);
    }
    // Windows side by side run beside each other: most lines of the one with fewer stand beside
    // a line of the other.
    for (qsizetype i = 0; i + 1 < bodies.size(); ++i) {
        const QList<OcrLine>& a = bodies.at(i);
        const QList<OcrLine>& b = bodies.at(i + 1);
        const QList<OcrLine>& fewer = a.size() <= b.size() ? a : b;
        const QList<OcrLine>& more = a.size() <= b.size() ? b : a;
        int beside = 0;
        for (const OcrLine& line : fewer) {
            beside += std::any_of(more.cbegin(), more.cend(), [&line](const OcrLine& other) {
                return line.box.top() < other.box.bottom() && other.box.top() < line.box.bottom();
            }) ? 1 : 0;
        }
        if (2 * beside < fewer.size())
            return {};
    }
    return windows;
}

// Recursive cuts along blank bands: a single row across everything (a panel, a menu bar, a status
// bar) first, then the widest band; blocks side by side left to right, bands top to bottom, rows
// inside what no band divides.
QList<OcrLine> inBlocks(const QList<OcrLine>& lines)
{
    if (lines.size() < 4)
        return inRows(lines);
    const QList<QList<OcrLine>> windows = titledWindows(lines);
    if (!windows.isEmpty()) {
        QList<OcrLine> sorted;
        for (const QList<OcrLine>& window : windows)
            sorted += inBlocks(window);
        return sorted;
    }
    const QList<Cut> across = blankBands(lines, false);
    QList<Cut> cuts = blankBands(lines, true) + across;
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.width > b.width; });
    if (!across.isEmpty()) {
        cuts.prepend(across.last());
        cuts.prepend(across.first());
    }
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        const Cut& cut = cuts.at(i);
        QList<OcrLine> before;
        QList<OcrLine> after;
        for (const OcrLine& line : lines) {
            const double centre = cut.vertical ? line.box.center().x() : line.box.center().y();
            (centre < cut.at ? before : after).append(line);
        }
        const bool strip = i < 2 && !cut.vertical;
        if (strip && !oneRow(i == 0 ? before : after))
            continue;
        if (cut.vertical && !separateBlocks(before, after))
            continue;
        return inBlocks(before) + inBlocks(after);
    }
    return inRows(lines);
}

} // namespace

QList<OcrLine> OcrBaselineOrder::sort(QList<OcrLine> lines, const QList<QRect>& windows)
{
    QList<QRect> shown;
    QList<OcrLine> outside;
    const QList<QList<OcrLine>> inWindow = ocrLinesInPanes(lines, windows, &shown, &outside);
    if (shown.isEmpty())
        return inBlocks(lines);
    const QList<qsizetype> order = ocrPaneOrder(shown);

    // Text on the desktop above every window (a top panel) reads first, the rest (icons, a
    // bottom panel) last.
    int top = shown.first().top();
    for (const QRect& window : shown)
        top = std::min(top, window.top());
    QList<OcrLine> above;
    QList<OcrLine> below;
    for (const OcrLine& line : outside)
        (line.box.center().y() < top ? above : below).append(line);

    QList<OcrLine> sorted = inBlocks(above);
    for (const qsizetype i : order)
        sorted += inBlocks(inWindow.at(i));
    sorted += inBlocks(below);
    return sorted;
}
