#include "OcrPipeline.h"

#include <QFile>
#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDetectionMaxSide = 960;
constexpr int kDetectionAlign = 32;
constexpr float kTextProbability = 0.3f;
constexpr double kMinRegionScore = 0.6;
constexpr double kUnclipRatio = 1.5;
// Extra height of a grown text line, as a fraction of it.
constexpr float kLineMargin = 0.35f;
// Regions whose shorter side is below this, before and after growing, are specks, not text.
constexpr float kMinRegionSide = 3.0f;
constexpr float kMinGrownSide = 5.0f;
// Crops whose shorter side is 3 px or less hold no readable text.
constexpr int kMinCropSide = 4;
constexpr double kUprightRatio = 1.5;
// Most colours a line of bitmap text shows: ground, ink, a few colours of a terminal's palette and
// a window's border. Anti-aliased text shows dozens of greys between ground and ink.
constexpr int kBitmapColours = 8;
// Blank gaps that stand for a space, as fractions of the line's ink height: between two Chinese
// characters, and between a Chinese character and Latin text or digits.
constexpr double kCjkGap = 0.6;
constexpr double kMixedGap = 0.3;
// Between two Latin characters, and after a comma or semicolon: the Chinese-trained model drops
// spaces there too, mostly in monospaced text and beside full-width punctuation it took the comma
// for.
constexpr double kLatinGap = 0.6;
constexpr double kAfterCommaGap = 0.35;
// How far a pixel's grey stands from the ground's to count as ink.
constexpr int kInkContrast = 48;

int roundUp(int value, int step)
{
    return (value + step - 1) / step * step;
}

// The rectangle's corners as top-left, top-right, bottom-right, bottom-left: the two leftmost
// corners give the left edge (the higher one on top), the two rightmost the right edge.
std::array<cv::Point2f, 4> orderedCorners(const cv::RotatedRect& rect)
{
    cv::Point2f points[4];
    rect.points(points);
    std::sort(points, points + 4, [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
    const bool firstOnTop = points[0].y <= points[1].y;
    const bool thirdOnTop = points[2].y <= points[3].y;
    const cv::Point2f topLeft = firstOnTop ? points[0] : points[1];
    const cv::Point2f bottomLeft = firstOnTop ? points[1] : points[0];
    const cv::Point2f topRight = thirdOnTop ? points[2] : points[3];
    const cv::Point2f bottomRight = thirdOnTop ? points[3] : points[2];
    return {topLeft, topRight, bottomRight, bottomLeft};
}

// Mean probability over the contour's own area.
double contourScore(const cv::Mat& probability, const std::vector<cv::Point>& contour)
{
    const cv::Rect bounds = cv::boundingRect(contour) & cv::Rect(0, 0, probability.cols, probability.rows);
    if (bounds.empty())
        return 0.0;
    cv::Mat mask = cv::Mat::zeros(bounds.size(), CV_8U);
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{contour}, cv::Scalar(1), cv::LINE_8, 0, -bounds.tl());
    return cv::mean(probability(bounds), mask)[0];
}

double distance(const cv::Point2f& a, const cv::Point2f& b)
{
    return std::hypot(double(a.x - b.x), double(a.y - b.y));
}

bool isCjk(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF)
        || c.isSurrogate();
}

// The ASCII form of a full-width punctuation mark, or a null character.
QChar asciiPunctuation(QChar c)
{
    const ushort u = c.unicode();
    if (u == 0x3001)
        return QLatin1Char(',');
    if (u == 0x3002)
        return QLatin1Char('.');
    if (u == 0x3000)
        return QLatin1Char(' ');
    if (u >= 0xFF01 && u <= 0xFF5E) {
        const QChar ascii(ushort(u - 0xFF01 + 0x21));
        return ascii.isLetterOrNumber() ? QChar() : ascii;
    }
    return QChar();
}

// How wide a blank gap between two characters must be, as a fraction of the line's ink height,
// to stand for a space the model left out; 0 where a gap says nothing.
double spaceGapThreshold(QChar left, QChar right)
{
    // Marks whose glyphs are mostly blank (stops, colons, quotes, full-width punctuation) would
    // look like gaps themselves; brackets, slashes, operators and the like do not.
    auto solid = [](QChar c) {
        return c.isLetterOrNumber() || (c.unicode() < 0x80 && !QStringLiteral(".,:;!?'\"`").contains(c));
    };
    const bool leftCjk = isCjk(left) && left.isLetter();
    const bool rightCjk = isCjk(right) && right.isLetter();
    if (leftCjk && rightCjk)
        return kCjkGap;
    if ((leftCjk || rightCjk) && solid(left) && solid(right))
        return kMixedGap;
    if (leftCjk || rightCjk)
        return 0.0;
    // Dashes and underscores stand wide apart in monospaced fonts.
    const auto dash = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('_'); };
    if ((left == QLatin1Char(',') || left == QLatin1Char(';')) && right.isLetterOrNumber())
        return kAfterCommaGap;
    if (solid(left) && solid(right) && !dash(left) && !dash(right))
        return kLatinGap;
    return 0.0;
}

// The background's colour: the mean of the pixels whose grey is the background grey.
cv::Scalar backgroundColour(const cv::Mat& crop, const OcrInkProfile& ink)
{
    cv::Mat grey;
    cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
    cv::Mat mask;
    cv::inRange(grey, cv::Scalar(ink.background - 8), cv::Scalar(ink.background + 8), mask);
    return cv::mean(crop, mask);
}

// Whether corners (top left, top right, bottom right, bottom left) lie on their bounds, give or
// take slack.
bool squareWithin(const std::array<cv::Point2f, 4>& c, float slack)
{
    return std::abs(c[0].y - c[1].y) <= slack && std::abs(c[3].y - c[2].y) <= slack && std::abs(c[0].x - c[3].x) <= slack
        && std::abs(c[1].x - c[2].x) <= slack;
}

// Level: its corners lie on its bounds, give or take a tenth of its height.
bool isLevel(const OcrTextRegion& r)
{
    return squareWithin(r.corners, float(r.bounds.height()) * 0.1f);
}

// Level as a screen draws it: bitmap text is level whatever the detector's rectangle says, within
// a quarter of its height over its length (the detector rounds a long line a pixel or two askew).
bool isDrawnLevel(const cv::Mat& bgr, const OcrTextRegion& r)
{
    if (isLevel(r))
        return true;
    if (!squareWithin(r.corners, float(r.bounds.height()) * 0.25f))
        return false;
    const QRect bounds = r.bounds.toAlignedRect() & QRect(0, 0, bgr.cols, bgr.rows);
    return bounds.width() >= 2 && bounds.height() >= 2
        && ocrIsBitmapText(bgr(cv::Rect(bounds.x(), bounds.y(), bounds.width(), bounds.height())));
}

} // namespace

bool ocrIsBitmapText(const cv::Mat& bgr)
{
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return false;
    uint32_t seen[kBitmapColours + 1];
    int count = 0;
    for (int y = 0; y < bgr.rows; ++y) {
        const cv::Vec3b* row = bgr.ptr<cv::Vec3b>(y);
        for (int x = 0; x < bgr.cols; ++x) {
            const uint32_t colour = uint32_t(row[x][0]) | uint32_t(row[x][1]) << 8 | uint32_t(row[x][2]) << 16;
            if (std::find(seen, seen + count, colour) != seen + count)
                continue;
            if (count == kBitmapColours)
                return false;
            seen[count++] = colour;
        }
    }
    return count >= 2;
}

