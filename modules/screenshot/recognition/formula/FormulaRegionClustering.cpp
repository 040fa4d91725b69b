/*
 * Reduces detector boxes to formula regions in four passes: drop tiny boxes, join neighbours, drop
 * tiny unions, then drop small unions beside a much larger one. Joining is a union-find over boxes
 * grown by margins taken from the median height, so closeness is transitive and scales with the
 * text. A separate test judges recognised text by weighing ideographs against letters and digits.
 */
#include "FormulaRegionClustering.h"

#include <QChar>

#include <algorithm>
#include <vector>

namespace {

constexpr qreal kSmallestBox = 4;
constexpr qreal kSmallestCluster = 8;
constexpr qreal kNeverRemovedWidth = 72;
constexpr qreal kNeverRemovedHeight = 56;
constexpr qreal kNeighbourAreaRatio = 2.5;
constexpr qreal kNeighbourOverlapShare = 0.35;
constexpr qreal kNeighbourGap = 160;
constexpr int kProseIdeographs = 6;

// Finds the representative of a set, then points the nodes on the way straight at it: the chain 3
// to 2 to 0 becomes 3 to 0 and 2 to 0. A root must be its own parent, or the first loop does not
// end.
int findRoot(std::vector<int>& parent, int i)
{
    int root = i;
    while (parent[size_t(root)] != root)
        root = parent[size_t(root)];
    while (parent[size_t(i)] != root) {
        const int next = parent[size_t(i)];
        parent[size_t(i)] = root;
        i = next;
    }
    return root;
}

qreal area(const QRectF& r)
{
    return r.width() * r.height();
}

// Whether a larger cluster sits beside small on the same line, close enough to swallow it.
bool overshadows(const QRectF& large, const QRectF& small)
{
    // A 100 x 40 region (area 4000) can overshadow one of up to 1600.
    if (area(large) < kNeighbourAreaRatio * area(small))
        return false;
    // Negative when the two share no height, which fails the test below. Heights of 20 and 60 need
    // 7 in common.
    const qreal overlap = std::min(small.bottom(), large.bottom()) - std::max(small.y(), large.y());
    if (overlap < kNeighbourOverlapShare * std::min(small.height(), large.height()))
        return false;
    // Stays 0 when the two overlap horizontally, so such a pair passes.
    qreal gap = 0;
    if (large.right() <= small.x())
        gap = small.x() - large.right();
    else if (large.x() >= small.right())
        gap = large.x() - small.right();
    return gap <= kNeighbourGap;
}

} // namespace

QList<QRectF> clusterFormulaBoxes(QList<QRectF> boxes)
{
    QList<QRectF> kept;
    for (const QRectF& box : boxes) {
        // NaN fails both comparisons, so such a box is dropped here too.
        if (box.width() >= kSmallestBox && box.height() >= kSmallestBox)
            kept.append(box);
    }
    // A lone box is returned as it is, without the size minimum that unions must meet.
    if (kept.size() < 2)
        return kept;

    const int n = int(kept.size());
    const size_t count = size_t(n);
    std::vector<qreal> heights;
    heights.reserve(count);
    for (const QRectF& box : kept)
        heights.push_back(box.height());
    std::sort(heights.begin(), heights.end());
    // With an even count this is the upper of the two middle heights. A median of 20 gives margins
    // of 14 and 2.4; as both boxes grow, they join across gaps below 28 horizontally and 4.8
    // vertically.
    const qreal median = heights[size_t(n / 2)];
    const qreal gx = std::max(0.7 * median, 6.0);
    const qreal gy = std::max(0.12 * median, 2.0);

    std::vector<QRectF> grown;
    grown.reserve(count);
    for (const QRectF& box : kept)
        grown.push_back(box.adjusted(-gx, -gy, gx, gy));

    std::vector<int> parent(count);
    for (int i = 0; i < n; ++i)
        parent[size_t(i)] = i;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (!grown[size_t(i)].intersects(grown[size_t(j)]))
                continue;
            const int rootI = findRoot(parent, i);
            const int rootJ = findRoot(parent, j);
            // Linking the roots, not the boxes, carries over the members each set already has.
            if (rootI != rootJ)
                parent[size_t(rootJ)] = rootI;
        }
    }

    // Each union grows in the slot of its root; seen tells a filled slot from an unused one.
    std::vector<QRectF> unions(count);
    std::vector<bool> seen(count, false);
    for (int i = 0; i < n; ++i) {
        const size_t root = size_t(findRoot(parent, i));
        unions[root] = seen[root] ? unions[root].united(kept[i]) : kept[i];
        seen[root] = true;
    }

    QList<QRectF> candidates;
    for (int r = 0; r < n; ++r) {
        const QRectF& rect = unions[size_t(r)];
        if (seen[size_t(r)] && rect.width() >= kSmallestCluster && rect.height() >= kSmallestCluster)
            candidates.append(rect);
    }
    if (candidates.size() <= 1)
        return candidates;

    std::vector<bool> removed(size_t(candidates.size()), false);
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QRectF& small = candidates[i];
        if (small.width() >= kNeverRemovedWidth || small.height() >= kNeverRemovedHeight)
            continue;
        for (qsizetype j = 0; j < candidates.size(); ++j) {
            // A removed region no longer removes others, so in a chain of sizes the order of the
            // candidates can decide what stays.
            if (j == i || removed[size_t(j)])
                continue;
            if (overshadows(candidates[j], small)) {
                removed[size_t(i)] = true;
                break;
            }
        }
    }

    QList<QRectF> clusters;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (!removed[size_t(i)])
            clusters.append(candidates[i]);
    }
    return clusters;
}

bool formulaOcrTextLooksLikeProse(const QString& text)
{
    int ideographs = 0;
    int lettersAndDigits = 0;
    // This walks UTF-16 units, so characters outside the basic plane arrive as surrogate halves
    // and count as nothing.
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        if ((unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0x85 || unit == 0xA0 || ch.isSpace())
            continue;
        if (unit >= 0x4E00 && unit <= 0x9FFF) {
            ++ideographs;
            ++lettersAndDigits;
        } else if ((unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z')) {
            ++lettersAndDigits;
        } else if (unit >= 0x80 && ch.isLetterOrNumber()) {
            ++lettersAndDigits;
        }
    }
    // Ideographs are in both counts: 6 of them with 6 Latin letters pass (12 >= 12), with 7
    // letters they fail (12 < 13).
    return ideographs >= kProseIdeographs && 2 * ideographs >= lettersAndDigits;
}
