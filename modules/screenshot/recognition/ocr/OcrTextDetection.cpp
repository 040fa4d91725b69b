#include "OcrTextDetection.h"

#include "OcrInkProfile.h"

#include <QHash>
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

} // namespace

bool ocrCornersSquare(const std::array<cv::Point2f, 4>& c, float slack)
{
    return std::abs(c[0].y - c[1].y) <= slack && std::abs(c[3].y - c[2].y) <= slack && std::abs(c[0].x - c[3].x) <= slack
        && std::abs(c[1].x - c[2].x) <= slack;
}

bool ocrIsLevel(const OcrTextRegion& r)
{
    return ocrCornersSquare(r.corners, float(r.bounds.height()) * 0.1f);
}

bool ocrIsTurnedByAHair(const OcrTextRegion& r)
{
    const auto& c = r.corners;
    const double width = r.bounds.width();
    const double height = r.bounds.height();
    const double rise = width * kOcrHairTurn;
    const double lean = 0.1 * height + 1.0;
    return width >= kOcrHairTurnLength * height && std::abs(c[0].y - c[1].y) <= rise && std::abs(c[3].y - c[2].y) <= rise
        && std::abs(c[0].x - c[3].x) <= lean && std::abs(c[1].x - c[2].x) <= lean;
}

void ocrSetLevelBounds(OcrTextRegion& region, const QRectF& bounds)
{
    region.bounds = bounds;
    const float l = float(bounds.left()), r = float(bounds.right()), t = float(bounds.top()), d = float(bounds.bottom());
    region.corners = {cv::Point2f(l, t), cv::Point2f(r, t), cv::Point2f(r, d), cv::Point2f(l, d)};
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

std::vector<cv::Rect> ocrContentAreas(const cv::Mat& bgr)
{
    const cv::Rect picture(0, 0, bgr.cols, bgr.rows);
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return {picture};
    const bool large = qint64(bgr.rows) * bgr.cols > kOcrContentAreaPixels;
    auto colourAt = [](const cv::Vec3b& p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16; };
    // The colour most of a sparse grid of a part's pixels shows, and its share of them.
    constexpr int kSampleStep = 8;
    auto commonest = [&](const cv::Rect& part, double* share) {
        QHash<quint32, qint64> counts;
        qint64 samples = 0;
        for (int y = part.y + kSampleStep / 2; y < part.br().y; y += kSampleStep) {
            const cv::Vec3b* row = bgr.ptr<cv::Vec3b>(y);
            for (int x = part.x + kSampleStep / 2; x < part.br().x; x += kSampleStep, ++samples)
                ++counts[colourAt(row[x])];
        }
        quint32 colour = 0;
        qint64 most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                colour = it.key();
            }
        }
        *share = samples ? double(most) / double(samples) : 0.0;
        return colour;
    };
    double groundShare = 0.0;
    const quint32 ground = commonest(picture, &groundShare);
    if (groundShare < kOcrGroundShare)
        return {picture};
    // Cells of the picture holding a pixel of another colour; then each grown by the margin.
    constexpr int kCell = 8;
    cv::Mat cells = cv::Mat::zeros((bgr.rows + kCell - 1) / kCell, (bgr.cols + kCell - 1) / kCell, CV_8U);
    for (int y = 0; y < bgr.rows; ++y) {
        const cv::Vec3b* row = bgr.ptr<cv::Vec3b>(y);
        uchar* cellRow = cells.ptr<uchar>(y / kCell);
        for (int x = 0; x < bgr.cols; ++x) {
            if (colourAt(row[x]) != ground)
                cellRow[x / kCell] = 255;
        }
    }
    const int grow = (kOcrContentMargin + kCell - 1) / kCell;
    cv::dilate(cells, cells, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * grow + 1, 2 * grow + 1)));
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(cells, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    // Sides grown to multiples of the model's step where the picture has room, so that the
    // detector sees the text at its own scale rather than stretched a few per cent.
    auto fitted = [&picture](const cv::Rect& r) {
        auto span = [](int start, int length, int room) {
            const int wanted = std::min(room, roundUp(length, kDetectionAlign));
            const int first = std::clamp(start - (wanted - length) / 2, 0, room - wanted);
            return std::pair<int, int>(first, wanted);
        };
        const auto [x, width] = span(r.x, r.width, picture.width);
        const auto [y, height] = span(r.y, r.height, picture.height);
        return cv::Rect(x, y, width, height);
    };
    std::vector<cv::Rect> areas;
    // Whether some area's own pixels, the margin left out, are mostly the ground.
    bool bare = false;
    for (const std::vector<cv::Point>& outline : outlines) {
        const cv::Rect r = cv::boundingRect(outline);
        areas.push_back(fitted(cv::Rect(r.x * kCell, r.y * kCell, r.width * kCell, r.height * kCell) & picture));
        const cv::Rect own = cv::Rect((r.x + grow) * kCell, (r.y + grow) * kCell, (r.width - 2 * grow) * kCell,
                                      (r.height - 2 * grow) * kCell) & picture;
        double share = 0.0;
        if (!large && !bare && !own.empty())
            bare = commonest(own, &share) == ground && share >= kOcrGroundShare;
    }
    // Areas whose rectangles meet become one, until none meet: their tiles must not overlap.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < areas.size() && !joined; ++i) {
            for (size_t j = i + 1; j < areas.size() && !joined; ++j) {
                if ((areas[i] & areas[j]).empty())
                    continue;
                areas[i] = fitted(areas[i] | areas[j]);
                areas.erase(areas.begin() + std::ptrdiff_t(j));
                joined = true;
            }
        }
    }
    return large || bare ? areas : std::vector<cv::Rect>{picture};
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