QString ocrNormalizePunctuation(const QString& text)
{
    QString out = text;
    const bool chineseLine = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return isCjk(c) && asciiPunctuation(c).isNull();
    });
    // The nearest character that decides, looking past spaces and other full-width marks; at the
    // end of the line the line's own script decides.
    auto cjkAt = [&out, chineseLine](qsizetype from, qsizetype step) {
        for (qsizetype j = from; j >= 0 && j < out.size(); j += step) {
            const QChar c = out.at(j);
            if (!c.isSpace() && asciiPunctuation(c).isNull())
                return isCjk(c);
        }
        return chineseLine;
    };
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar ascii = asciiPunctuation(out.at(i));
        if (!ascii.isNull() && !cjkAt(i - 1, -1) && !cjkAt(i + 1, 1))
            out[i] = ascii;
    }
    return out;
}

cv::Mat qImageToBgr(const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return cv::Mat();
    // Screen captures come as 32-bit pixels whose bytes already read blue, green, red: one pass.
    if (image.format() == QImage::Format_RGB32 && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        const cv::Mat view(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                           size_t(image.bytesPerLine()));
        cv::Mat bgr;
        cv::cvtColor(view, bgr, cv::COLOR_BGRA2BGR);
        return bgr;
    }
    const QImage converted = image.convertToFormat(QImage::Format_BGR888);
    if (converted.isNull() || converted.width() <= 0 || converted.height() <= 0)
        return cv::Mat();
    const cv::Mat view(converted.height(), converted.width(), CV_8UC3, const_cast<uchar*>(converted.constBits()),
                       size_t(converted.bytesPerLine()));
    return view.clone();
}

cv::Size ocrDetectionInputSize(int imageRows, int imageCols)
{
    int rows = imageRows;
    int cols = imageCols;
    const int longest = std::max(imageRows, imageCols);
    if (longest > kDetectionMaxSide) {
        const float scale = float(kDetectionMaxSide) / float(longest);
        rows = std::max(kDetectionAlign, int(std::lround(float(imageRows) * scale)));
        cols = std::max(kDetectionAlign, int(std::lround(float(imageCols) * scale)));
    }
    rows = std::max(kDetectionAlign, roundUp(rows, kDetectionAlign));
    cols = std::max(kDetectionAlign, roundUp(cols, kDetectionAlign));
    return cv::Size(cols, rows);
}

bool ocrDetectsInTiles(int imageRows, int imageCols)
{
    return std::max(imageRows, imageCols) > kDetectionMaxSide;
}

std::vector<cv::Rect> ocrDetectionTiles(const cv::Size& size)
{
    const int side = kOcrTileSide;
    // Starts along one side: evenly spread, the last tile ending at the edge.
    auto starts = [side](int length) {
        std::vector<int> positions;
        if (length <= side) {
            positions.push_back(0);
            return positions;
        }
        const int step = side - kOcrTileOverlap;
        const int count = 1 + (length - side + step - 1) / step;
        for (int i = 0; i < count; ++i)
            positions.push_back(int(std::lround(double(length - side) * i / (count - 1))));
        return positions;
    };
    std::vector<cv::Rect> tiles;
    if (size.width < 1 || size.height < 1)
        return tiles;
    for (const int y : starts(size.height)) {
        for (const int x : starts(size.width))
            tiles.emplace_back(x, y, std::min(side, size.width), std::min(side, size.height));
    }
    return tiles;
}

std::vector<cv::Rect> ocrDetectionTileParts(const std::vector<cv::Rect>& tiles)
{
    std::vector<cv::Rect> parts;
    for (const cv::Rect& tile : tiles) {
        int left = tile.x;
        int top = tile.y;
        int right = tile.x + tile.width;
        int bottom = tile.y + tile.height;
        // The middle of the band shared with the nearest neighbour on each side.
        for (const cv::Rect& other : tiles) {
            const int otherRight = other.x + other.width;
            const int otherBottom = other.y + other.height;
            if (other.y == tile.y && other.x < tile.x && otherRight > tile.x)
                left = std::max(left, (tile.x + otherRight) / 2);
            if (other.y == tile.y && other.x > tile.x && other.x < tile.x + tile.width)
                right = std::min(right, (other.x + tile.x + tile.width) / 2);
            if (other.x == tile.x && other.y < tile.y && otherBottom > tile.y)
                top = std::max(top, (tile.y + otherBottom) / 2);
            if (other.x == tile.x && other.y > tile.y && other.y < tile.y + tile.height)
                bottom = std::min(bottom, (other.y + tile.y + tile.height) / 2);
        }
        parts.emplace_back(left, top, right - left, bottom - top);
    }
    return parts;
}

cv::Size ocrDetectionTileInputSize(int tileRows, int tileCols)
{
    return cv::Size(std::max(kDetectionAlign, roundUp(tileCols, kDetectionAlign)),
                    std::max(kDetectionAlign, roundUp(tileRows, kDetectionAlign)));
}

void ocrFillDetectionInput(const cv::Mat& bgr, const cv::Size& size, std::vector<float>& out)
{
    // ImageNet statistics in the model's channel order (blue, green, red).
    static const double mean[3] = {0.485, 0.456, 0.406};
    static const double deviation[3] = {0.229, 0.224, 0.225};
    cv::Mat resized;
    if (bgr.size() == size)
        resized = bgr;
    else
        cv::resize(bgr, resized, size, 0, 0, cv::INTER_LINEAR);
    const size_t plane = size_t(size.width) * size_t(size.height);
    out.resize(plane * 3);
    cv::Mat channels[3];
    cv::split(resized, channels);
    for (int c = 0; c < 3; ++c) {
        cv::Mat target(size, CV_32F, out.data() + size_t(c) * plane);
        channels[c].convertTo(target, CV_32F, 1.0 / (255.0 * deviation[c]), -mean[c] / deviation[c]);
    }
}

