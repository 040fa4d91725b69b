/*
 * Settles single glyphs into regions wide enough not to count as upright text. One entry point
 * takes detected regions, measures each one's ink, and passes a glyph's box to the widening
 * function, which can also be called with a glyph found elsewhere. The last two functions serve
 * such finders: one tells whether a row is already read as a line, the other merges what was found
 * into the list. Nothing is kept between calls; region lists are taken by value and handed back.
 */
#include "OcrLoneGlyphLevel.h"

#include "OcrInkProfile.h"
#include "OcrLineGeometry.h"
#include "OcrRecognitionCrop.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Whether flags holds one run of set entries and at least one.
bool oneRun(const std::vector<bool>& flags)
{
    const auto first = std::find(flags.begin(), flags.end(), true);
    // Without a set entry the two searches would give end and begin, a reversed range the last
    // search must not walk.
    if (first == flags.end())
        return false;
    // base() turns the reverse hit into one past the last set entry: for 0 1 1 0 the range checked
    // is entries 1 and 2, so blanks outside the run do not count.
    const auto last = std::find(flags.rbegin(), flags.rend(), true).base();
    return std::find(first, last, false) == last;
}

} // namespace

std::optional<OcrTextRegion> ocrLevelGlyphRegion(const cv::Mat& bgr, const cv::Rect& glyph, int background,
                                                 const QList<QRect>& panes)
{
    // The glyph's own rows (the crop is padded later); sideways over the blank ground beside it,
    // within its pane (a window's border or a cursor beside it would pass for letters).
    const int top = std::max(0, glyph.y);
    const int bottom = std::min(bgr.rows, glyph.y + glyph.height);
    const int height = bottom - top;
    if (height < 2)
        return std::nullopt;
    const QPoint centre(glyph.x + glyph.width / 2, glyph.y + glyph.height / 2);
    // Starts as the whole picture and shrinks to the overlap of the panes holding the glyph's
    // centre; a glyph in no pane may widen up to the picture's edges. The right limit is
    // exclusive, hence the + 1 on QRect's inclusive right().
    int paneLeft = 0, paneRight = bgr.cols;
    for (const QRect& pane : panes) {
        if (pane.contains(centre)) {
            paneLeft = std::max(paneLeft, pane.left());
            paneRight = std::min(paneRight, pane.right() + 1);
        }
    }
    int left = std::max(0, glyph.x);
    int right = std::min(bgr.cols, glyph.x + glyph.width);
    cv::Mat band;
    cv::cvtColor(bgr(cv::Rect(0, top, bgr.cols, height)), band, cv::COLOR_BGR2GRAY);
    const auto blank = [&](int x) {
        for (int y = 0; y < band.rows; ++y) {
            if (std::abs(int(band.at<uchar>(y, x)) - background) >= kOcrInkContrast)
                return false;
        }
        return true;
    };
    // The smallest whole width that puts the height strictly under the ratio. Were the ratio 1.5,
    // a height of 12 would give 8 + 1 = 9 columns, and 12 < 13.5; 8 columns would still sit on the
    // limit.
    const int width = int(std::floor(double(height) / kOcrUprightRatio)) + 1;
    // Takes one column from each side in turn, so the glyph stays near the middle while both sides
    // are blank. When one side is blocked the other goes on alone, and a round that gains nothing
    // ends the loop. The limit is tested before blank() reads the column, which keeps x inside the
    // band.
    for (bool grew = true; grew && right - left < width;) {
        grew = false;
        if (left > paneLeft && blank(left - 1)) {
            --left;
            grew = true;
        }
        if (right - left < width && right < paneRight && blank(right)) {
            ++right;
            grew = true;
        }
    }
    // Both sides ran out of blank ground before the width was reached, so the caller gets no
    // region rather than one still counted as upright.
    if (double(height) >= kOcrUprightRatio * double(right - left))
        return std::nullopt;
    OcrTextRegion region;
    ocrSetLevelBounds(region, QRectF(left, top, right - left, height));
    return region;
}

