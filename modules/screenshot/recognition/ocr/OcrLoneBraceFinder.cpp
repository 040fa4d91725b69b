#include "OcrLoneBraceFinder.h"

#include "OcrBraceInk.h"
#include "OcrInkProfile.h"
#include "OcrLineGeometry.h"
#include "OcrLineInk.h"
#include "OcrLoneGlyphLevel.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

QList<OcrTextRegion> ocrFindLoneBraces(const cv::Mat& bgr, QList<OcrTextRegion> regions, const QList<QRect>& panes)
{
    QList<OcrTextRegion> found;
    for (const OcrTextRegion& line : regions) {
        const QRectF b = line.bounds;
        if (!ocrIsLevel(line) || b.width() < 2.0 * b.height() || b.height() > kOcrLoneGlyphHeight)
            continue;
        const auto holds = [&b](const QRect& pane) { return QRectF(pane).contains(b.center()); };
        const auto pane = std::find_if(panes.begin(), panes.end(), holds);
        if (pane == panes.end())
            continue;
        // A brace reaches above and below the letters, and a smoothed face's rows lie further
        // apart than its detector boxes are high: the row is looked at half a line deeper.
        const int h = int(std::ceil(b.height()));
        const int reach = int(std::lround(kOcrLoneBraceReach * double(h)));
        // A known window may reach past the picture's edge.
        const QRect below = QRect(int(b.left()) - reach, int(b.bottom()) - h / 4, 2 * reach, h + h / 4 + h / 2) & *pane
            & QRect(0, 0, bgr.cols, bgr.rows);
        if (below.width() < 4 || below.height() < 4)
            continue;
        const cv::Mat area = bgr(cv::Rect(below.x(), below.y(), below.width(), below.height()));
        const OcrInkProfile profile = ocrInkProfile(area);
        const cv::Mat mask = ocrInkMask(area, profile.background);
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
        for (int c = 1; c < count; ++c) {
            const cv::Rect box(stats.at<int>(c, cv::CC_STAT_LEFT), stats.at<int>(c, cv::CC_STAT_TOP),
                               stats.at<int>(c, cv::CC_STAT_WIDTH), stats.at<int>(c, cv::CC_STAT_HEIGHT));
            // Whole inside the row, below the line's own ink: a third of the line's box high at
            // least (the detector's box is about twice as high as a line's ink), a quarter more
            // than it at most.
            if (box.y == 0 || box.y + box.height == below.height() || 3 * box.height < h || 4 * box.height > 5 * h)
                continue;
            OcrLineInk ink;
            ink.mask = labels(box) == c;
            ink.height = box.height;
            ink.baseline = box.height - 1;
            if (ocrBrace(ink, OcrInkRun{0, box.width - 1, 0, box.height - 1}).isNull())
                continue;
            // Alone in its row: no other ink beside it over its rows.
            const cv::Mat rows = mask.rowRange(box.y, box.y + box.height);
            if (cv::countNonZero(rows) != cv::countNonZero(ink.mask))
                continue;
            const cv::Rect glyph = box + cv::Point(below.x(), below.y());
            const QRect glyphRect(glyph.x, glyph.y, glyph.width, glyph.height);
            // A line of its own row keeps it.
            const auto over = [&glyphRect](const OcrTextRegion& r) { return r.bounds.toAlignedRect().intersects(glyphRect); };
            if (ocrRowHoldsLine(regions, glyphRect) || std::any_of(found.begin(), found.end(), over))
                continue;
            if (const std::optional<OcrTextRegion> level = ocrLevelGlyphRegion(bgr, glyph, profile.background, panes))
                found.append(*level);
        }
    }
    // The detector's narrow boxes over a brace (its point alone) give way to it.
    return ocrWithLoneGlyphRegions(regions, found);
}