QList<OcrTextRegion> ocrTextRegionsFromProbabilityMap(const float* map, int rows, int cols, int imageRows,
                                                      int imageCols)
{
    QList<OcrTextRegion> regions;
    if (!map || rows < 1 || cols < 1)
        return regions;
    const cv::Mat probability(rows, cols, CV_32F, const_cast<float*>(map));
    cv::Mat mask = probability > kTextProbability;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    const float sx = float(imageCols) / float(cols);
    const float sy = float(imageRows) / float(rows);
    for (const std::vector<cv::Point>& contour : contours) {
        cv::RotatedRect rect = cv::minAreaRect(contour);
        if (std::min(rect.size.width, rect.size.height) < kMinRegionSide)
            continue;
        if (contourScore(probability, contour) < kMinRegionScore)
            continue;
        // The model marks a shrunk core of each text line; growing the rectangle by
        // area x ratio / perimeter on every side restores the line's extent.
        const double area = double(rect.size.width) * double(rect.size.height);
        const double perimeter = 2.0 * (double(rect.size.width) + double(rect.size.height));
        const float grow = float(area * kUnclipRatio / perimeter);
        rect.size.width += 2.0f * grow;
        rect.size.height += 2.0f * grow;
        // Screen text is marked tighter than the photographs the models learnt from: without some
        // room above and below, the recogniser loses descenders and the spaces between words.
        const float across = std::min(rect.size.width, rect.size.height) * kLineMargin;
        if (rect.size.width >= rect.size.height)
            rect.size.height += across;
        else
            rect.size.width += across;
        if (std::min(rect.size.width, rect.size.height) < kMinGrownSide)
            continue;

        OcrTextRegion region;
        region.corners = orderedCorners(rect);
        float minX = 0, maxX = 0, minY = 0, maxY = 0;
        for (size_t i = 0; i < 4; ++i) {
            cv::Point2f& p = region.corners[i];
            p.x *= sx;
            p.y *= sy;
            minX = i ? std::min(minX, p.x) : p.x;
            maxX = i ? std::max(maxX, p.x) : p.x;
            minY = i ? std::min(minY, p.y) : p.y;
            maxY = i ? std::max(maxY, p.y) : p.y;
        }
        region.bounds = QRectF(double(minX), double(minY), double(maxX - minX), double(maxY - minY));
        regions.append(region);
    }
    return regions;
}

QList<QRectF> ocrBoxesFromProbabilityMap(const float* map, int rows, int cols, int imageRows, int imageCols)
{
    QList<QRectF> boxes;
    for (const OcrTextRegion& region : ocrTextRegionsFromProbabilityMap(map, rows, cols, imageRows, imageCols))
        boxes.append(region.bounds);
    return boxes;
}

QList<OcrTextRegion> ocrJoinLineRegions(const cv::Mat& bgr, QList<OcrTextRegion> regions)
{
    std::vector<char> levels;
    for (const OcrTextRegion& r : regions)
        levels.push_back(isDrawnLevel(bgr, r));
    // A mark no larger than the line beside it is a piece of that line whatever way its region
    // turns: the detector's rectangle around a lone bracket or colon is as often turned as level.
    auto within = [](const QRectF& piece, const QRectF& line) {
        return piece.width() <= line.height() && piece.height() <= line.height();
    };
    auto sameLine = [&](const QRectF& a, const QRectF& b) {
        const double taller = std::max(a.height(), b.height());
        const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
        const double shorter = std::min(a.height(), b.height());
        const double gap = b.left() - a.right();
        bool bitmapRow = false;
        if (overlap < 0.6 * shorter || gap > kOcrLineJoinBitmapGap * taller)
            return false;
        // A region inside another's span on its row is a piece the detector marked twice.
        if (b.right() <= a.right() && std::abs(a.center().y() - b.center().y()) <= kOcrLineJoinBitmapOffset * taller)
            return true;
        // A terminal's row is one line whatever its pieces: a bracket, a run of dashes, columns
        // a space or two apart, dashes the detector left out between two pieces.
        if (shorter > kOcrLineJoinShorter * taller || gap > kOcrLineJoinGap * taller) {
            // Centred on one row: a terminal's boxes reach into the rows above and below.
            if (std::abs(a.center().y() - b.center().y()) > kOcrLineJoinBitmapOffset * taller)
                return false;
            const cv::Rect row = cv::Rect(cv::Point(int(std::floor(a.left())), int(std::floor(std::min(a.top(), b.top())))),
                                          cv::Point(int(std::ceil(b.right())), int(std::ceil(std::max(a.bottom(), b.bottom())))))
                & cv::Rect(0, 0, bgr.cols, bgr.rows);
            if (row.empty() || !ocrIsBitmapText(bgr(row)))
                return false;
            bitmapRow = true;
        }
        // The widest blank between the two texts: around the space between the boxes, or where
        // they overlap, far enough to see all of a blank too wide to join, in the rows both cover.
        const double reach = (bitmapRow ? kOcrLineJoinBitmapGap : 1.0) * taller;
        const int x0 = std::clamp(int(std::floor(std::max(a.left(), std::min(a.right(), b.left()) - reach))), 0, bgr.cols);
        const int x1 = std::clamp(int(std::ceil(std::min(b.right(), std::max(a.right(), b.left()) + reach))), 0, bgr.cols);
        const int y0 = std::clamp(int(std::floor(std::max(a.top(), b.top()))), 0, bgr.rows);
        const int y1 = std::clamp(int(std::ceil(std::min(a.bottom(), b.bottom()))), 0, bgr.rows);
        if (x1 - x0 < 1 || y1 - y0 < 2)
            return false;
        const cv::Mat between = bgr(cv::Rect(x0, y0, x1 - x0, y1 - y0));
        const OcrInkProfile ink = ocrInkProfile(between);
        int longest = 0;
        int run = 0;
        for (const bool inked : ink.inkColumns) {
            run = inked ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        if (!bitmapRow)
            return ink.inkHeight > 0 && double(longest) <= kOcrLineJoinBlank * taller;
        // A terminal's columns stand some spaces apart on one row ("top", "ls -l"); a border or a
        // rule between them parts them.
        cv::Mat grey;
        cv::cvtColor(between, grey, cv::COLOR_BGR2GRAY);
        for (int x = 0; x < grey.cols; ++x) {
            int inked = 0;
            for (int y = 0; y < grey.rows; ++y)
                inked += std::abs(int(grey.at<uchar>(y, x)) - ink.background) >= kInkContrast;
            if (inked == grey.rows)
                return false;
        }
        return ink.inkHeight > 0 && double(longest) <= kOcrLineJoinBitmapGap * taller;
    };
    for (qsizetype i = 0; i < regions.size(); ++i) {
        for (qsizetype j = 0; j < regions.size(); ++j) {
            if (i == j)
                continue;
            const QRectF a = regions[i].bounds;
            const QRectF b = regions[j].bounds;
            if (!(levels[size_t(i)] || within(a, b)) || !(levels[size_t(j)] || within(b, a)))
                continue;
            if (!(a.left() <= b.left() ? sameLine(a, b) : sameLine(b, a)))
                continue;
            const QRectF both = a.united(b);
            const float left = float(both.left()), top = float(both.top());
            const float right = float(both.right()), bottom = float(both.bottom());
            regions[i].corners = {cv::Point2f(left, top), cv::Point2f(right, top), cv::Point2f(right, bottom),
                                  cv::Point2f(left, bottom)};
            regions[i].bounds = both;
            levels[size_t(i)] = 1;
            regions.removeAt(j);
            levels.erase(levels.begin() + j);
            if (j < i)
                --i;
            // The joined region reaches further: it may meet regions already passed.
            j = -1;
        }
    }
    return regions;
}

QList<OcrTextRegion> ocrSplitStackedLines(const cv::Mat& bgr, const OcrTextRegion& region)
{
    const QRect area = region.bounds.toAlignedRect() & QRect(0, 0, bgr.cols, bgr.rows);
    if (!isLevel(region) || area.width() < 2 || area.height() < 2)
        return {region};
    const OcrInkProfile ink = ocrInkProfile(bgr(cv::Rect(area.x(), area.y(), area.width(), area.height())));
    // Runs of rows with ink; a run less than kOcrStackedLineBand of the tallest is a dot, a
    // stroke or a neighbour's edge, not a line of its own.
    struct Run {
        int top;
        int bottom; // past the end
    };
    std::vector<Run> runs;
    for (int row = 0; row < int(ink.inkRows.size()); ++row) {
        if (ink.inkRows[size_t(row)] == 0)
            continue;
        if (!runs.empty() && runs.back().bottom == row)
            runs.back().bottom = row + 1;
        else
            runs.push_back({row, row + 1});
    }
    int tallest = 0;
    for (const Run& run : runs)
        tallest = std::max(tallest, run.bottom - run.top);
    std::vector<Run> lines;
    for (const Run& run : runs) {
        if (run.bottom - run.top >= kOcrStackedLineBand * tallest && run.top > 0 && run.bottom < area.height())
            lines.push_back(run);
    }
    if (lines.size() < 2 || tallest < 5)
        return {region};
    QList<OcrTextRegion> split;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Each line reaches halfway to its neighbours; the outer ones reach as far beyond their
        // ink as on their inner side, within the region, so that every box stays centred on its
        // row (the reading order compares the middles of boxes).
        int top = i == 0 ? 0 : (lines[i - 1].bottom + lines[i].top) / 2;
        int bottom = i + 1 == lines.size() ? area.height() : (lines[i].bottom + lines[i + 1].top + 1) / 2;
        if (i == 0)
            top = std::max(0, lines[i].top - (bottom - lines[i].bottom));
        if (i + 1 == lines.size())
            bottom = std::min(area.height(), lines[i].bottom + (lines[i].top - top));
        OcrTextRegion line;
        line.bounds = QRectF(region.bounds.left(), area.y() + top, region.bounds.width(), bottom - top);
        const float left = float(line.bounds.left());
        const float right = float(line.bounds.right());
        line.corners = {cv::Point2f(left, float(line.bounds.top())), cv::Point2f(right, float(line.bounds.top())),
                        cv::Point2f(right, float(line.bounds.bottom())), cv::Point2f(left, float(line.bounds.bottom()))};
        split.append(line);
    }
    return split;
}

