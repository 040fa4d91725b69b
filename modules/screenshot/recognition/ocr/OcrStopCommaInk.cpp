#include "OcrStopCommaInk.h"
#include "OcrInkProfile.h"
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

// How a low mark's ink hangs from the baseline.
enum class OcrLowMark { Unknown, Stop, Comma };

// A low mark's ink from row top to row bottom of a run: a comma's runs below the baseline and
// its tail turns left; a stop sits on the baseline, or hangs one row below it as evenly as it
// stands above.
OcrLowMark lowShape(const OcrLineInk& ink, const OcrInkRun& run, int top, int bottom)
{
    const int below = bottom - ink.baseline;
    if (below == 0)
        return OcrLowMark::Stop;
    if (below >= 2)
        return OcrLowMark::Comma;
    if (below < 0)
        return OcrLowMark::Unknown;
    const double turn = ocrRowCentre(ink, run, bottom) - ocrRowCentre(ink, run, top);
    if (turn <= -0.5)
        return OcrLowMark::Comma;
    if (std::abs(turn) < 0.5)
        return OcrLowMark::Stop;
    return OcrLowMark::Unknown;
}

} // namespace

QChar ocrTwoDots(const OcrLineInk& ink, const OcrInkRun& run)
{
    const int dot = std::max(3, ink.height / 4);
    if (run.right - run.left + 1 > std::max(4, ink.height / 3))
        return QChar();
    const std::vector<std::pair<int, int>> blocks = ocrInkBlocks(ink, run);
    if (blocks.size() != 2)
        return QChar();
    const auto& [upperTop, upperBottom] = blocks.front();
    const auto& [lowerTop, lowerBottom] = blocks.back();
    if (upperBottom - upperTop + 1 > dot || upperBottom >= ink.baseline - ink.height / 4)
        return QChar();
    const OcrLowMark lower = lowShape(ink, run, lowerTop, lowerBottom);
    // A colon's dots are drawn alike: a lower part taller than the upper is a semicolon's tail
    // cut at the crop's foot (8x16's line touches the next).
    if (lower == OcrLowMark::Stop && lowerBottom - lowerTop + 1 <= dot)
        return lowerBottom - lowerTop > upperBottom - upperTop ? QLatin1Char(';') : QLatin1Char(':');
    // A semicolon's tail hangs below the baseline, up to half the ink height.
    if (lower == OcrLowMark::Comma && 2 * (lowerBottom - lowerTop + 1) <= std::max(2 * dot, ink.height))
        return QLatin1Char(';');
    return QChar();
}

bool ocrIsLowMark(const OcrLineInk& ink, const OcrInkRun& run)
{
    return run.top >= ink.baseline - ink.height / 3 && run.bottom >= ink.baseline
        && 2 * (run.right - run.left + 1) <= ink.height;
}

QChar ocrLowMarkNear(const OcrLineInk& ink, int x, QChar read)
{
    const int reach = std::max(2, ink.height / 2);
    const OcrInkRun* nearest = nullptr;
    int nearestDistance = reach + 1;
    for (const OcrInkRun& run : ink.runs) {
        const int distance = x < run.left ? run.left - x : x > run.right ? x - run.right : 0;
        if (ocrIsLowMark(ink, run) && distance < nearestDistance) {
            nearest = &run;
            nearestDistance = distance;
        }
    }
    if (!nearest)
        return read;
    switch (lowShape(ink, *nearest, nearest->top, nearest->bottom)) {
    case OcrLowMark::Stop: return QLatin1Char('.');
    case OcrLowMark::Comma: return QLatin1Char(',');
    default: return read;
    }
}

void ocrSettleStopsAndCommasFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                    int inputWidth, int lineInputWidth)
{
    const QString lowMarks = QStringLiteral(".,");
    const std::optional<OcrLineInk> ink = ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, lowMarks);
    if (!ink)
        return;
    // The marks read, and the low marks drawn, paired in order: the steps of a reading land a few
    // columns off in smoothed text, so that the nearest mark may be a neighbour's; and the model
    // leaves some marks out. A pair lies less than the ink height apart; a mark left unpaired stays
    // as read.
    std::vector<size_t> read;
    std::vector<int> readColumns;
    for (size_t i = 0; i < characters.size(); ++i) {
        if (characters[i].text.size() == 1 && lowMarks.contains(characters[i].text.at(0))) {
            read.push_back(i);
            readColumns.push_back(ocrCharacterColumn(characters[i], line.cols, steps, inputWidth, lineInputWidth));
        }
    }
    std::vector<const OcrInkRun*> drawn;
    for (const OcrInkRun& run : ink->runs) {
        if (ocrIsLowMark(*ink, run))
            drawn.push_back(&run);
    }
    const double gap = ink->height / 2.0;
    const size_t n = read.size();
    const size_t m = drawn.size();
    std::vector<std::vector<double>> cost(n + 1, std::vector<double>(m + 1, 0.0));
    for (size_t i = 0; i <= n; ++i) {
        for (size_t j = 0; j <= m; ++j) {
            if (i == 0 || j == 0) {
                cost[i][j] = gap * double(i + j);
                continue;
            }
            const OcrInkRun& run = *drawn[j - 1];
            const double distance = std::abs(readColumns[i - 1] - (run.left + run.right) / 2.0);
            cost[i][j] = std::min({cost[i - 1][j] + gap, cost[i][j - 1] + gap,
                                   distance < 2.0 * gap ? cost[i - 1][j - 1] + distance : cost[i - 1][j - 1] + 4.0 * gap});
        }
    }
    std::vector<std::pair<size_t, const OcrInkRun*>> pairs;
    for (size_t i = n, j = m; i > 0 && j > 0;) {
        const OcrInkRun& run = *drawn[j - 1];
        const double distance = std::abs(readColumns[i - 1] - (run.left + run.right) / 2.0);
        if (distance < 2.0 * gap && cost[i][j] == cost[i - 1][j - 1] + distance) {
            pairs.insert(pairs.begin(), {read[i - 1], &run});
            --i;
            --j;
        } else if (cost[i][j] == cost[i - 1][j] + gap) {
            --i;
        } else {
            --j;
        }
    }
    cv::Mat grey;
    cv::cvtColor(line, grey, cv::COLOR_BGR2GRAY);
    const int background = ocrInkProfile(line).background;
    // Per mark, what its ink shows, and how sure: how far its tail's share lies from the line
    // between the two.
    std::map<size_t, std::pair<QChar, double>> shown;
    for (const auto& [at, under] : pairs) {
        const OcrInkRun& run = *under;
        // How much a row stands out from the ground over the mark's columns and one either side.
        auto weight = [&](int y) {
            if (y < 0 || y >= grey.rows)
                return 0;
            int sum = 0;
            for (int x = std::max(0, run.left - 1); x <= std::min(grey.cols - 1, run.right + 1); ++x)
                sum += std::abs(int(grey.at<uchar>(y, x)) - background);
            return sum;
        };
        const int b = ink->baseline;
        const double body = weight(b - 1) + weight(b);
        if (body <= 0.0)
            continue;
        const double share = (weight(b + 1) + weight(b + 2)) / body;
        // A serif face's stop, smoothed over three rows, is as strong above its middle as below.
        const double above = weight(b - 1);
        const double below = weight(b + 1);
        const bool even = std::abs(above - below) <= 0.15 * std::max(above, below) && weight(b + 2) <= 0.1 * weight(b);
        const bool comma = share >= kOcrCommaTail && !even;
        shown[at] = {comma ? QLatin1Char(',') : QLatin1Char('.'), std::abs(share - kOcrCommaTail) / kOcrCommaTail};
    }
    // A number's groups: where the ink marks them alike it decides; else where the reading does,
    // the reading stays ("1.653.173", not "1,653.173"); else the grouping nearest the ink, which
    // overrules it where it is least sure ("2.390,00", not "2,390,00").
    // Marks between the groups of a number of more than two, which the grouping checks.
    std::map<size_t, bool> grouped;
    auto isDigit = [&characters](size_t k) {
        return k < characters.size() && characters[k].text.size() == 1 && characters[k].text.at(0).isDigit();
    };
    auto isLowMark = [&characters, &lowMarks](size_t k) {
        return k < characters.size() && characters[k].text.size() == 1 && lowMarks.contains(characters[k].text.at(0));
    };
    for (size_t k = 0; k < characters.size();) {
        if (!isDigit(k)) {
            ++k;
            continue;
        }
        // A number that goes on past a mark no ink was paired with is not seen whole: an
        // address's last stop missed would leave "81.210.71" to be taken for thousands.
        const bool cutBefore = k >= 2 && isLowMark(k - 1) && isDigit(k - 2);
        QString asRead;
        std::vector<int> groups;
        std::vector<size_t> at;
        for (++k; k < characters.size();) {
            if (isDigit(k)) {
                if (!groups.empty())
                    ++groups.back();
                ++k;
            } else if (shown.count(k) && isDigit(k + 1)) {
                asRead += characters[k].text;
                groups.push_back(0);
                at.push_back(k);
                ++k;
            } else {
                break;
            }
        }
        const bool cutAfter = isLowMark(k) && isDigit(k + 1);
        for (const size_t m : at)
            grouped[m] = groups.size() >= 2 && !cutBefore && !cutAfter;
        if (groups.size() < 2 || groups.size() > 8 || cutBefore || cutAfter)
            continue;
        // An address's four numbers parted by stops ("93.184.216.34", "81.210.71.61") and any
        // other number whose marks part no groups of three are no thousands.
        const bool address = groups.size() == 3 && asRead == QLatin1String("...")
            && std::all_of(groups.begin(), groups.end(), [](int g) { return g >= 1 && g <= 3; });
        const bool thousands = std::all_of(groups.begin(), groups.end() - 1, [](int g) { return g == 3; });
        if (address || !thousands) {
            for (const size_t m : at)
                shown.erase(m);
            continue;
        }
        QString asInk;
        for (const size_t m : at)
            asInk += shown[m].first;
        const bool readAlike = ocrGroupedAlike(asRead, groups);
        // Two groupings alike: the model's stands where it read every mark surely.
        const bool readSurely = std::all_of(at.begin(), at.end(), [&characters](size_t m) {
            return characters[m].score >= kOcrSureMark;
        });
        if (ocrGroupedAlike(asInk, groups) && !(readAlike && readSurely))
            continue;
        if (readAlike) {
            for (const size_t m : at)
                shown.erase(m);
            continue;
        }
        // The grouping that overrules the ink where it is least sure.
        double cheapest = -1.0;
        QString best;
        for (unsigned bits = 0; bits < (1u << at.size()); ++bits) {
            QString marksOf;
            double cost = 0.0;
            for (size_t i = 0; i < at.size(); ++i) {
                const QChar mark = bits & (1u << i) ? QLatin1Char(',') : QLatin1Char('.');
                marksOf += mark;
                if (mark != shown[at[i]].first)
                    cost += shown[at[i]].second;
            }
            if (ocrGroupedAlike(marksOf, groups) && (cheapest < 0.0 || cost < cheapest)) {
                cheapest = cost;
                best = marksOf;
            }
        }
        for (size_t i = 0; i < at.size() && !best.isEmpty(); ++i)
            shown[at[i]].first = best.at(qsizetype(i));
    }
    for (const auto& [k, mark] : shown) {
        OcrCtcCharacter& c = characters[k];
        // A mark no grouping checks stays as read: a serif stop spreads below the baseline as a
        // small comma does.
        if (!grouped[k])
            continue;
        if (c.text != QString(mark.first)) {
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = QString(mark.first);
        }
    }
}

