#include "OcrSelectionGround.h"

#include "OcrInkProfile.h"
#include "OcrTextDetection.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>
#include <utility>

namespace {

// Like pixels in a run at least this long along an edge are ground (a page, a gutter, a title
// bar); shorter runs are ink (strokes, their smoothed edges) and take the ground beside them.
constexpr int kGroundRun = 16;
// A side needs ground where ink comes this close to it (a selection drawn on the ink, or a pixel
// off it); one with more ground than that reads as it is, as a window's inner border leaves it.
constexpr int kNearEdge = 2;
// Longer than any stroke of screen text.
constexpr int kRuleLength = 32;
// A page's ground is one flat colour: a pixel this close to it is that ground again, where the
// shades of a title bar or of a bar beside the page are not.
constexpr int kSameGround = 8;
// A row between lines holds at most this share of the fullest row's ink, inverted.
constexpr int kBlankShare = 40;
// A window's border runs along the whole edge, but for a corner's pixels.
constexpr double kBorderShare = 0.95;
// A line only the grounded reading finds is kept where the model is this sure of it: a sliver of
// ink at the edge, given room, reads as a stray mark it is unsure of.
constexpr float kSureLine = 0.8f;

// The colour most of the pixels show.
cv::Vec3b commonestColour(const std::vector<cv::Vec3b>& pixels)
{
    std::map<std::tuple<uchar, uchar, uchar>, int> counts;
    for (const cv::Vec3b& p : pixels)
        ++counts[{p[0], p[1], p[2]}];
    auto most = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it->second > most->second)
            most = it;
    }
    const auto [b, g, r] = most->first;
    return cv::Vec3b(b, g, r);
}

// The pixels of one row or column of the picture.
std::vector<cv::Vec3b> pixelsOf(const cv::Mat& edge)
{
    std::vector<cv::Vec3b> pixels(edge.total());
    for (int i = 0; i < int(pixels.size()); ++i)
        pixels[size_t(i)] = edge.rows == 1 ? edge.at<cv::Vec3b>(0, i) : edge.at<cv::Vec3b>(i, 0);
    return pixels;
}

// The ground beyond each pixel of an edge (one row or column of the picture): the colour of the
// ground run it lies in, else of the nearest one, else the edge's commonest colour.
std::vector<cv::Vec3b> groundAlong(const cv::Mat& edge)
{
    const std::vector<cv::Vec3b> pixels = pixelsOf(edge);
    const int count = int(pixels.size());
    std::vector<int> groundAt(size_t(count), -1); // the index of a ground pixel to copy
    for (int start = 0; start < count;) {
        int end = start + 1;
        while (end < count && pixels[size_t(end)] == pixels[size_t(start)])
            ++end;
        if (end - start >= kGroundRun) {
            for (int i = start; i < end; ++i)
                groundAt[size_t(i)] = i;
        }
        start = end;
    }
    int nearest = -1;
    for (int i = 0; i < count; ++i) {
        if (groundAt[size_t(i)] == i)
            nearest = i;
        else
            groundAt[size_t(i)] = nearest;
    }
    nearest = -1;
    for (int i = count - 1; i >= 0; --i) {
        if (groundAt[size_t(i)] == i)
            nearest = i;
        else if (nearest >= 0 && (groundAt[size_t(i)] < 0 || nearest - i < i - groundAt[size_t(i)]))
            groundAt[size_t(i)] = nearest;
    }
    const cv::Vec3b commonest = commonestColour(pixels);
    std::vector<cv::Vec3b> ground(size_t(count), commonest);
    for (int i = 0; i < count; ++i) {
        if (groundAt[size_t(i)] >= 0)
            ground[size_t(i)] = pixels[size_t(groundAt[size_t(i)])];
    }
    return ground;
}

// picture with rows of ground beyond its top and bottom edges, each column carrying on the ground
// at its end; for the left and right edges, the picture turned.
cv::Mat withGroundAboveAndBelow(const cv::Mat& picture, int above, int below)
{
    cv::Mat framed(picture.rows + above + below, picture.cols, picture.type());
    picture.copyTo(framed.rowRange(above, above + picture.rows));
    const std::vector<cv::Vec3b> top = groundAlong(picture.row(0));
    const std::vector<cv::Vec3b> bottom = groundAlong(picture.row(picture.rows - 1));
    for (int x = 0; x < picture.cols; ++x) {
        for (int y = 0; y < above; ++y)
            framed.at<cv::Vec3b>(y, x) = top[size_t(x)];
        for (int y = above + picture.rows; y < framed.rows; ++y)
            framed.at<cv::Vec3b>(y, x) = bottom[size_t(x)];
    }
    return framed;
}