QList<OcrTextRegion> ocrKeepLoneGlyphsLevel(const cv::Mat& bgr, QList<OcrTextRegion> regions, const QList<QRect>& panes)
{
    for (OcrTextRegion& region : regions) {
        const QRectF b = region.bounds;
        if (!ocrIsLevel(region) || b.height() < kOcrUprightRatio * b.width() || b.height() > kOcrLoneGlyphHeight)
            continue;
        const cv::Rect area = cv::Rect(int(std::floor(b.left())), int(std::floor(b.top())), int(std::ceil(b.width())),
                                       int(std::ceil(b.height())))
            & cv::Rect(0, 0, bgr.cols, bgr.rows);
        if (area.width < 2 || area.height < 4)
            continue;
        const cv::Mat crop = bgr(area);
        const OcrInkProfile profile = ocrInkProfile(crop);
        const cv::Mat mask = ocrInkMask(crop, profile.background);
        std::vector<bool> rows(size_t(mask.rows)), columns(size_t(mask.cols));
        for (int y = 0; y < mask.rows; ++y) {
            for (int x = 0; x < mask.cols; ++x) {
                if (mask.at<uchar>(y, x)) {
                    rows[size_t(y)] = true;
                    columns[size_t(x)] = true;
                }
            }
        }
        if (!oneRun(rows) || !oneRun(columns))
            continue;
        const auto firstRow = std::find(rows.begin(), rows.end(), true) - rows.begin();
        // Distance to rend() less one is the index of the last set entry: with 10 rows and the
        // last ink in row 7, 8 - 1 = 7.
        const auto lastRow = rows.rend() - std::find(rows.rbegin(), rows.rend(), true) - 1;
        const auto firstColumn = std::find(columns.begin(), columns.end(), true) - columns.begin();
        const auto lastColumn = columns.rend() - std::find(columns.rbegin(), columns.rend(), true) - 1;
        // Back from crop to picture coordinates, which the widening step works in.
        const cv::Rect glyph(area.x + int(firstColumn), area.y + int(firstRow), int(lastColumn - firstColumn) + 1,
                             int(lastRow - firstRow) + 1);
        // The whole region is replaced, not only its bounds. Without a result the detector's
        // region stays, so the list keeps its length and order.
        if (const std::optional<OcrTextRegion> level = ocrLevelGlyphRegion(bgr, glyph, profile.background, panes))
            region = *level;
    }
    return regions;
}

bool ocrRowHoldsLine(const QList<OcrTextRegion>& regions, const QRect& glyph)
{
    return std::any_of(regions.begin(), regions.end(), [&glyph](const OcrTextRegion& r) {
        // For a glyph in rows 40 to 51 the region's middle must lie between 40 and 52; a tall box
        // centred at 30 that reaches down over the glyph does not count.
        const double middle = r.bounds.center().y();
        return r.bounds.width() >= 2.0 * r.bounds.height() && r.bounds.contains(QRectF(glyph).center())
            && middle >= glyph.top() && middle <= glyph.bottom() + 1;
    });
}

QList<OcrTextRegion> ocrWithLoneGlyphRegions(QList<OcrTextRegion> regions, const QList<OcrTextRegion>& found)
{
    if (found.isEmpty())
        return regions;
    // Only boxes less than twice as wide as high can go, so a text line that overlaps a found
    // glyph survives. The centres must also be closer than the found height: at height 12, a box
    // 11 off goes and one 12 off stays.
    regions.removeIf([&found](const OcrTextRegion& r) {
        return r.bounds.width() < 2.0 * r.bounds.height()
            && std::any_of(found.begin(), found.end(), [&r](const OcrTextRegion& f) {
                   return f.bounds.intersects(r.bounds) && std::abs(f.bounds.center().y() - r.bounds.center().y()) < f.bounds.height();
               });
    });
    // Found regions go to the end, not to their place in reading order.
    return regions + found;
}