QList<OcrTextRegion> ocrReachLineEnds(const cv::Mat& bgr, QList<OcrTextRegion> regions, const QList<QRect>& windows)
{
    for (OcrTextRegion& region : regions) {
        const QRectF b = region.bounds;
        if (!isDrawnLevel(bgr, region))
            continue;
        const int top = std::clamp(int(std::floor(b.top())), 0, bgr.rows);
        const int bottom = std::clamp(int(std::ceil(b.bottom())), 0, bgr.rows);
        const int left = std::clamp(int(std::floor(b.left())), 0, bgr.cols);
        const int right = std::clamp(int(std::ceil(b.right())), 0, bgr.cols);
        if (bottom - top < 6 || right - left < 2 || !ocrIsBitmapText(bgr(cv::Rect(left, top, right - left, bottom - top))))
            continue;
        const int bandTop = top + int(std::lround(kOcrLineEndBand * double(bottom - top)));
        const int bandBottom = bottom - int(std::lround(kOcrLineEndBand * double(bottom - top)));

        int minX = 0;
        int maxX = bgr.cols;
        const QPointF middle = b.center();
        for (const QRect& window : windows) {
            if (QRectF(window).contains(middle)) {
                minX = std::max(minX, window.left());
                maxX = std::min(maxX, window.right() + 1);
                break;
            }
        }
        for (const OcrTextRegion& other : regions) {
            const QRectF& o = other.bounds;
            if (&other == &region || o.center().y() < bandTop || o.center().y() > bandBottom)
                continue;
            // Regions that overlap a little still bound the side they stand on.
            if (o.center().x() < b.center().x())
                minX = std::max(minX, int(std::ceil(o.right())));
            else
                maxX = std::min(maxX, int(std::floor(o.left())));
        }
        // The region keeps what it has, wherever the window's edge lies.
        minX = std::min(minX, left);
        maxX = std::max(maxX, right);

        cv::Mat grey;
        cv::cvtColor(bgr(cv::Rect(minX, top, maxX - minX, bottom - top)), grey, cv::COLOR_BGR2GRAY);
        const int background = ocrInkProfile(grey(cv::Rect(left - minX, 0, right - left, bottom - top))).background;
        // 0: blank in the middle rows, 1: ink there, 2: ink over every row.
        // x and y in the picture's pixels.
        auto inked = [&](int x, int y) {
            return std::abs(int(grey.at<uchar>(y - top, x - minX)) - background) >= kInkContrast;
        };
        auto column = [&](int x) {
            int middleInk = 0;
            int allInk = 0;
            for (int y = top; y < bottom; ++y) {
                if (!inked(x, y))
                    continue;
                ++allInk;
                if (y >= bandTop && y < bandBottom)
                    ++middleInk;
            }
            return allInk == bottom - top ? 2 : middleInk > 0 ? 1 : 0;
        };
        const int maxBlank = int(std::lround(kOcrLineEndBlank * double(bottom - top)));
        // The box's own room beside its ink is kept beside the ink it reaches.
        struct Reach {
            int ink;  // the furthest column of ink reached
            int stop; // the first column the line may not take
        };
        auto reach = [&](int from, int to, int step) {
            int blank = 0;
            int reached = from - step;
            for (int x = from; x != to; x += step) {
                const int kind = column(x);
                if (kind == 2)
                    return Reach{reached, x};
                if (kind == 0) {
                    if (++blank > maxBlank)
                        break;
                    continue;
                }
                blank = 0;
                reached = x;
            }
            return Reach{reached, to};
        };
        int firstInk = left;
        while (firstInk < right && column(firstInk) != 1)
            ++firstInk;
        int lastInk = right - 1;
        while (lastInk >= firstInk && column(lastInk) != 1)
            --lastInk;
        if (firstInk > lastInk)
            continue;
        // A border the box took in beside a line that fills its row (a window's frame) is no
        // text: the line ends before it and reaches no further.
        int innerLeft = left;
        for (int x = firstInk - 1; x >= left && innerLeft == left; --x) {
            if (column(x) == 2)
                innerLeft = x + 1;
        }
        int innerRight = right;
        for (int x = lastInk + 1; x < right && innerRight == right; ++x) {
            if (column(x) == 2)
                innerRight = x;
        }
        // A terminal's cursor after the text (a box, hollow where the window has no focus) is no
        // text, and beside it the model reads the line's first marks worse.
        if (innerRight == right) {
            int y0 = bandTop;
            while (y0 < bandBottom && !inked(lastInk, y0))
                ++y0;
            int y1 = y0;
            while (y0 > top && inked(lastInk, y0 - 1))
                --y0;
            while (y1 + 1 < bottom && inked(lastInk, y1 + 1))
                ++y1;
            int x0 = lastInk;
            while (x0 > firstInk && inked(x0 - 1, y0))
                --x0;
            bool box = y0 < bandBottom && y0 > top && y1 + 1 < bottom && 2 * (y1 - y0 + 1) >= bottom - top
                && lastInk - x0 >= 2 && lastInk - x0 < y1 - y0 && x0 > firstInk;
            for (int y = y0; box && y <= y1; ++y)
                box = inked(x0, y) && !inked(x0 - 1, y);
            for (int x = x0; box && x <= lastInk; ++x)
                box = inked(x, y1);
            if (box) {
                innerRight = x0;
                lastInk = x0 - 1;
                while (lastInk >= firstInk && column(lastInk) != 1)
                    --lastInk;
                if (lastInk < firstInk)
                    continue;
            }
        }
        // A line the picture's edge cuts is left as found: the rest of it is no line to read.
        auto inkedRow = [&](int y) {
            for (int x = innerLeft; x < innerRight; ++x) {
                if (inked(x, y))
                    return true;
            }
            return false;
        };
        if ((top == 0 && inkedRow(top)) || (bottom == bgr.rows && inkedRow(bottom - 1)))
            continue;
        double newLeft = innerLeft > left ? double(innerLeft) : b.left();
        double newRight = innerRight < right ? double(innerRight) : b.right();
        const Reach before = innerLeft > left ? Reach{left, left} : reach(left - 1, minX - 1, -1);
        const Reach after = innerRight < right ? Reach{right - 1, right} : reach(right, maxX, 1);
        if (before.ink < left)
            newLeft = std::max(double(before.stop + 1), double(before.ink) - (double(firstInk) - b.left()));
        if (after.ink >= right)
            newRight = std::min(double(after.stop), double(after.ink + 1) + (b.right() - double(lastInk + 1)));
        // Whole columns of ink: a box that ends half a pixel into a bracket's stem is cut on the
        // wrong side of it, and the serifs left read as a colon.
        newLeft = std::min(newLeft, double(before.ink < left ? before.ink : firstInk));
        newRight = std::max(newRight, double(after.ink >= right ? after.ink + 1 : lastInk + 1));
        if (newLeft == b.left() && newRight == b.right())
            continue;
        region.bounds = QRectF(QPointF(newLeft, b.top()), QPointF(newRight, b.bottom()));
        const float l = float(newLeft), r = float(newRight), t = float(b.top()), d = float(b.bottom());
        region.corners = {cv::Point2f(l, t), cv::Point2f(r, t), cv::Point2f(r, d), cv::Point2f(l, d)};
    }
    return regions;
}