cv::Mat flipped(const cv::Mat& picture, int axis)
{
    cv::Mat result;
    cv::flip(picture, result, axis);
    return result;
}

// The most any channel of pixel lies off ground.
int offGround(const cv::Vec3b& pixel, const cv::Vec3b& ground)
{
    int most = 0;
    for (int c = 0; c < 3; ++c)
        most = std::max(most, std::abs(int(pixel[c]) - int(ground[c])));
    return most;
}

// Whether the picture's top row is a window's border: a line of one colour along the whole edge,
// off the ground just inside it. Text inside a window's frame is not cut by the picture's edge.
bool borderAlongTop(const cv::Mat& picture)
{
    const std::vector<cv::Vec3b> edge = pixelsOf(picture.row(0));
    const cv::Vec3b line = commonestColour(edge);
    const auto onLine = std::count_if(edge.begin(), edge.end(), [&line](const cv::Vec3b& p) {
        return offGround(p, line) <= kSameGround;
    });
    const cv::Vec3b inside = commonestColour(pixelsOf(picture.row(std::min(kNearEdge, picture.rows - 1))));
    return double(onLine) >= kBorderShare * double(edge.size()) && offGround(line, inside) >= kOcrInkContrast;
}

// The first of the kNearEdge rows along the picture's top edge where text's ink stands, or -1:
// pixels off their row's ground by the contrast that makes ink, which that ground takes up again
// within a stroke's length away from the edge. A title bar or a bar along the edge has shades of
// its own that the window's inside does not carry on, and a rule running away from the edge (a
// status bar's separator) outlasts every stroke: neither is text cut by the selection.
int inkRowNearTop(const cv::Mat& picture)
{
    if (borderAlongTop(picture))
        return -1;
    auto textInk = [&picture](int y, int x, const cv::Vec3b& ground) {
        const int end = std::min(picture.rows, y + kRuleLength);
        for (int below = y + 1; below < end; ++below) {
            if (offGround(picture.at<cv::Vec3b>(below, x), ground) <= kSameGround)
                return true;
        }
        return end < y + kRuleLength;
    };
    for (int y = 0; y < std::min(kNearEdge, picture.rows); ++y) {
        const std::vector<cv::Vec3b> ground = groundAlong(picture.row(y));
        const cv::Vec3b* row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < picture.cols; ++x) {
            if (offGround(row[x], ground[size_t(x)]) >= kOcrInkContrast && textInk(y, x, ground[size_t(x)]))
                return y;
        }
    }
    return -1;
}

// The first and last of rows [from, to) at least half as full as the fullest of them: a line's
// small letters' tops and its baseline.
std::pair<int, int> bodyOf(const std::vector<int>& counts, int from, int to)
{
    const int fullest = *std::max_element(counts.begin() + from, counts.begin() + to);
    int first = from;
    while (2 * counts[size_t(first)] < fullest)
        ++first;
    int last = to - 1;
    while (2 * counts[size_t(last)] < fullest)
        --last;
    return {first, last};
}

