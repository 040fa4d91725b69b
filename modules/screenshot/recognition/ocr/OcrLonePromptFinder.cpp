#include "OcrLonePromptFinder.h"

#include "OcrChevronInk.h"
#include "OcrInkProfile.h"
#include "OcrLineGeometry.h"
#include "OcrLineInk.h"
#include "OcrLoneGlyphLevel.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

QList<OcrTextRegion> ocrFindLonePrompts(const cv::Mat& bgr, QList<OcrTextRegion> regions, const QList<QRect>& panes)
{
    const QRect picture(0, 0, bgr.cols, bgr.rows);
    QList<OcrTextRegion> found;
    for (const OcrTextRegion& line : regions) {
        const QRectF b = line.bounds;
        // A line of text, wider than high, level.
        if (!ocrIsLevel(line) || b.width() < 2.0 * b.height() || b.height() > kOcrLoneGlyphHeight)
            continue;
        // The next row: a line's height under its bottom (the box reaches into it a little), from
        // a line's height left of its start to two right of it.
        const int h = int(std::ceil(b.height()));
        const QRect below = QRect(int(b.left()) - h, int(b.bottom()) - h / 4, 3 * h, h + h / 4) & picture;
        if (below.width() < 4 || below.height() < 4)
            continue;
        const cv::Mat area = bgr(cv::Rect(below.x(), below.y(), below.width(), below.height()));
        const OcrInkProfile profile = ocrInkProfile(area);
        const cv::Mat mask = ocrInkMask(area, profile.background);
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
        for (int c = 1; c < count; ++c) {
            cv::Rect box(stats.at<int>(c, cv::CC_STAT_LEFT), stats.at<int>(c, cv::CC_STAT_TOP),
                         stats.at<int>(c, cv::CC_STAT_WIDTH), stats.at<int>(c, cv::CC_STAT_HEIGHT));
            // A cursor right after the prompt touches its point where the font is smoothed: a box
            // from its right edge, its sides inked top to bottom, its inside solid or blank but
            // for its top and bottom rows, is no part of the prompt.
            cv::Mat glyphMask = labels(box) == c;
            const auto full = [&](int x) { return cv::countNonZero(glyphMask.col(x)) == box.height; };
            const auto hollow = [&](int x) {
                return cv::countNonZero(glyphMask.col(x)) == 2 && glyphMask.at<uchar>(0, x)
                    && glyphMask.at<uchar>(box.height - 1, x);
            };
            int width = box.width;
            if (full(box.width - 1)) {
                for (int x = box.width - 1; x > 0 && (full(x) || hollow(x)); --x) {
                    if (full(x))
                        width = x;
                }
            }
            if (width < box.width) {
                // What remains, without the rows only the cursor held.
                glyphMask = glyphMask.colRange(0, width);
                const cv::Rect inked = cv::boundingRect(glyphMask);
                glyphMask = glyphMask(inked).clone();
                box = cv::Rect(box.x + inked.x, box.y + inked.y, inked.width, inked.height);
            }
            // Whole inside the row, below the line's own ink, and no taller than a line.
            if (box.y == 0 || box.y + box.height == below.height() || 4 * box.height < h || box.height > h)
                continue;
            OcrLineInk ink;
            ink.mask = glyphMask;
            ink.height = box.height;
            const OcrInkRun run{0, box.width - 1, 0, box.height - 1};
            if (ocrChevron(ink, run).isNull())
                continue;
            const cv::Rect glyph = box + cv::Point(below.x(), below.y());
            const QRect glyphRect(glyph.x, glyph.y, glyph.width, glyph.height);
            const std::optional<OcrTextRegion> prompt = ocrLevelGlyphRegion(bgr, glyph, profile.background, panes);
            if (!prompt)
                continue;
            // Narrow boxes over it give way; a line of its own row keeps it.
            const auto over = [&glyphRect](const OcrTextRegion& r) { return r.bounds.toAlignedRect().intersects(glyphRect); };
            if (ocrRowHoldsLine(regions, glyphRect) || std::any_of(found.begin(), found.end(), over))
                continue;
            found.append(*prompt);
        }
    }
    // The detector's narrow boxes around a prompt (and part of its cursor) give way to it.
    return ocrWithLoneGlyphRegions(regions, found);
}
