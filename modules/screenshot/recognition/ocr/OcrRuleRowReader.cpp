#include "OcrRuleRowReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

bool isMarkText(const QString& text)
{
    static const QString marks = QStringLiteral("=-+_#~^* ");
    bool any = false;
    for (QChar c : text) {
        if (!marks.contains(c))
            return false;
        any = any || c != QLatin1Char(' ');
    }
    return any;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The longest run of non-zero bytes in a row of ink between two columns.
int longestRowRun(const cv::Mat& ink, int y, int left, int right)
{
    const uchar* row = ink.ptr<uchar>(y);
    int best = 0;
    int run = 0;
    for (int x = left; x < right; ++x) {
        run = row[x] >= OcrRuleRowReader::kOcrRuleInkContrast ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

int longestColumnRun(const cv::Mat& ink, int x, int top, int bottom)
{
    int best = 0;
    int run = 0;
    for (int y = top; y < bottom; ++y) {
        run = ink.at<uchar>(y, x) >= OcrRuleRowReader::kOcrRuleInkContrast ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Runs of consecutive indices for which a test holds, as [first, last] pairs.
template<typename Test>
std::vector<std::pair<int, int>> runsWhere(int from, int to, Test test)
{
    std::vector<std::pair<int, int>> runs;
    for (int i = from; i < to; ++i) {
        if (!test(i))
            continue;
        if (!runs.empty() && runs.back().second == i - 1)
            runs.back().second = i;
        else
            runs.push_back({i, i});
    }
    return runs;
}

} // namespace

OcrRuleRowReader::OcrRuleRowReader(const cv::Mat& bgr, const QList<QRect>& panes)
    : m_bgr(bgr)
    , m_panes(panes)
{
}

cv::Mat OcrRuleRowReader::inkOf(const cv::Mat& bgr, const cv::Rect& area, int left, int right)
{
    const cv::Mat part = bgr(area);
    left = std::clamp(left - area.x, 0, part.cols);
    right = std::clamp(right - area.x, left, part.cols);
    if (right - left < 1) {
        left = 0;
        right = part.cols;
    }
    std::array<int, 256> grey{};
    for (int y = 0; y < part.rows; ++y) {
        const cv::Vec3b* row = part.ptr<cv::Vec3b>(y);
        for (int x = left; x < right; ++x)
            ++grey[size_t((row[x][0] + row[x][1] + row[x][2]) / 3)];
    }
    const int mode = int(std::max_element(grey.begin(), grey.end()) - grey.begin());
    cv::Vec3d sum(0, 0, 0);
    int count = 0;
    for (int y = 0; y < part.rows; ++y) {
        const cv::Vec3b* row = part.ptr<cv::Vec3b>(y);
        for (int x = left; x < right; ++x) {
            if ((row[x][0] + row[x][1] + row[x][2]) / 3 == mode) {
                sum += cv::Vec3d(row[x][0], row[x][1], row[x][2]);
                ++count;
            }
        }
    }
    const cv::Vec3d ground = sum / std::max(1, count);
    cv::Mat ink(part.size(), CV_8U);
    for (int y = 0; y < part.rows; ++y) {
        const cv::Vec3b* row = part.ptr<cv::Vec3b>(y);
        uchar* out = ink.ptr<uchar>(y);
        for (int x = 0; x < part.cols; ++x) {
            double off = 0.0;
            for (int c = 0; c < 3; ++c)
                off = std::max(off, std::abs(double(row[x][c]) - ground[c]));
            out[x] = uchar(std::min(255.0, off));
        }
    }
    return ink;
}

QChar OcrRuleRowReader::markOfCell(const cv::Mat& ink, int left, int right, double middle, double textHeight,
                                   int pitch)
{
    left = std::max(0, left);
    right = std::min(ink.cols, right);
    int top = ink.rows;
    int bottom = -1;
    int total = 0;
    for (int y = 0; y < ink.rows; ++y) {
        for (int x = left; x < right; ++x) {
            if (ink.at<uchar>(y, x) >= kOcrRuleInkContrast) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                ++total;
            }
        }
    }
    // A speck (a bold face's overstrike spilling from the cell before) is no mark.
    if (total < 3)
        return QLatin1Char(' ');
    const int height = bottom - top + 1;
    // Bars: rows inked across most of the cell; stems: columns inked down most of the mark.
    const int barWidth = std::max(2, int(std::ceil(0.45 * pitch)));
    const auto bars = runsWhere(top, bottom + 1, [&](int y) { return longestRowRun(ink, y, left, right) >= barWidth; });
    const int stemHeight = std::max(3, int(std::ceil(0.6 * height)));
    const auto stems = runsWhere(left, right, [&](int x) { return longestColumnRun(ink, x, top, bottom + 1) >= stemHeight; });
    const int thickest = std::max(2, int(std::lround(0.2 * textHeight)));
    for (const auto& bar : bars) {
        if (bar.second - bar.first + 1 > thickest)
            return QChar();
    }
    // A smoothed face's caret meets itself across a row as wide as a bar under its peak, and its
    // slanted sides hold short upright runs: a squat one (DejaVu's at 16 pixels) is upright runs
    // across most of its width, which no stem of another mark is.
    {
        const QChar curve = curveOfCell(ink, left, right, top, bottom, middle, textHeight, pitch);
        if (!curve.isNull())
            return curve;
    }
    for (const auto& stem : stems) {
        if (stem.second - stem.first + 1 > std::max(2, pitch / 3))
            return QChar();
    }
    // Ink off the bars and stems (a letter's curves) makes it no mark; a smoothed edge may stray.
    int stray = 0;
    for (int y = top; y <= bottom; ++y) {
        const bool onBar = std::any_of(bars.begin(), bars.end(), [y](const auto& b) { return y >= b.first && y <= b.second; });
        if (onBar)
            continue;
        for (int x = left; x < right; ++x) {
            const bool onStem = std::any_of(stems.begin(), stems.end(), [x](const auto& s) { return x >= s.first && x <= s.second; });
            if (!onStem && ink.at<uchar>(y, x) >= kOcrRuleInkContrast)
                ++stray;
        }
    }
    if (stray > pitch / 2)
        return QChar();
    if (stems.empty() && bars.size() == 2)
        return QLatin1Char('=');
    if (stems.empty() && bars.size() == 1) {
        const double centre = (bars[0].first + bars[0].second) / 2.0;
        if (std::abs(centre - middle) <= 0.22 * textHeight)
            return QLatin1Char('-');
        if (centre > middle && centre - middle <= 0.6 * textHeight)
            return QLatin1Char('_');
        return QChar();
    }
    // A stem that reaches above and below its bar.
    if (stems.size() == 1 && bars.size() == 1 && height > bars[0].second - bars[0].first + 2
        && top < bars[0].first && bottom > bars[0].second)
        return QLatin1Char('+');
    if (stems.size() == 2 && bars.size() == 2)
        return QLatin1Char('#');
    return QChar();
}

QChar OcrRuleRowReader::curveOfCell(const cv::Mat& ink, int left, int right, int top, int bottom, double middle,
                                     double textHeight, int pitch)
{
    const int height = bottom - top + 1;
    // A caret stands above the row's middle, a tilde lower and flatter.
    if (height < 2 || height > 0.5 * textHeight)
        return QChar();
    // Each inked column's middle, top to bottom: a caret peaks in its middle, a tilde rises on
    // its left and falls on its right.
    // The smoothed middles weigh each pixel by its ink: a smoothed tilde's wave is under a pixel
    // high.
    std::vector<double> centre;
    std::vector<double> smoothed;
    int first = -1;
    for (int x = left; x < right; ++x) {
        double sum = 0.0;
        int count = 0;
        double weighted = 0.0;
        double weights = 0.0;
        for (int y = top; y <= bottom; ++y) {
            const uchar off = ink.at<uchar>(y, x);
            weighted += double(off) * y;
            weights += off;
            if (off >= kOcrRuleInkContrast) {
                sum += y;
                ++count;
            }
        }
        if (count == 0) {
            if (first >= 0)
                break; // one stroke only
            continue;
        }
        if (first < 0)
            first = x;
        centre.push_back(sum / count);
        smoothed.push_back(weighted / weights);
    }
    const int width = int(centre.size());
    if (width < std::max(3, pitch / 2))
        return QChar();
    const auto highest = std::min_element(centre.begin(), centre.end()) - centre.begin();
    const double ends = std::min(centre.front(), centre.back());
    // A caret's foot stays clear of the letters' lower half; a tall face's reaches just past the
    // row's middle.
    if (bottom < middle + 0.15 * textHeight && 4 * highest >= width && 4 * highest <= 3 * width && ends - centre[size_t(highest)] >= 1.0)
        return QLatin1Char('^');
    const auto crest = std::min_element(smoothed.begin(), smoothed.end()) - smoothed.begin();
    const auto trough = std::max_element(smoothed.begin() + crest, smoothed.end()) - smoothed.begin();
    if (height <= 0.4 * textHeight && smoothed[size_t(trough)] - smoothed[size_t(crest)] >= 0.6 && 2 * crest < width
        && 2 * trough >= width)
        return QLatin1Char('~');
    return QChar();
}

QString OcrRuleRowReader::marksOf(const cv::Mat& ink, int left, int right, double middle, double textHeight,
                                  int pitchLow, int pitchHigh, double pitchGuess)
{
    // Each column's ink, and how much a column between two marks may hold: a smoothed font's
    // marks may touch, through a column fainter than their own.
    std::vector<int> strength(size_t(ink.cols), 0);
    std::vector<int> inked;
    for (int x = std::max(0, left); x < std::min(ink.cols, right); ++x) {
        for (int y = 0; y < ink.rows; ++y)
            strength[size_t(x)] += ink.at<uchar>(y, x) >= kOcrRuleInkContrast / 2 ? ink.at<uchar>(y, x) : 0;
        if (strength[size_t(x)] > 0)
            inked.push_back(strength[size_t(x)]);
    }
    if (inked.empty())
        return {};
    // One glyph alone: its own cell, no pitch to find.
    if (right - left <= pitchHigh) {
        const int spare = std::max(0, pitchHigh - (right - left)) / 2;
        const QChar mark = markOfCell(ink, left - spare, right + spare, middle, textHeight, pitchHigh);
        return mark == QLatin1Char('^') ? QString(mark) : QString();
    }
    std::nth_element(inked.begin(), inked.begin() + inked.size() / 2, inked.end());
    const int gapMost = inked[inked.size() / 2] * 6 / 10;
    auto inkAt = [&](int x) { return x >= 0 && x < ink.cols && strength[size_t(x)] > gapMost; };
    // The pitch and phase whose cell edges meet the fewest inked columns; then the pitch nearest
    // the guess, and edges in the middle of the gaps.
    auto strengthAt = [&](int x) { return x >= 0 && x < ink.cols ? double(strength[size_t(x)]) : 0.0; };
    int bestPitch = 0;
    int bestPhase = 0;
    std::array<double, 4> best{};
    for (int pitch = std::max(3, pitchLow); pitch <= pitchHigh; ++pitch) {
        for (int phase = 0; phase < pitch; ++phase) {
            int hits = 0;
            int edges = 0;
            double on = 0.0;
            double beside = 0.0;
            for (int x = left + ((phase - left) % pitch + pitch) % pitch; x < right; x += pitch) {
                ++edges;
                hits += inkAt(x);
                on += strengthAt(x);
                beside += strengthAt(x - 1) + strengthAt(x + 1);
            }
            if (edges == 0 || hits * 10 > edges)
                continue;
            const std::array<double, 4> score{double(hits), std::abs(pitch - pitchGuess), on, beside};
            if (bestPitch == 0 || score < best) {
                best = score;
                bestPitch = pitch;
                bestPhase = phase;
            }
        }
    }
    if (bestPitch == 0)
        return {};
    // Cells from the edge at or before the first ink: an edge column holds no ink or the faint
    // first column of a mark.
    int edge = left - ((left - bestPhase) % bestPitch + bestPitch) % bestPitch;
    QString text;
    for (; edge < right; edge += bestPitch) {
        const QChar mark = markOfCell(ink, edge, edge + bestPitch, middle, textHeight, bestPitch);
        if (mark.isNull())
            return {};
        text += mark;
    }
    text = text.trimmed();
    int longest = 0;
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        run = i > 0 && text[i] == text[i - 1] && text[i] != QLatin1Char(' ') ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    // Carets and tildes under code mark the columns at fault, one of them or many.
    const bool caretRow = text.contains(QLatin1Char('^'))
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return QStringLiteral("^~ ").contains(c); });
    return longest >= kOcrRuleRun || caretRow ? text : QString();
}

QList<OcrLine> OcrRuleRowReader::withRuleRows(const QList<OcrLine>& lines) const
{
    if (m_bgr.empty() || lines.size() < 3)
        return lines;
    const QRect picture(0, 0, m_bgr.cols, m_bgr.rows);
    auto paneOf = [this](const QRectF& box) {
        for (qsizetype i = 0; i < m_panes.size(); ++i) {
            if (m_panes[i].contains(box.center().toPoint()))
                return int(i);
        }
        return -1;
    };
    QList<OcrLine> result = lines;
    QList<OcrLine> added;
    std::vector<char> replaced(size_t(lines.size()), 0);
    for (int pane = -1; pane < int(m_panes.size()); ++pane) {
        std::vector<qsizetype> group;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (paneOf(lines[i].box) == pane)
                group.push_back(i);
        }
        if (group.size() < 3)
            continue;
        std::sort(group.begin(), group.end(),
                  [&lines](qsizetype a, qsizetype b) { return lines[a].box.center().y() < lines[b].box.center().y(); });
        std::vector<double> heights;
        std::vector<double> pitches;
        for (qsizetype i : group) {
            heights.push_back(lines[i].box.height());
            if (lines[i].text.size() >= 10)
                pitches.push_back(lines[i].box.width() / double(lines[i].text.size()));
        }
        const double textHeight = median(heights);
        // The ground is the text's: a pane the picture did not part from its desktop is mostly
        // desktop.
        double textLeft = m_bgr.cols;
        double textRight = 0.0;
        for (qsizetype i : group) {
            textLeft = std::min(textLeft, lines[i].box.left());
            textRight = std::max(textRight, lines[i].box.right());
        }
        if (pitches.size() < 2 || textHeight <= 0.0)
            continue;
        // Lines with runs of spaces read with one space come out wide: the narrower ones tell.
        std::sort(pitches.begin(), pitches.end());
        const double pitchGuess = pitches[pitches.size() / 4];
        // Rows: lines whose middles lie within half a line of each other.
        std::vector<double> rows;
        for (qsizetype i : group) {
            const double y = lines[i].box.center().y();
            if (rows.empty() || y - rows.back() > 0.5 * textHeight)
                rows.push_back(y);
        }
        // The row pitch: the gap that the most gaps are whole multiples of (rows the detector
        // passed over lie between), and those gaps each over its multiple.
        auto multiples = [&rows](double base, std::vector<double>* pitches) {
            int count = 0;
            for (size_t r = 1; r < rows.size(); ++r) {
                const double steps = (rows[r] - rows[r - 1]) / base;
                const long whole = std::lround(steps);
                if (whole < 1 || whole > 4 || std::abs(steps - double(whole)) > 0.2)
                    continue;
                ++count;
                if (pitches)
                    pitches->push_back((rows[r] - rows[r - 1]) / double(whole));
            }
            return count;
        };
        double base = 0.0;
        int explained = 0;
        for (size_t r = 1; r < rows.size(); ++r) {
            const double gap = rows[r] - rows[r - 1];
            const int count = multiples(gap, nullptr);
            if (count > explained || (count == explained && gap < base)) {
                explained = count;
                base = gap;
            }
        }
        std::vector<double> gaps;
        if (base > 0.0)
            multiples(base, &gaps);
        const double rowPitch = median(gaps);
        if (gaps.size() < 2 || rowPitch <= 0.0)
            continue;
        std::vector<double> rowMiddles = rows;
        for (size_t r = 1; r < rows.size(); ++r) {
            const double gap = rows[r] - rows[r - 1];
            const int steps = int(std::lround(gap / rowPitch));
            if (steps < 2 || steps > 4 || std::abs(gap - steps * rowPitch) > 0.3 * rowPitch)
                continue;
            for (int k = 1; k < steps; ++k)
                rowMiddles.push_back(rows[r - 1] + k * gap / steps);
        }
        // A row the model read is boxed around its ink, which for a row of carets is the top of
        // the cell: its middle is where the rows above and below put it.
        for (double& middle : rowMiddles) {
            double above = -1.0;
            double below = -1.0;
            for (const double row : rows) {
                if (row < middle - 0.5 * rowPitch)
                    above = row;
                else if (row > middle + 0.5 * rowPitch && below < 0.0)
                    below = row;
            }
            if (above >= 0.0 && below >= 0.0 && std::abs(below - above - 2.0 * rowPitch) <= 0.3 * rowPitch)
                middle = (above + below) / 2.0;
        }
        const QRect area = pane >= 0 ? m_panes[pane].intersected(picture) : picture;
        for (double middle : rowMiddles) {
            // The whole cell and a little above, where a middle taken between a short box and a
            // tall one puts it low: a face that fills its cells (Sony's 8x16) draws tildes in a
            // cell's first row. The row above's ink there is its box's, or its descenders'.
            int top = int(std::floor(middle - 0.6 * rowPitch));
            int bottom = int(std::ceil(middle + 0.5 * rowPitch));
            // A row the model boxed alone, lower than letters: a row of marks, whose ink is all in
            // its box. A face that fills its cells (Sony's 8x16) draws carets in the cell's first
            // rows, right under the descenders above, which end where the marks' box starts.
            double marksTop = -1.0;
            double marksBottom = -1.0;
            for (const OcrLine& line : lines) {
                const QRectF& box = line.box;
                if (std::abs(box.center().y() - middle) > 0.5 * rowPitch || box.height() > 0.5 * textHeight)
                    continue;
                marksTop = marksTop < 0.0 ? box.top() : std::min(marksTop, box.top());
                marksBottom = std::max(marksBottom, box.bottom());
            }
            if (marksTop >= 0.0) {
                top = int(std::floor(marksTop));
                bottom = std::max(bottom, int(std::ceil(marksBottom)));
            }
            top = std::max(area.top(), top);
            bottom = std::min(area.bottom() + 1, bottom);
            if (bottom - top < 3 || area.width() < 3)
                continue;
            const cv::Rect band(area.left(), top, area.width(), bottom - top);
            cv::Mat ink = inkOf(m_bgr, band, int(std::floor(textLeft)), int(std::ceil(textRight)));
            // The lines on this row, and the others' ink left out.
            std::vector<qsizetype> onRow;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QRectF& box = lines[i].box;
                if (std::abs(box.center().y() - middle) <= 0.5 * rowPitch) {
                    onRow.push_back(i);
                    continue;
                }
                // The box holds its ink and a pixel more, which may be the first row of marks right
                // under it; a row of carets may stand a blank row under it, or inside it where the
                // line took in a caret at its end: a line's own ink ends within a row's height or
                // so of its top.
                const int coveredTop = int(std::floor(box.top()));
                const int coveredLeft = int(std::floor(box.left()));
                double coveredBottom = std::min(box.bottom() - 1.0, box.top() + 1.2 * textHeight);
                if (marksTop >= 0.0 && box.top() < marksTop)
                    coveredBottom = std::min(coveredBottom, marksTop + 1.0);
                const cv::Rect covered = cv::Rect(coveredLeft - band.x, coveredTop - band.y,
                                                  int(std::ceil(box.right())) - coveredLeft + 1,
                                                  int(std::ceil(coveredBottom)) - coveredTop)
                    & cv::Rect(0, 0, ink.cols, ink.rows);
                if (!covered.empty())
                    ink(covered).setTo(0);
            }
            // Stretches of ink, parted by blanks wider than a few cells and by columns inked down the
            // whole band (a window's border).
            std::vector<int> columnInk(size_t(ink.cols), 0);
            auto countColumns = [&] {
                std::fill(columnInk.begin(), columnInk.end(), 0);
                for (int y = 0; y < ink.rows; ++y) {
                    for (int x = 0; x < ink.cols; ++x)
                        columnInk[size_t(x)] += ink.at<uchar>(y, x) >= kOcrRuleInkContrast;
                }
            };
            countColumns();
            auto isBorder = [&](int x) { return columnInk[size_t(x)] >= ink.rows * 9 / 10; };
            // Descenders of the row above that no box covered (a box that took in two rows ends
            // within a row's height of its top) stand in the band's first rows, parted by a blank
            // row from this row's ink.
            {
                auto inkedRow = [&](int y) {
                    for (int x = 0; x < ink.cols; ++x) {
                        if (!isBorder(x) && ink.at<uchar>(y, x) >= kOcrRuleInkContrast)
                            return true;
                    }
                    return false;
                };
                int start = 0;
                while (start < ink.rows && !inkedRow(start))
                    ++start;
                int end = start;
                while (end < ink.rows && inkedRow(end))
                    ++end;
                int next = end;
                while (next < ink.rows && !inkedRow(next))
                    ++next;
                if (end > start && end <= ink.rows / 4 && next > end && next < ink.rows) {
                    for (int x = 0; x < ink.cols; ++x) {
                        if (!isBorder(x))
                            ink(cv::Rect(x, start, 1, end - start)).setTo(0);
                    }
                    countColumns();
                }
            }
            const int joinBlank = int(std::ceil(2.5 * pitchGuess));
            std::vector<std::pair<int, int>> stretches;
            int lastInk = -1;
            for (int x = 0; x < ink.cols; ++x) {
                const int count = columnInk[size_t(x)];
                if (isBorder(x)) {
                    lastInk = -1;
                    continue;
                }
                if (count == 0)
                    continue;
                if (lastInk >= 0 && x - lastInk <= joinBlank && !stretches.empty())
                    stretches.back().second = x + 1;
                else
                    stretches.push_back({x, x + 1});
                lastInk = x;
            }
            for (const auto& stretch : stretches) {
                const int left = stretch.first + band.x;
                const int right = stretch.second + band.x;
                if (right - left < 0.5 * pitchGuess)
                    continue;
                std::vector<qsizetype> over;
                bool text = false;
                int covered = 0;
                for (qsizetype i : onRow) {
                    const QRectF& box = lines[i].box;
                    if (box.right() <= left || box.left() >= right)
                        continue;
                    over.push_back(i);
                    text = text || !isMarkText(lines[i].text);
                    covered += int(std::min<double>(right, box.right()) - std::max<double>(left, box.left()));
                }
                // A row the model read as marks keeps its reading; only ink it left out is read
                // here. Text the model made of a row that is marks alone (carets read as letters)
                // gives way to it.
                if (!text && covered > 0 && right - left - covered < 2 * pitchGuess)
                    continue;
                int inkTop = ink.rows;
                int inkBottom = -1;
                for (int y = 0; y < ink.rows; ++y) {
                    for (int x = stretch.first; x < stretch.second; ++x) {
                        if (ink.at<uchar>(y, x) >= kOcrRuleInkContrast) {
                            inkTop = std::min(inkTop, y);
                            inkBottom = std::max(inkBottom, y);
                        }
                    }
                }
                const QString marks =
                    marksOf(ink, stretch.first, stretch.second, middle - band.y, textHeight,
                            int(std::floor(0.75 * pitchGuess)), int(std::ceil(1.1 * pitchGuess)), pitchGuess);
                // Under three cells only carets make a row of marks: a short run of others ("+++"
                // opening a diff's file line) starts a line of text.
                if (marks.isEmpty() || (right - left < 3 * pitchGuess && !marks.contains(QLatin1Char('^'))))
                    continue;
                for (qsizetype i : over)
                    replaced[size_t(i)] = 1;
                added.append(OcrLine{QRectF(left, band.y + inkTop - 1, right - left, inkBottom - inkTop + 3), marks, 1.0f});
            }
        }
    }
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (replaced[size_t(i)])
            result.removeAt(i);
    }
    return result + added;
}