// Whether the ink at the picture's top edge is the end of whole letters (the tops of capitals,
// ascenders or small letters; turned over, the baseline or the descenders), not a cut through a
// line. The line at the edge then shows as much of its body, from the edge on, as a whole line
// beyond it shows in all: a cut through the middles of its letters leaves half of that, one
// through the next line's tops or the last one's tails a sliver, and given ground those halves
// of letters read as letters. With no whole line to measure against, the letters' end is sparse
// beside the line's fullest row or closes the letters: most of its ink lies over ground a row or
// two in, where a cut through their middles runs on down the stems it crosses.
bool lettersEndAt(const cv::Mat& picture, int edge)
{
    const std::vector<cv::Vec3b> ground = groundAlong(picture.row(edge));
    auto inkOf = [&](int y) {
        std::vector<bool> ink(size_t(picture.cols));
        const cv::Vec3b* row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < picture.cols; ++x)
            ink[size_t(x)] = offGround(row[x], ground[size_t(x)]) >= kOcrInkContrast;
        return ink;
    };
    std::vector<int> counts;
    for (int y = edge; y < std::min(picture.rows, edge + 3 * kOcrEdgeLineRows); ++y) {
        const std::vector<bool> ink = inkOf(y);
        counts.push_back(int(std::count(ink.begin(), ink.end(), true)));
    }
    const int rows = int(counts.size());
    // Between lines lie rows as good as blank: a pane's border or a stray pixel crosses them.
    const int most = *std::max_element(counts.begin(), counts.end());
    auto blank = [&counts, most](int row) { return kBlankShare * counts[size_t(row)] <= most; };
    auto blankFrom = [&blank, rows](int from) {
        while (from < rows && !blank(from))
            ++from;
        return from;
    };
    const int cutEnd = blankFrom(0);
    if (cutEnd == 0)
        return true;
    int next = cutEnd;
    while (next < rows && blank(next))
        ++next;
    const int nextEnd = blankFrom(next);
    if (next < rows && nextEnd < rows) {
        const auto [first, last] = bodyOf(counts, next, nextEnd);
        if (last > first)
            return 4 * bodyOf(counts, 0, cutEnd).second >= 3 * (last - first);
    }
    const int fullest = *std::max_element(counts.begin(), counts.begin() + cutEnd);
    if (4 * counts.front() <= fullest || rows < 3)
        return true;
    const std::vector<bool> edgeInk = inkOf(edge);
    const std::vector<bool> in1 = inkOf(edge + 1);
    const std::vector<bool> in2 = inkOf(edge + 2);
    int closing = 0;
    for (int x = 0; x < picture.cols; ++x)
        closing += edgeInk[size_t(x)] && (!in1[size_t(x)] || !in2[size_t(x)]);
    return 2 * closing >= counts.front();
}

// Whether the picture's top edge cuts text that wants ground beyond it: its ink comes within
// kNearEdge rows of the edge, and, where the edge runs along lines, it ends their letters.
bool cutTextAtTop(const cv::Mat& picture, bool alongLines)
{
    const int edge = inkRowNearTop(picture);
    return edge >= 0 && (!alongLines || lettersEndAt(picture, edge));
}

// The same line read twice: boxes that share at least half the lower one's rows and cross.
bool sameLine(const QRectF& a, const QRectF& b)
{
    const double shared = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return 2.0 * shared >= std::min(a.height(), b.height()) && a.left() < b.right() && b.left() < a.right();
}

// The model's confidence in the least sure of lines.
float leastSure(const QList<OcrLine>& lines)
{
    float score = 1.0f;
    for (const OcrLine& line : lines)
        score = std::min(score, line.score);
    return score;
}

// The width lines read.
double widthRead(const QList<OcrLine>& lines)
{
    double width = 0.0;
    for (const OcrLine& line : lines)
        width += line.box.width();
    return width;
}

// Whether the grounded reading of a line at a side that took ground is the one to keep: the model
// is surer of it and it reads as much of the line, or the plain reading saw a piece of the line
// that it reads whole, as the detector marks a line in the picture's corner. Ground may also read
// worse: a baseline on the edge then carries on into a descender's room, an edge row into a bar
// beside the text.
bool groundedReadsBetter(const QList<OcrLine>& plain, const QList<OcrLine>& grounded)
{
    const double plainWidth = widthRead(plain);
    const double groundedWidth = widthRead(grounded);
    if (groundedWidth > 2.0 * plainWidth)
        return true;
    return leastSure(grounded) > leastSure(plain) && 2.0 * groundedWidth >= plainWidth;
}

} // namespace

OcrSelectionGround::OcrSelectionGround(const cv::Mat& bgr)
    : m_picture(bgr)
    , m_selection(0, 0, bgr.cols, bgr.rows)
{
    if (bgr.empty() || bgr.type() != CV_8UC3 || ocrDetectsInTiles(bgr.rows, bgr.cols))
        return;
    const int top = cutTextAtTop(bgr, true) ? kMargin : 0;
    const int bottom = cutTextAtTop(flipped(bgr, 0), true) ? kMargin : 0;
    cv::Mat turned;
    cv::rotate(bgr, turned, cv::ROTATE_90_CLOCKWISE);
    const int left = cutTextAtTop(turned, false) ? kMargin : 0;
    const int right = cutTextAtTop(flipped(turned, 0), false) ? kMargin : 0;
    if (!top && !bottom && !left && !right)
        return;
    // The sides' ground runs on over the rows added above and below.
    cv::Mat framed = withGroundAboveAndBelow(bgr, top, bottom);
    cv::rotate(framed, framed, cv::ROTATE_90_CLOCKWISE);
    framed = withGroundAboveAndBelow(framed, left, right);
    cv::rotate(framed, m_picture, cv::ROTATE_90_COUNTERCLOCKWISE);
    m_selection.translate(left, top);
}