void ocrSettleNameStopsFromInk(std::vector<OcrCtcCharacter>& characters, const OcrLineInk& ink, int cols, int steps,
                               int inputWidth, int lineInputWidth)
{
    if (ink.baseline < 0 || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    static const QString kMarks = QStringLiteral(".,+-*\u00b7");
    auto isMark = [&characters](size_t i) {
        return characters[i].text.size() == 1 && kMarks.contains(characters[i].text.at(0));
    };
    // The one letter the model takes a stop for: a p, whose descender and bowl a stop's ink lacks.
    // Any other letter over a stop is its own glyph's, read a cell off ("ReportWriter.h").
    auto readAsStop = [&characters](size_t i) {
        return characters[i].text == QLatin1String("p") || characters[i].text == QLatin1String("P");
    };
    // A stop: a low mark that sits on the baseline, no taller than a quarter of the ink height
    // (3 px at least).
    auto isStop = [&ink](const OcrInkRun& run) {
        return ocrIsLowMark(ink, run) && run.bottom - run.top + 1 <= std::max(3, ink.height / 4)
            && lowShape(ink, run, run.top, run.bottom) == OcrLowMark::Stop;
    };
    // Per run, the characters read over it, in order.
    std::vector<std::vector<size_t>> over(ink.runs.size());
    std::vector<int> runOf(characters.size(), -1);
    for (size_t i = 0; i < characters.size(); ++i) {
        if (characters[i].text.trimmed().isEmpty())
            continue;
        const int x = ocrCharacterColumn(characters[i], cols, steps, inputWidth, lineInputWidth);
        if (const OcrInkRun* run = ocrRunUnder(ink, x)) {
            runOf[i] = int(run - ink.runs.data());
            over[size_t(runOf[i])].push_back(i);
        }
    }
    // Inside a number a stop put in, taken or dropped changes the number: those stay as read.
    auto digitAt = [&characters](size_t i) {
        return i < characters.size() && characters[i].text.size() == 1 && characters[i].text.at(0).isDigit();
    };
    auto betweenDigits = [&digitAt](size_t before, size_t after) { return before != size_t(-1) && digitAt(before) && digitAt(after); };
    const int near = ink.height / 2;
    std::vector<bool> dropped(characters.size(), false);
    // Stops put in, each before the character it comes before (or at the end).
    std::map<size_t, OcrCtcCharacter> added;
    auto take = [&characters, &betweenDigits](size_t i) {
        OcrCtcCharacter& c = characters[i];
        if (c.text == QLatin1String(".") || betweenDigits(i - 1, i + 1))
            return;
        c.alternative = c.text;
        c.alternativeScore = c.score;
        c.text = QStringLiteral(".");
        c.soft = false;
    };
    for (size_t k = 1; k + 1 < ink.runs.size(); ++k) {
        const OcrInkRun& run = ink.runs[k];
        const bool nearLeft = run.left - ink.runs[k - 1].right - 1 <= near;
        const bool nearRight = ink.runs[k + 1].left - run.right - 1 <= near;
        // It sits where the glyph beside it ends, a pixel up or down (a small cross hangs one
        // below): ink further down is a piece of the row below, under a line whose baseline
        // the descenders set.
        auto level = [&run](const OcrInkRun& beside) { return std::abs(beside.bottom - run.bottom) <= 1; };
        if (!isStop(run) || !((nearLeft && level(ink.runs[k - 1])) || (nearRight && level(ink.runs[k + 1]))))
            continue;
        const std::vector<size_t>& here = over[k];
        if (!here.empty()) {
            // Marks here are settled by ocrMarkFromInk. A letter here is a p the model took the
            // stop for or, beside a second stop read as one ("c./lib" for "../lib"), any letter;
            // each is taken where the glyphs beside it hold characters of their own.
            auto stopReadBeside = [&](size_t j) {
                return isStop(ink.runs[j]) && over[j].size() == 1 && characters[over[j].front()].text == QLatin1String(".");
            };
            const bool pairedStop = (nearLeft && stopReadBeside(k - 1)) || (nearRight && stopReadBeside(k + 1));
            const QString& read = characters[here.front()].text;
            const bool letter = read.size() == 1 && read.at(0).isLetter();
            if (here.size() == 1 && (readAsStop(here.front()) || (pairedStop && letter))
                && (!nearLeft || !over[k - 1].empty()) && (!nearRight || !over[k + 1].empty()))
                take(here.front());
            // The same stop read twice, once over it: the second over no glyph, or over one that
            // holds its own character too. Alone over a glyph it is that glyph misread ("cpp.o"
            // read "cpp.."): dropped, the glyph would be lost.
            const bool readHere = std::any_of(here.begin(), here.end(), [&characters](size_t i) {
                return characters[i].text == QLatin1String(".") || characters[i].text == QLatin1String(",");
            });
            for (const size_t other : {here.back() + 1, here.front() - 1}) {
                if (!readHere || other >= characters.size() || !isMark(other))
                    continue;
                const bool ownMark = runOf[other] >= 0 && ocrIsLowMark(ink, ink.runs[size_t(runOf[other])]);
                if (ownMark || (runOf[other] >= 0 && over[size_t(runOf[other])].size() < 2))
                    continue;
                if ((characters[other].text == QLatin1String(".") || characters[other].text == QLatin1String(","))
                    && !betweenDigits(other - 1, other + 1))
                    dropped[other] = true;
            }
            continue;
        }
        // The mark read a cell off, onto a glyph beside it that holds its own character too.
        if (nearLeft && nearRight && over[k - 1].size() >= 2 && isMark(over[k - 1].back())) {
            take(over[k - 1].back());
            continue;
        }
        if (nearLeft && nearRight && over[k + 1].size() >= 2 && isMark(over[k + 1].front())) {
            take(over[k + 1].front());
            continue;
        }
        // Left out between two glyphs read one right after the other ("apy"), or beside a stop
        // read at a word's end ("./lib" for "../lib").
        auto spaceOrEnd = [&characters](size_t i) { return i >= characters.size() || characters[i].text.trimmed().isEmpty(); };
        size_t at = characters.size() + 1;
        // A name's stop parts two letters or digits: beside a sign ("i <n") a low dot is the
        // sign's own foot.
        auto wordCharacter = [&characters](size_t i) {
            return characters[i].text.size() == 1
                && (characters[i].text.at(0).isLetterOrNumber() || characters[i].text.at(0) == QLatin1Char('_'));
        };
        // Read as a space between them ("run py"): a bitmap stop leaves most of its cell blank.
        const bool spaceBetween = nearLeft && nearRight && !over[k - 1].empty() && !over[k + 1].empty()
            && over[k - 1].back() + 2 == over[k + 1].front() && spaceOrEnd(over[k - 1].back() + 1)
            && wordCharacter(over[k - 1].back()) && wordCharacter(over[k + 1].front());
        if (spaceBetween) {
            take(over[k - 1].back() + 1);
            continue;
        }
        if (nearLeft && nearRight && !over[k - 1].empty() && !over[k + 1].empty()
            && over[k - 1].back() + 1 == over[k + 1].front() && wordCharacter(over[k - 1].back())
            && wordCharacter(over[k + 1].front()))
            at = over[k + 1].front();
        else if (!nearLeft && nearRight && isStop(ink.runs[k + 1]) && !over[k + 1].empty()
                 && (over[k + 1].front() == 0 || spaceOrEnd(over[k + 1].front() - 1)))
            at = over[k + 1].front();
        else if (nearLeft && !nearRight && isStop(ink.runs[k - 1]) && !over[k - 1].empty()
                 && spaceOrEnd(over[k - 1].back() + 1))
            at = over[k - 1].back() + 1;
        // Never beside a stop already read: that one is this stop read a cell off.
        auto stopAt = [&characters](size_t i) { return i < characters.size() && characters[i].text == QLatin1String("."); };
        if (at > characters.size() || betweenDigits(at - 1, at) || stopAt(at - 1) || stopAt(at))
            continue;
        const OcrCtcCharacter& next = characters[std::min(at, characters.size() - 1)];
        const OcrCtcCharacter& previous = characters[at > 0 ? at - 1 : 0];
        OcrCtcCharacter stop;
        stop.text = QStringLiteral(".");
        stop.firstStep = at > 0 ? previous.lastStep : next.firstStep;
        stop.lastStep = at < characters.size() ? next.firstStep : previous.lastStep;
        stop.score = std::min(previous.score, next.score);
        added[at] = stop;
    }
    std::vector<OcrCtcCharacter> settled;
    for (size_t i = 0; i <= characters.size(); ++i) {
        if (added.count(i))
            settled.push_back(added[i]);
        if (i < characters.size() && !dropped[i])
            settled.push_back(characters[i]);
    }
    characters = std::move(settled);
}

bool ocrGroupedAlike(const QString& marks, const std::vector<int>& groups)
{
    const size_t n = groups.size();
    if (n < 2 || size_t(marks.size()) != n)
        return true;
    for (size_t i = 0; i + 1 < n; ++i) {
        // No thousands grouping: nothing to hold the marks to.
        if (groups[i] != 3)
            return true;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        if (marks.at(qsizetype(i)) != marks.at(0))
            return false;
    }
    // A last group of three is one more of thousands; one of other than three the decimals.
    return (groups[n - 1] == 3) == (marks.at(qsizetype(n - 1)) == marks.at(0));
}