cv::Mat ocrDetectionPicture(const cv::Mat& bgr, cv::Rect* picture)
{
    const cv::Size size = ocrDetectionInputSize(bgr.rows, bgr.cols);
    *picture = cv::Rect(cv::Point(), size);
    cv::Mat resized;
    if (bgr.empty() || bgr.type() != CV_8UC3 || bgr.size() == size)
        resized = bgr;
    else
        cv::resize(bgr, resized, size, 0, 0, cv::INTER_LINEAR);
    if (bgr.rows < 4 || bgr.cols < 2 || bgr.type() != CV_8UC3)
        return resized;
    // The ink of the rows along each edge against the ground there: what most of their pixels
    // show. The picture's outer pixels may be a window's border or title bar (a selection around a
    // window), not the ground the edge's line stands on; and a column inked over all those rows
    // (the border beside the lines) is no line's ink, or no row between two lines would be blank.
    const int band = std::min(kOcrEdgeLineRows, bgr.rows);
    auto edgeInk = [&](int firstRow, cv::Mat* ink, cv::Scalar* ground) {
        const cv::Mat rows = bgr(cv::Rect(0, firstRow, bgr.cols, band));
        const OcrInkProfile profile = ocrInkProfile(rows);
        *ground = ocrBackgroundColour(rows, profile);
        *ink = ocrInkMask(rows, profile.background);
        for (int x = 0; band == kOcrEdgeLineRows && x < ink->cols; ++x) {
            if (cv::countNonZero(ink->col(x)) == band)
                ink->col(x).setTo(0);
        }
    };
    cv::Mat topInk, bottomInk;
    cv::Scalar topGround, bottomGround;
    edgeInk(0, &topInk, &topGround);
    edgeInk(bgr.rows - band, &bottomInk, &bottomGround);
    // A line the edge clips shows ink in the edge row as sparse as descenders or accents beside
    // the fullest row near it. A line the edge cuts through its letters (a selection across a
    // screen) stays as it is: given room, its pieces read as noise.
    auto clipped = [&](const cv::Mat& ink, int edge, int step) {
        const int inEdge = cv::countNonZero(ink.row(edge));
        int fullest = 0;
        for (int i = 0; i < band; ++i)
            fullest = std::max(fullest, cv::countNonZero(ink.row(edge + step * i)));
        return inEdge > 0 && 4 * inEdge <= fullest;
    };
    // A bottom edge on the last line's baseline (its descenders all cut away) shows that line's
    // fullest row, as a cut through the middle of its letters may too. The baseline closes the
    // letters: most of its ink lies under blank pixels of the row above (the bottoms of bowls,
    // feet), where a cut through the letters runs on along their stems; and the row above holds
    // the letters' bodies, not the tops of a line cut lower still.
    auto cutAtBaseline = [&]() {
        const cv::Mat& ink = bottomInk;
        const int edge = band - 1;
        const int inEdge = cv::countNonZero(ink.row(edge));
        int lineFullest = 0;
        for (int y = edge; y >= 0 && y > edge - kOcrEdgeLineRows; --y) {
            const int inRow = cv::countNonZero(ink.row(y));
            if (inRow == 0)
                break;
            lineFullest = std::max(lineFullest, inRow);
        }
        if (inEdge == 0 || edge < 3 || 10 * inEdge < 9 * lineFullest)
            return false;
        const cv::Mat above = ink.row(edge - 1);
        if (2 * cv::countNonZero(above) < inEdge)
            return false;
        cv::Mat closing;
        cv::bitwise_and(ink.row(edge), ~above, closing);
        if (20 * cv::countNonZero(closing) >= 11 * inEdge)
            return true;
        // A smoothed font closes its bowls over two full rows: the edge and the row above it
        // both nearly the fullest, much of the edge's ink under blank pixels two rows up, and
        // the letters' bodies over them (where the small letters' tops make such a pair, only
        // the ascenders stand above).
        cv::bitwise_and(ink.row(edge), ~ink.row(edge - 2), closing);
        return 10 * cv::countNonZero(above) >= 9 * lineFullest && 4 * cv::countNonZero(ink.row(edge - 2)) >= lineFullest
            && 4 * cv::countNonZero(ink.row(edge - 3)) >= lineFullest && 20 * cv::countNonZero(closing) >= 9 * inEdge;
    };
    const int top = clipped(topInk, 0, 1) ? kOcrEdgeMargin : 0;
    const int bottom = clipped(bottomInk, band - 1, -1) || cutAtBaseline() ? kOcrEdgeMargin : 0;
    if (!top && !bottom)
        return resized;
    const int rows = ocrDetectionTileInputSize(size.height + top + bottom, size.width).height;
    cv::Mat framed;
    cv::copyMakeBorder(resized, framed, top, 0, 0, 0, cv::BORDER_CONSTANT, topGround);
    cv::copyMakeBorder(framed, framed, 0, rows - size.height - top, 0, 0, cv::BORDER_CONSTANT, bottomGround);
    picture->y = top;
    return framed;
}

QList<OcrTextRegion> ocrTextRegionsFromProbabilityMap(const float* map, int rows, int cols, int imageRows,
                                                      int imageCols, const cv::Rect& picture)
{
    QList<OcrTextRegion> regions;
    if (!map || rows < 1 || cols < 1)
        return regions;
    const cv::Mat probability(rows, cols, CV_32F, const_cast<float*>(map));
    cv::Mat mask = probability > kTextProbability;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    const cv::Rect within = picture.empty() ? cv::Rect(0, 0, cols, rows) : picture;
    const float sx = float(imageCols) / float(within.width);
    const float sy = float(imageRows) / float(within.height);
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
            p.x = (p.x - float(within.x)) * sx;
            p.y = (p.y - float(within.y)) * sy;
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
