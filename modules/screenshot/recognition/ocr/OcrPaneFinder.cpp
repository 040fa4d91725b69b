#include "OcrPaneFinder.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

quint32 colourAt(const cv::Vec3b& pixel)
{
    return quint32(pixel[0]) | quint32(pixel[1]) << 8 | quint32(pixel[2]) << 16;
}

// The reading order's own row rule: centres within max(8, half the smaller height).
bool sameRow(const QRectF& a, const QRectF& b)
{
    return std::abs(a.center().y() - b.center().y()) <= std::max(0.5 * std::min(a.height(), b.height()), 8.0);
}

constexpr int kShortestRun = 3;

} // namespace

OcrPaneFinder::OcrPaneFinder(const cv::Mat& bgr) : m_width(bgr.cols), m_height(bgr.rows)
{
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return;
    // Runs of one colour row by row, joined to the runs of that colour they touch in the row
    // above: the areas of one colour, each joined whole.
    m_rowStart.reserve(size_t(m_height) + 1);
    for (int y = 0; y < m_height; ++y) {
        m_rowStart.push_back(int(m_runs.size()));
        const cv::Vec3b* row = bgr.ptr<cv::Vec3b>(y);
        int x = 0;
        while (x < m_width) {
            const quint32 colour = colourAt(row[x]);
            int end = x + 1;
            while (end < m_width && colourAt(row[end]) == colour)
                ++end;
            // Shorter runs are ink and its smoothed edges, never a background: leaving them out
            // keeps a large screen's text from making millions of areas.
            if (end - x >= kShortestRun)
                m_runs.push_back({x, end, colour, int(m_runs.size())});
            x = end;
        }
    }
    m_rowStart.push_back(int(m_runs.size()));
    m_parent.resize(m_runs.size());
    for (size_t i = 0; i < m_parent.size(); ++i)
        m_parent[i] = int(i);
    for (int y = 1; y < m_height; ++y) {
        int above = m_rowStart[size_t(y - 1)];
        const int aboveEnd = m_rowStart[size_t(y)];
        for (int i = m_rowStart[size_t(y)]; i < m_rowStart[size_t(y) + 1]; ++i) {
            const Run& run = m_runs[size_t(i)];
            while (above < aboveEnd && m_runs[size_t(above)].x1 <= run.x0)
                ++above;
            for (int j = above; j < aboveEnd && m_runs[size_t(j)].x0 < run.x1; ++j) {
                if (m_runs[size_t(j)].colour != run.colour)
                    continue;
                const int a = root(i);
                const int b = root(j);
                if (a != b)
                    m_parent[size_t(std::max(a, b))] = std::min(a, b);
            }
        }
    }
    m_areas.resize(m_runs.size());
    for (int y = 0; y < m_height; ++y) {
        for (int i = m_rowStart[size_t(y)]; i < m_rowStart[size_t(y) + 1]; ++i) {
            Run& run = m_runs[size_t(i)];
            run.area = root(i);
            m_parent[size_t(i)] = run.area;
            m_areas[size_t(run.area)].bounds |= QRect(run.x0, y, run.x1 - run.x0, 1);
        }
    }
}

int OcrPaneFinder::root(int run) const
{
    while (m_parent[size_t(run)] != run) {
        m_parent[size_t(run)] = m_parent[size_t(m_parent[size_t(run)])];
        run = m_parent[size_t(run)];
    }
    return run;
}

int OcrPaneFinder::backgroundOf(const QRectF& box) const
{
    // The middle of the box: a detected box reaches over its text's background into what lies
    // around (a title's box into the window under its title bar).
    const QRectF middle(box.left(), box.top() + box.height() * 0.3, box.width(), box.height() * 0.4);
    const QRect inside = middle.toAlignedRect() & QRect(0, 0, m_width, m_height);
    if (inside.isEmpty() || m_runs.empty())
        return -1;
    QHash<int, int> pixels;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto first = m_runs.cbegin() + m_rowStart[size_t(y)];
        const auto last = m_runs.cbegin() + m_rowStart[size_t(y) + 1];
        auto run = std::upper_bound(first, last, inside.left(), [](int x, const Run& r) { return x < r.x1; });
        for (; run != last && run->x0 <= inside.right(); ++run)
            pixels[run->area] += std::min(run->x1, inside.right() + 1) - std::max(run->x0, inside.left());
    }
    int best = -1;
    for (auto it = pixels.cbegin(); it != pixels.cend(); ++it) {
        if (best < 0 || it.value() > pixels.value(best))
            best = it.key();
    }
    return best;
}