QList<QRect> OcrSelectionGround::toPicture(const QList<QRect>& rects) const
{
    const QRect whole(0, 0, m_picture.cols, m_picture.rows);
    QList<QRect> moved;
    for (const QRect& rect : rects) {
        QRect r = rect.translated(m_selection.topLeft());
        if (r.left() <= m_selection.left())
            r.setLeft(whole.left());
        if (r.top() <= m_selection.top())
            r.setTop(whole.top());
        if (r.right() >= m_selection.right())
            r.setRight(whole.right());
        if (r.bottom() >= m_selection.bottom())
            r.setBottom(whole.bottom());
        moved.append(r);
    }
    return moved;
}

QList<OcrLine> OcrSelectionGround::toSelection(QList<OcrLine> lines) const
{
    // A line read on into the ground ends at the selection's edge: the ground is not the picture's.
    const QRectF selection(0, 0, m_selection.width(), m_selection.height());
    for (OcrLine& line : lines)
        line.box = line.box.translated(-m_selection.left(), -m_selection.top()) & selection;
    return lines;
}

bool OcrSelectionGround::atGroundedSide(const QRectF& box) const
{
    const double reach = box.height();
    return (m_selection.top() > 0 && box.top() < reach) || (m_selection.left() > 0 && box.left() < reach)
        || (m_selection.bottom() < m_picture.rows - 1 && box.bottom() > double(m_selection.height()) - reach)
        || (m_selection.right() < m_picture.cols - 1 && box.right() > double(m_selection.width()) - reach);
}

QList<OcrLine> OcrSelectionGround::withEdgeLines(const QList<OcrLine>& plain, const QList<OcrLine>& grounded) const
{
    // Lines of both readings, plain's first; those read as one line share a group.
    QList<const OcrLine*> all;
    for (const OcrLine& line : plain)
        all.append(&line);
    for (const OcrLine& line : grounded)
        all.append(&line);
    QList<qsizetype> group(all.size());
    for (qsizetype i = 0; i < all.size(); ++i)
        group[i] = i;
    auto root = [&group](qsizetype i) {
        while (group[i] != i)
            i = group[i];
        return i;
    };
    for (qsizetype i = 0; i < plain.size(); ++i) {
        for (qsizetype j = plain.size(); j < all.size(); ++j) {
            if (sameLine(all[i]->box, all[j]->box))
                group[root(j)] = root(i);
        }
    }
    QList<OcrLine> lines;
    for (qsizetype g = 0; g < all.size(); ++g) {
        if (root(g) != g)
            continue;
        QList<OcrLine> plainRead;
        QList<OcrLine> groundedRead;
        bool plainAtSide = false;
        bool groundedAtSide = false;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (root(i) != g)
                continue;
            (i < plain.size() ? plainRead : groundedRead).append(*all[i]);
            (i < plain.size() ? plainAtSide : groundedAtSide) |= atGroundedSide(all[i]->box);
        }
        const bool atSide = plainAtSide || groundedAtSide;
        // A line one reading parts and the other reads whole is kept whole, wherever it lies: the
        // detector parts a line at some picture sizes and not at others. A line the grounded
        // reading takes on to the side, where the plain one stops short of it, was lost there.
        bool takeGrounded = false;
        if (plainRead.isEmpty())
            takeGrounded = atSide && leastSure(groundedRead) >= kSureLine;
        else if (!groundedRead.isEmpty() && groundedRead.size() != plainRead.size())
            takeGrounded = groundedRead.size() < plainRead.size();
        else if (!groundedRead.isEmpty())
            takeGrounded = (groundedAtSide && !plainAtSide) || (atSide && groundedReadsBetter(plainRead, groundedRead));
        lines += takeGrounded ? groundedRead : plainRead;
    }
    return lines;
}