QList<OcrTextRegion> ocrSplitAtWindowEdges(const OcrTextRegion& region, const QList<QRect>& windows)
{
    const QRectF& b = region.bounds;
    const bool level = std::abs(region.corners[0].y - region.corners[1].y) < 0.5f
        && std::abs(region.corners[3].y - region.corners[2].y) < 0.5f;
    if (!level || windows.isEmpty())
        return {region};
    std::vector<double> edges;
    const double middle = b.center().y();
    for (const QRect& window : windows) {
        if (middle < window.top() || middle > window.bottom() + 1)
            continue;
        for (const double x : {double(window.left()), double(window.right() + 1)}) {
            if (x - b.left() >= b.height() && b.right() - x >= b.height())
                edges.push_back(x);
        }
    }
    if (edges.empty())
        return {region};
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    QList<OcrTextRegion> parts;
    double from = b.left();
    edges.push_back(b.right());
    for (const double to : edges) {
        if (to - from < b.height())
            continue;
        OcrTextRegion part;
        part.bounds = QRectF(from, b.top(), to - from, b.height());
        const float left = float(from);
        const float right = float(to);
        part.corners = {cv::Point2f(left, float(b.top())), cv::Point2f(right, float(b.top())),
                        cv::Point2f(right, float(b.bottom())), cv::Point2f(left, float(b.bottom()))};
        parts.append(part);
        from = to;
    }
    return parts.isEmpty() ? QList<OcrTextRegion>{region} : parts;
}