QList<QRect> OcrPaneFinder::panes(const QList<QRectF>& boxes) const
{
    // The text on each background.
    QHash<int, QList<QRectF>> onArea;
    for (const QRectF& box : boxes) {
        const int area = backgroundOf(box);
        if (area >= 0)
            onArea[area].append(box);
    }
    auto rows = [](const QList<QRectF>& text) {
        return std::any_of(text.cbegin(), text.cend(), [&text](const QRectF& a) {
            return std::any_of(text.cbegin(), text.cend(), [&a](const QRectF& b) { return !sameRow(a, b); });
        });
    };
    QHash<int, QRect> panes;
    for (auto it = onArea.cbegin(); it != onArea.cend(); ++it) {
        if (rows(it.value()))
            panes.insert(it.key(), m_areas[size_t(it.key())].bounds);
    }
    // A title bar: one row of text on a band that ends where a pane as wide begins.
    for (auto it = onArea.cbegin(); it != onArea.cend(); ++it) {
        if (panes.contains(it.key()))
            continue;
        const QRect band = m_areas[size_t(it.key())].bounds;
        double textHeight = 8.0;
        for (const QRectF& box : it.value())
            textHeight = std::max(textHeight, box.height());
        for (auto pane = panes.begin(); pane != panes.end(); ++pane) {
            const QRect below = m_areas[size_t(pane.key())].bounds;
            const int gap = below.top() - band.bottom() - 1;
            const int shared = std::min(band.right(), below.right()) - std::max(band.left(), below.left()) + 1;
            if (gap >= 0 && gap <= textHeight && 5 * shared >= 4 * std::min(band.width(), below.width())) {
                pane.value() |= band;
                break;
            }
        }
    }
    // An area around other panes (the desktop around its windows) is no pane of its own.
    QList<QRect> found;
    for (const QRect& pane : std::as_const(panes)) {
        const bool holdsAnother = std::any_of(panes.cbegin(), panes.cend(),
                                              [&pane](const QRect& other) { return other != pane && pane.contains(other); });
        if (!holdsAnother)
            found.append(pane);
    }
    std::sort(found.begin(), found.end(),
              [](const QRect& a, const QRect& b) { return qint64(a.width()) * a.height() < qint64(b.width()) * b.height(); });
    return found;
}

QList<QRect> OcrPaneFinder::panesInWindows(const cv::Mat& bgr, const QList<QRect>& windows, const QList<QRectF>& boxes)
{
    QList<QRect> found;
    const QRect picture(0, 0, bgr.cols, bgr.rows);
    for (const QRect& window : windows) {
        const QRect area = window & picture;
        QList<QRectF> inside;
        for (const QRectF& box : boxes) {
            if (QRectF(area).contains(box.center()))
                inside.append(box.translated(-area.topLeft()));
        }
        // Panes hold text on more than one row.
        if (inside.size() < 2)
            continue;
        const OcrPaneFinder finder(bgr(cv::Rect(area.x(), area.y(), area.width(), area.height())));
        const QList<QRect> shown = finder.panes(inside);
        // One pane is the window's own text area: the window's edges part it as well.
        if (shown.size() < 2)
            continue;
        for (const QRect& pane : shown) {
            const QRect shifted = pane.translated(area.topLeft());
            if (!found.contains(shifted))
                found.append(shifted);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const QRect& a, const QRect& b) { return qint64(a.width()) * a.height() < qint64(b.width()) * b.height(); });
    return found;
}