cv::Mat ocrCropForRecognition(const cv::Mat& bgr, const std::array<cv::Point2f, 4>& corners)
{
    if (bgr.empty())
        return cv::Mat();
    std::array<cv::Point2f, 4> inside = corners;
    for (cv::Point2f& p : inside) {
        p.x = std::clamp(p.x, 0.0f, float(bgr.cols));
        p.y = std::clamp(p.y, 0.0f, float(bgr.rows));
    }
    const int width = int(std::max(distance(inside[0], inside[1]), distance(inside[3], inside[2])));
    const int height = int(std::max(distance(inside[0], inside[3]), distance(inside[1], inside[2])));
    if (width < 2 || height < 2)
        return cv::Mat();
    cv::Mat crop;
    // Bitmap text is cut on whole pixels, along its bounds: resampled at a fraction of a pixel,
    // its one-pixel strokes smear into grey pairs (m reads as n, w as u). A screen draws it level;
    // a region slanted by a pixel or two over a long line is the detector's rounding. Anti-aliased
    // text keeps the exact cut, its strokes are grey already.
    const bool level = squareWithin(inside, 0.25f * float(height));
    float left = inside[0].x, top = inside[0].y, right = left, bottom = top;
    for (const cv::Point2f& p : inside) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    const cv::Rect bounds(cv::Point(int(std::lround(left)), int(std::lround(top))),
                          cv::Point(int(std::lround(right)), int(std::lround(bottom))));
    const cv::Rect within = bounds & cv::Rect(0, 0, bgr.cols, bgr.rows);
    if (level && within.width >= 2 && within.height >= 2 && ocrIsBitmapText(bgr(within))) {
        crop = bgr(within).clone();
    } else {
        const cv::Point2f target[4] = {{0.0f, 0.0f}, {float(width), 0.0f}, {float(width), float(height)},
                                       {0.0f, float(height)}};
        const cv::Mat transform = cv::getPerspectiveTransform(inside.data(), target);
        cv::warpPerspective(bgr, crop, transform, cv::Size(width, height), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    }
    if (double(crop.rows) >= kUprightRatio * double(crop.cols))
        cv::rotate(crop, crop, cv::ROTATE_90_COUNTERCLOCKWISE);
    return crop;
}

cv::Mat ocrCropForRecognition(const cv::Mat& bgr, const QRectF& box)
{
    const float left = float(box.left());
    const float top = float(box.top());
    const float right = float(box.right());
    const float bottom = float(box.bottom());
    return ocrCropForRecognition(bgr, {cv::Point2f(left, top), cv::Point2f(right, top), cv::Point2f(right, bottom),
                                       cv::Point2f(left, bottom)});
}

int ocrRecognitionInputWidth(int cropCols, int cropRows)
{
    if (cropCols < 1 || cropRows < 1)
        return 1;
    const double width = std::ceil(double(kOcrRecognitionHeight) * double(cropCols) / double(cropRows));
    return int(std::clamp(width, 1.0, double(kOcrRecognitionMaxWidth)));
}

void ocrFillRecognitionBatch(const std::vector<cv::Mat>& crops, int width, std::vector<float>& out)
{
    const size_t plane = size_t(kOcrRecognitionHeight) * size_t(width);
    out.assign(plane * 3 * crops.size(), 0.0f);
    cv::Mat resized;
    cv::Mat channels[3];
    for (size_t i = 0; i < crops.size(); ++i) {
        const cv::Mat& crop = crops[i];
        const int cropWidth = std::min(width, ocrRecognitionInputWidth(crop.cols, crop.rows));
        // Bitmap text is cut on whole pixels and grows here with cubic interpolation: its one-pixel
        // strokes stay apart (m, w, a full stop beside a comma), where linear blurs neighbouring
        // strokes together. Anti-aliased text keeps linear: cubic rings around its grey edges.
        const bool bitmap = crop.rows < kOcrRecognitionHeight && ocrIsBitmapText(crop);
        cv::resize(crop, resized, cv::Size(cropWidth, kOcrRecognitionHeight), 0, 0,
                   bitmap ? cv::INTER_CUBIC : cv::INTER_LINEAR);
        cv::split(resized, channels);
        for (int c = 0; c < 3; ++c) {
            // The crop's columns of this plane; the rest of each row stays 0, the padding.
            cv::Mat target(kOcrRecognitionHeight, cropWidth, CV_32F, out.data() + (i * 3 + size_t(c)) * plane,
                           size_t(width) * sizeof(float));
            channels[c].convertTo(target, CV_32F, 2.0 / 255.0, -1.0);
        }
    }
}

QString ocrCtcGreedyDecode(const float* logits, int steps, int classes, const QList<QString>& dictionary)
{
    return ocrCtcGreedyDecode(logits, steps, classes, dictionary, nullptr);
}

std::vector<OcrCtcCharacter> ocrCtcGreedyCharacters(const float* logits, int steps, int classes,
                                                    const QList<QString>& dictionary)
{
    std::vector<OcrCtcCharacter> characters;
    if (!logits || steps < 1 || classes < 2)
        return characters;
    // PP-OCR models trained with spaces have one class past blank and dictionary: the space. A
    // dictionary that lacks the space line (model metadata, a file without the added line) must
    // not lose the word spaces the model reads.
    const QString space(QLatin1Char(' '));
    int spaceClass = classes == dictionary.size() + 2 ? classes - 1 : -1;
    if (spaceClass < 0) {
        const qsizetype entry = dictionary.indexOf(space);
        spaceClass = entry >= 0 && entry + 1 < classes ? int(entry) + 1 : -1;
    }
    auto entry = [&](int k) {
        return k == spaceClass ? space : k > 0 && k - 1 < dictionary.size() ? dictionary.at(k - 1) : QString();
    };
    int previous = -1;
    // The space's share over the blank steps since the last character, and its best step.
    float unsureSpace = 0.0f;
    float unsureBest = 0.0f;
    int unsureStep = 0;
    for (int t = 0; t < steps; ++t) {
        const float* row = logits + size_t(t) * size_t(classes);
        // The best score kept in a register: thousands of classes per step.
        int best = 0;
        float bestScore = row[0];
        int second = -1;
        float secondScore = 0.0f;
        for (int k = 1; k < classes; ++k) {
            if (row[k] > secondScore) {
                if (row[k] > bestScore) {
                    if (best > 0) {
                        second = best;
                        secondScore = bestScore;
                    }
                    bestScore = row[k];
                    best = k;
                } else {
                    second = k;
                    secondScore = row[k];
                }
            }
        }
        // A word gap on small screen text often leaves the space second to the blank, its share
        // spread over the gap's steps: the model saw a gap but is not sure it is a word's.
        if (best == 0) {
            if (spaceClass > 0) {
                unsureSpace += row[spaceClass];
                if (row[spaceClass] > unsureBest) {
                    unsureBest = row[spaceClass];
                    unsureStep = t;
                }
            }
            previous = best;
            continue;
        }
        if (unsureSpace >= kOcrSpaceScore && best != spaceClass && !characters.empty()
            && characters.back().text != space)
            characters.push_back({space, unsureStep, unsureStep, unsureBest, true});
        unsureSpace = 0.0f;
        unsureBest = 0.0f;
        if (best == previous && !characters.empty() && characters.back().lastStep == t - 1) {
            characters.back().lastStep = t;
            characters.back().score = std::max(characters.back().score, row[best]);
        } else if (best != previous && (best - 1 < dictionary.size() || best == spaceClass)) {
            characters.push_back({entry(best), t, t, row[best]});
        } else {
            previous = best;
            continue;
        }
        OcrCtcCharacter& current = characters.back();
        if (second > 0 && secondScore > current.alternativeScore && !entry(second).isEmpty()) {
            current.alternative = entry(second);
            current.alternativeScore = secondScore;
        }
        previous = best;
    }
    // Around punctuation, dashes and underscores, monospaced fonts leave gaps as wide as a word's;
    // an unsure space is kept only between two Latin letters or digits.
    auto word = [](const QString& text, bool last) {
        if (text.isEmpty())
            return false;
        const QChar c = last ? text.back() : text.front();
        return c.isLetterOrNumber() && !isCjk(c);
    };
    std::vector<OcrCtcCharacter> kept;
    kept.reserve(characters.size());
    for (size_t i = 0; i < characters.size(); ++i) {
        if (!characters[i].soft
            || (i > 0 && i + 1 < characters.size() && word(characters[i - 1].text, true)
                && word(characters[i + 1].text, false)))
            kept.push_back(characters[i]);
    }
    return kept;
}

void ocrSettleMixedWords(std::vector<OcrCtcCharacter>& characters, bool bitmap)
{
    auto letterOrDigit = [](const QString& text) {
        return text.size() == 1 && text.at(0).unicode() < 128 && text.at(0).isLetterOrNumber();
    };
    // A letter for a digit or back; a capital for a small letter or back in bitmap text only:
    // in smoothed text the model reads case well and code writes words in camel case.
    auto likely = [bitmap](const OcrCtcCharacter& c) {
        const QChar read = c.text.at(0);
        const QChar other = c.alternative.at(0);
        const float share = read.isDigit() != other.isDigit() ? kOcrDigitLetterShare
            : bitmap && read.toLower() == other.toLower() ? kOcrCaseShare
                                                            : 2.0f;
        return c.alternativeScore >= share * c.score;
    };
    auto alike = [](const QString& word) {
        bool digits = true, lower = true, upper = true, capitalised = !word.isEmpty() && word.at(0).isUpper();
        for (qsizetype i = 0; i < word.size(); ++i) {
            const QChar c = word.at(i);
            digits = digits && c.isDigit();
            lower = lower && c.isLower();
            upper = upper && c.isUpper();
            if (i > 0)
                capitalised = capitalised && c.isLower();
        }
        return digits || lower || upper || capitalised;
    };
    for (size_t start = 0; start < characters.size();) {
        size_t end = start;
        while (end < characters.size() && letterOrDigit(characters[end].text))
            ++end;
        if (end == start) {
            ++start;
            continue;
        }
        QString word;
        for (size_t i = start; i < end; ++i)
            word += characters[i].text;
        // One character after a dot and a word of letters or digits: a file's extension, a
        // version's last number. It takes the word's kind when its runner-up has it ("cpp.0").
        if (word.size() == 1 && start >= 2 && characters[start - 1].text == QLatin1String(".")
            && letterOrDigit(characters[start - 2].text) && letterOrDigit(characters[start].alternative)
            && likely(characters[start])) {
            QString before;
            for (size_t i = start - 1; i > 0 && letterOrDigit(characters[i - 1].text); --i)
                before.prepend(characters[i - 1].text);
            const QString taken = before + characters[start].alternative;
            if (alike(before) && alike(taken) && !alike(before + word))
                std::swap(characters[start].text, characters[start].alternative);
        }
        // A name with a number ("project1", "utf8") stays: smoothed text draws its number clearly,
        // and so does bitmap text but for a last 0 or 9, drawn there as the O, o or g that end
        // words far more often ("INF0", "jp9").
        auto numbered = [&word, bitmap] {
            qsizetype letters = 0;
            while (letters < word.size() && word.at(letters).isLetter())
                ++letters;
            qsizetype digits = letters;
            while (digits < word.size() && word.at(digits).isDigit())
                ++digits;
            const bool likeLetter = digits == letters + 1 && (word.back() == QLatin1Char('0') || word.back() == QLatin1Char('9'));
            return letters > 0 && digits > letters && digits == word.size() && !(bitmap && likeLetter);
        };
        // A hash in hex ("0fc8962"): its zeros read as the letter O, which no hex number holds.
        auto hexZeros = [&] {
            bool digit = false;
            std::vector<size_t> zeros;
            for (size_t i = start; i < end; ++i) {
                const QChar c = characters[i].text.at(0);
                if (c == QLatin1Char('O') || c == QLatin1Char('o')) {
                    if (characters[i].alternative != QLatin1String("0") || !likely(characters[i]))
                        return std::vector<size_t>();
                    zeros.push_back(i);
                } else if (c.isDigit()) {
                    digit = true;
                } else if (c < QLatin1Char('a') || c > QLatin1Char('f')) {
                    return std::vector<size_t>();
                }
            }
            return digit && word.size() >= kOcrHashLength ? zeros : std::vector<size_t>();
        };
        for (const size_t i : hexZeros())
            std::swap(characters[i].text, characters[i].alternative);
        if (word.size() > 1 && !alike(word) && !numbered()) {
            // The likeliest runner-ups first; one of them, else two.
            std::vector<size_t> candidates;
            for (size_t i = start; i < end; ++i) {
                if (letterOrDigit(characters[i].alternative) && likely(characters[i]))
                    candidates.push_back(i);
            }
            std::sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) {
                return characters[a].alternativeScore / characters[a].score
                    > characters[b].alternativeScore / characters[b].score;
            });
            auto settles = [&](std::initializer_list<size_t> taken) {
                QString changed = word;
                for (const size_t i : taken)
                    changed[qsizetype(i - start)] = characters[i].alternative.at(0);
                if (!alike(changed))
                    return false;
                for (const size_t i : taken)
                    std::swap(characters[i].text, characters[i].alternative);
                return true;
            };
            bool settled = false;
            for (size_t a = 0; a < candidates.size() && !settled; ++a)
                settled = settles({candidates[a]});
            for (size_t a = 0; a < candidates.size() && !settled; ++a) {
                for (size_t b = a + 1; b < candidates.size() && !settled; ++b)
                    settled = settles({candidates[a], candidates[b]});
            }
        }
        start = end;
    }
    const QString comma(QLatin1Char(','));
    const QString stop(QLatin1Char('.'));
    for (size_t i = 1; i + 1 < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        if (c.text == comma && c.alternative == stop && c.alternativeScore >= kOcrStopShare * c.score
            && letterOrDigit(characters[i - 1].text) && letterOrDigit(characters[i + 1].text))
            std::swap(c.text, c.alternative);
    }
    // A colon after a word reads as the letter it resembles ("courier:" as "couriert"): a word's
    // last letter whose runner-up is the colon takes it. A per cent sign reads as an X ("%CPU").
    const QString colon(QLatin1Char(':'));
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        if (c.alternativeScore < kOcrStopShare * c.score)
            continue;
        const bool wordEnd = i + 1 == characters.size() || !letterOrDigit(characters[i + 1].text);
        if ((wordEnd && i > 0 && c.alternative == colon && letterOrDigit(c.text) && letterOrDigit(characters[i - 1].text))
            || (c.text == QLatin1String("X") && c.alternative == QLatin1String("%")))
            std::swap(c.text, c.alternative);
    }
    // A bitmap font's tilde is a small wave at the top of the cell that the model, unsure, takes
    // for a quote or a star; between a colon and a slash it is the home folder of a prompt (":~/").
    // The colon there, its dots drawn as small crosses in 6x13, reads as an unsure t or plus.
    for (size_t i = 1; bitmap && i + 1 < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        OcrCtcCharacter& before = characters[i - 1];
        const bool colonLike = before.text == colon
            || ((before.text == QLatin1String("t") || before.text == QLatin1String("+")) && before.score < kOcrTildeScore);
        if ((c.text == QLatin1String("\"") || c.text == QLatin1String("*")) && c.score < kOcrTildeScore && colonLike
            && characters[i + 1].text == QLatin1String("/")) {
            before.text = colon;
            c.text = QStringLiteral("~");
        }
    }
}

float ocrCtcConfidence(const std::vector<OcrCtcCharacter>& characters)
{
    double sum = 0.0;
    int counted = 0;
    for (const OcrCtcCharacter& c : characters) {
        if (!c.soft) {
            sum += double(c.score);
            ++counted;
        }
    }
    return counted ? float(sum / double(counted)) : 0.0f;
}

QString ocrCtcGreedyDecode(const float* logits, int steps, int classes, const QList<QString>& dictionary,
                           float* confidence)
{
    QString text;
    const std::vector<OcrCtcCharacter> characters = ocrCtcGreedyCharacters(logits, steps, classes, dictionary);
    for (const OcrCtcCharacter& c : characters)
        text += c.text;
    if (confidence)
        *confidence = ocrCtcConfidence(characters);
    return text;
}

OcrInkProfile ocrInkProfile(const cv::Mat& crop)
{
    OcrInkProfile profile;
    if (crop.empty())
        return profile;
    cv::Mat grey;
    if (crop.channels() == 3)
        cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
    else
        grey = crop;
    // The background is what most pixels show; text is the minority.
    int histogram[256] = {};
    for (int y = 0; y < grey.rows; ++y) {
        const uchar* row = grey.ptr<uchar>(y);
        for (int x = 0; x < grey.cols; ++x)
            ++histogram[row[x]];
    }
    int background = 0;
    for (int seen = 0, half = int(grey.total() / 2); background < 255; ++background) {
        seen += histogram[background];
        if (seen > half)
            break;
    }
    profile.background = background;
    profile.inkColumns.assign(size_t(grey.cols), false);
    profile.inkRows.assign(size_t(grey.rows), 0);
    int top = grey.rows;
    int bottom = -1;
    for (int y = 0; y < grey.rows; ++y) {
        const uchar* row = grey.ptr<uchar>(y);
        bool rowInk = false;
        for (int x = 0; x < grey.cols; ++x) {
            if (std::abs(int(row[x]) - background) >= kInkContrast) {
                profile.inkColumns[size_t(x)] = true;
                ++profile.inkRows[size_t(y)];
                rowInk = true;
            }
        }
        if (rowInk) {
            top = std::min(top, y);
            bottom = y;
        }
    }
    profile.inkHeight = bottom >= top ? bottom - top + 1 : 0;
    return profile;
}

cv::Mat ocrIsolateLine(const cv::Mat& crop, const OcrInkProfile& ink)
{
    const int rows = int(ink.inkRows.size());
    const int middle = rows / 2;
    if (crop.empty() || rows != crop.rows || rows < 3 || ink.inkRows[size_t(middle)] == 0)
        return crop;
    auto inked = [&ink](int row) { return ink.inkRows[size_t(row)] > 0; };
    const int fullest = *std::max_element(ink.inkRows.begin(), ink.inkRows.end());
    // From an edge that shows ink towards the middle: the neighbour's rows end at the first blank
    // row. Lines set without a blank row between them (brackets and descenders touch the next
    // line) part at their thinnest row short of the middle. -1: no ink at this edge.
    struct Parting {
        int row = -1;
        bool blank = false;
    };
    auto neighbourEnd = [&](int edge, int step) {
        if (!inked(edge) && !inked(edge + step))
            return Parting();
        for (int row = inked(edge) ? edge : edge + step; row != middle; row += step) {
            if (!inked(row))
                return Parting{row, true};
        }
        int thinnest = -1;
        const int stop = middle - step * std::max(2, rows / 6);
        for (int row = edge + step; row != stop && row != middle; row += step) {
            if (thinnest < 0 || ink.inkRows[size_t(row)] < ink.inkRows[size_t(thinnest)])
                thinnest = row;
        }
        return thinnest >= 0 && 4 * ink.inkRows[size_t(thinnest)] <= fullest ? Parting{thinnest, false} : Parting();
    };
    const Parting top = neighbourEnd(0, 1);
    const Parting bottom = neighbourEnd(rows - 1, -1);
    // Ink at one edge only may be the line's own: an underscore or a descender touching a tight
    // crop's edge, at most a stroke high and a row below the letters. It counts as a neighbour's
    // when a blank row parts it from the line and it is higher than that or further away;
    // parting at the thinnest row needs neighbours at both edges.
    constexpr int kStroke = 2;
    auto blankRun = [&](int from, int step) {
        int count = 0;
        for (int row = from; row != middle && !inked(row); row += step)
            ++count;
        return count;
    };
    const bool both = top.row > 0 && bottom.row >= 0 && bottom.row < rows - 1;
    const bool above = top.row > 0
        && (both || (top.blank && (top.row > kStroke || blankRun(top.row, 1) > 1)));
    const bool below = bottom.row >= 0 && bottom.row < rows - 1
        && (both || (bottom.blank && (rows - 1 - bottom.row > kStroke || blankRun(bottom.row, -1) > 1)));
    if (!above && !below)
        return crop;
    const cv::Scalar colour = backgroundColour(crop, ink);
    cv::Mat isolated = crop.clone();
    if (above)
        isolated(cv::Rect(0, 0, crop.cols, top.row)).setTo(colour);
    if (below)
        isolated(cv::Rect(0, bottom.row + 1, crop.cols, rows - bottom.row - 1)).setTo(colour);
    return isolated;
}

QRectF ocrLineInkBox(const OcrTextRegion& region, const cv::Mat& crop, const OcrInkProfile& ink)
{
    const QRectF& b = region.bounds;
    if (!isLevel(region) || crop.empty() || int(ink.inkRows.size()) != crop.rows
        || b.height() >= kUprightRatio * b.width())
        return b;
    const auto first = std::find_if(ink.inkRows.begin(), ink.inkRows.end(), [](int n) { return n > 0; });
    if (first == ink.inkRows.end())
        return b;
    const auto last = std::find_if(ink.inkRows.rbegin(), ink.inkRows.rend(), [](int n) { return n > 0; });
    const double scale = b.height() / double(crop.rows);
    const double top = std::max(b.top(), b.top() + double(first - ink.inkRows.begin()) * scale - 1.0);
    const double bottom = std::min(b.bottom(), b.top() + double(ink.inkRows.rend() - last) * scale + 1.0);
    return QRectF(b.left(), top, b.width(), bottom - top);
}

cv::Mat ocrPadLineCrop(const cv::Mat& crop, const OcrInkProfile& ink)
{
    if (crop.empty() || ink.inkHeight <= 0)
        return crop;
    cv::Mat padded = crop;
    if (ocrIsBitmapText(crop)) {
        const int margin = int(std::lround(kOcrBitmapLineEnd * double(ink.inkHeight)));
        cv::copyMakeBorder(crop, padded, 0, 0, margin, margin, cv::BORDER_CONSTANT, backgroundColour(crop, ink));
    }
    const int wanted = int(std::lround(double(ink.inkHeight) / kOcrInkShare));
    if (wanted <= padded.rows)
        return padded;
    const int extra = wanted - padded.rows;
    cv::copyMakeBorder(padded, padded, extra / 2, extra - extra / 2, 0, 0, cv::BORDER_REPLICATE);
    return padded;
}

QString ocrJoinCharacters(const std::vector<OcrCtcCharacter>& characters, const OcrInkProfile& ink, int cropCols,
                          int steps, int inputWidth, int cropInputWidth)
{
    // Full-width marks are put right first, by their neighbours, so that the gaps below see the
    // marks the text will show.
    QString raw;
    for (const OcrCtcCharacter& c : characters)
        raw += c.text;
    const QString normalised = ocrNormalizePunctuation(raw);
    std::vector<QString> texts;
    texts.reserve(characters.size());
    qsizetype at = 0;
    for (const OcrCtcCharacter& c : characters) {
        texts.push_back(normalised.mid(at, c.text.size()));
        at += c.text.size();
    }

    const bool measurable = ink.inkHeight > 0 && int(ink.inkColumns.size()) == cropCols && cropCols > 0 && steps > 0
        && inputWidth > 0 && cropInputWidth > 0;
    // The crop column under the middle of a character's steps.
    auto column = [&](const OcrCtcCharacter& c) {
        const double inputX = (double(c.firstStep + c.lastStep) / 2.0 + 0.5) * double(inputWidth) / double(steps);
        return int(std::clamp(inputX * double(cropCols) / double(cropInputWidth), 0.0, double(cropCols - 1)));
    };
    // The widest run of blank columns between the middles of two characters.
    auto gap = [&](const OcrCtcCharacter& a, const OcrCtcCharacter& b) {
        int longest = 0;
        int run = 0;
        for (int x = column(a); x <= column(b); ++x) {
            run = ink.inkColumns[size_t(x)] ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        return double(longest) / double(ink.inkHeight);
    };

    QString text;
    for (size_t i = 0; i < characters.size(); ++i) {
        const QString& current = texts[i];
        if (i > 0 && measurable && !current.isEmpty() && !texts[i - 1].isEmpty() && !text.back().isSpace()
            && !current.at(0).isSpace()) {
            const double threshold = spaceGapThreshold(texts[i - 1].back(), current.at(0));
            if (threshold > 0.0 && gap(characters[i - 1], characters[i]) >= threshold)
                text += QLatin1Char(' ');
        }
        text += current;
    }
    return text;
}

QList<QString> ocrSplitCharacterPayload(const QString& payload)
{
    QList<QString> entries;
    if (!payload.contains(QLatin1Char('\n'))) {
        for (const QChar unit : payload) {
            if (unit != QChar(0))
                entries.append(QString(unit));
        }
        return entries;
    }
    const QStringList parts = payload.split(QLatin1Char('\n'));
    for (QString part : parts) {
        part.remove(QLatin1Char('\r'));
        if (!part.isEmpty())
            entries.append(part);
    }
    return entries;
}

QList<QString> ocrReadDictFile(const QString& path)
{
    QList<QString> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        line.remove(QLatin1Char('\r'));
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (!line.isEmpty())
            entries.append(line);
    }
    return entries;
}
