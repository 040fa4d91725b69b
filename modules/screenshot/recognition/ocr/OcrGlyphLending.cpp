#include "OcrGlyphLending.h"

#include "OcrLineInk.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <utility>

namespace {

// How many pixels two glyphs' ink differs in, the smaller laid on the larger where they differ
// least; glyphs whose sizes differ by more than a pixel either way are not compared (INT_MAX).
int glyphDistance(const cv::Mat& a, const cv::Mat& b)
{
    if (std::abs(a.cols - b.cols) > 1 || std::abs(a.rows - b.rows) > 1)
        return INT_MAX;
    const cv::Size size(std::max(a.cols, b.cols), std::max(a.rows, b.rows));
    int best = INT_MAX;
    cv::Mat placedA(size, CV_8U);
    cv::Mat placedB(size, CV_8U);
    for (int ay = 0; ay + a.rows <= size.height; ++ay) {
        for (int ax = 0; ax + a.cols <= size.width; ++ax) {
            for (int by = 0; by + b.rows <= size.height; ++by) {
                for (int bx = 0; bx + b.cols <= size.width; ++bx) {
                    placedA.setTo(0);
                    placedB.setTo(0);
                    a.copyTo(placedA(cv::Rect(ax, ay, a.cols, a.rows)));
                    b.copyTo(placedB(cv::Rect(bx, by, b.cols, b.rows)));
                    best = std::min(best, cv::countNonZero(placedA != placedB));
                }
            }
        }
    }
    return best;
}

bool isGlyphLetter(const OcrCtcCharacter& c)
{
    return !c.soft && c.text.size() == 1 && c.text.at(0).isLetterOrNumber();
}

} // namespace

void ocrSettleGlyphsFromInk(std::vector<OcrLineReading>& readings)
{
    struct Line {
        OcrLineInk ink;
        // Per run, the characters read over it.
        std::vector<std::vector<size_t>> read;
    };
    std::vector<Line> lines(readings.size());
    // The glyphs read surely, each ink once, with the letters it was read as.
    std::map<QByteArray, std::pair<cv::Mat, std::set<QString>>> sure;
    for (size_t r = 0; r < readings.size(); ++r) {
        OcrLineReading& reading = readings[r];
        Line& line = lines[r];
        if (reading.steps <= 0 || reading.inputWidth <= 0 || reading.lineInputWidth <= 0)
            continue;
        line.ink = ocrLineInk(reading.line);
        line.read.resize(line.ink.runs.size());
        for (size_t i = 0; i < reading.characters.size(); ++i) {
            // A space has no ink of its own.
            if (reading.characters[i].text.trimmed().isEmpty())
                continue;
            const int x = ocrCharacterColumn(reading.characters[i], reading.line.cols, reading.steps, reading.inputWidth,
                                   reading.lineInputWidth);
            if (const OcrInkRun* run = ocrRunUnder(line.ink, x))
                line.read[size_t(run - line.ink.runs.data())].push_back(i);
        }
        for (size_t k = 0; k < line.read.size(); ++k) {
            if (line.read[k].size() != 1)
                continue;
            const OcrCtcCharacter& c = reading.characters[line.read[k].front()];
            if (isGlyphLetter(c) && c.score >= kOcrSureGlyph) {
                const cv::Mat glyph = ocrGlyphInk(line.ink, line.ink.runs[k]).clone();
                auto& [ink, texts] = sure[QByteArray(reinterpret_cast<const char*>(glyph.data), int(glyph.total()))
                                          + QByteArray::number(glyph.cols)];
                ink = glyph;
                texts.insert(c.text);
            }
        }
    }
    if (sure.empty())
        return;
    // The letter of the glyph drawn like this one, resampled a fraction of a pixel apart: at most
    // a quarter as many pixels differ as it inks, and every other letter's glyphs differ clearly
    // more. Empty where none is, or several.
    auto glyphOf = [&sure](const cv::Mat& ink) {
        std::map<QString, int> nearest;
        for (const auto& [key, glyph] : sure) {
            const auto& [known, texts] = glyph;
            const int distance = glyphDistance(known, ink);
            if (distance == INT_MAX)
                continue;
            for (const QString& text : texts) {
                const auto found = nearest.find(text);
                if (found == nearest.end() || distance < found->second)
                    nearest[text] = distance;
            }
        }
        const int inked = cv::countNonZero(ink);
        QString best;
        int bestDistance = inked / 4 + 1;
        for (const auto& [text, distance] : nearest) {
            if (distance < bestDistance) {
                best = text;
                bestDistance = distance;
            }
        }
        for (const auto& [text, distance] : nearest) {
            if (text != best && distance < bestDistance + std::max(2, inked / 8))
                return QString();
        }
        return best;
    };
    for (size_t r = 0; r < readings.size(); ++r) {
        OcrLineReading& reading = readings[r];
        const Line& line = lines[r];
        std::vector<OcrCtcCharacter> added;
        // Chinese characters are drawn in parts parted by blank columns: no run of theirs is left
        // out.
        const bool latin = std::all_of(reading.characters.begin(), reading.characters.end(),
                                       [](const OcrCtcCharacter& c) {
                                           return std::all_of(c.text.begin(), c.text.end(),
                                                              [](QChar ch) { return ch.unicode() < 0x250; });
                                       });
        for (size_t k = 0; k < line.read.size(); ++k) {
            const OcrInkRun& run = line.ink.runs[k];
            // A glyph the model left out stands apart, a word's gap from its neighbours: inside a
            // word, a run without a character of its own is part of a neighbour's.
            // One between two glyphs read one letter each, one right after the other, each drawn
            // like its reading, was read together with them: the second w of "www" in 7x14. Not
            // between digits: a digit lent there changes a number ("[ 22%]" read "[ 222]").
            auto readAsDrawn = [&](size_t j) {
                const QString& read = line.read[j].size() == 1 ? reading.characters[line.read[j].front()].text : QString();
                return read.size() == 1 && read.at(0).isLetter()
                    && glyphOf(ocrGlyphInk(line.ink, line.ink.runs[j])) == read;
            };
            // Not where a run beside them holds two characters: the reading slipped a cell there,
            // and the run it left without one is read already ("toUtf8", its U read over the o).
            auto single = [&line](size_t j) { return j >= line.read.size() || line.read[j].size() <= 1; };
            const bool between = k > 0 && k + 1 < line.read.size() && line.read[k].empty() && line.read[k - 1].size() == 1
                && line.read[k + 1].size() == 1 && line.read[k - 1].front() + 1 == line.read[k + 1].front()
                && readAsDrawn(k - 1) && readAsDrawn(k + 1) && (k < 2 || single(k - 2)) && single(k + 2)
                && reading.characters[line.read[k - 1].front()].text == reading.characters[line.read[k + 1].front()].text;
            const bool spaced = 2 * ocrBlankAround(line.ink, k) >= line.ink.height;
            const bool apart = latin && line.read[k].empty() && (spaced || between);
            const bool unsure = line.read[k].size() == 1 && !reading.characters[line.read[k].front()].soft
                && reading.characters[line.read[k].front()].score < kOcrUnsureGlyph
                && reading.characters[line.read[k].front()].text.size() == 1;
            if (!apart && !unsure)
                continue;
            const QString glyph = glyphOf(ocrGlyphInk(line.ink, run));
            if (glyph.isEmpty())
                continue;
            // Between two glyphs only the letter both are read as is lent ("www"): another letter
            // there is a neighbour's ink ("Build" read "Builld").
            if (apart && !spaced && glyph != reading.characters[line.read[k - 1].front()].text)
                continue;
            if (apart) {
                // The step over the run's middle.
                const double inputX = (double(run.left + run.right) / 2.0 + 0.5) * double(reading.lineInputWidth)
                    / double(reading.line.cols);
                const int step = std::clamp(int(inputX * double(reading.steps) / double(reading.inputWidth)), 0,
                                            reading.steps - 1);
                added.push_back({glyph, step, step, kOcrSureGlyph});
                continue;
            }
            // An ASCII reading stays (its marks are settled from their own ink), but for a letter
            // whose runner-up is the glyph's digit and that is no word's (a column's "O" for "0",
            // "/O"): fonts draw l, 1 and i, or 0 and O, a few pixels apart, and a word's letters
            // the model reads from their neighbours too.
            const size_t at = line.read[k].front();
            OcrCtcCharacter& c = reading.characters[at];
            const QChar read = c.text.at(0);
            auto letter = [&reading](size_t i) {
                return i < reading.characters.size() && reading.characters[i].text.size() == 1
                    && reading.characters[i].text.at(0).isLetter();
            };
            const bool inWord =
                2 * ocrBlankAround(line.ink, k) < line.ink.height && ((at > 0 && letter(at - 1)) || letter(at + 1));
            const bool otherScript = read.unicode() >= 0x80;
            const bool columnDigit = read.isLetter() && c.alternative == glyph && glyph.at(0).isDigit() && !inWord;
            if (c.text == glyph || !(otherScript || columnDigit))
                continue;
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = glyph;
            c.score = kOcrSureGlyph;
        }
        std::vector<OcrCtcCharacter>& characters = reading.characters;
        for (const OcrCtcCharacter& glyph : added) {
            const auto at = std::find_if(characters.begin(), characters.end(), [&glyph](const OcrCtcCharacter& c) {
                return c.firstStep > glyph.firstStep;
            });
            characters.insert(at, glyph);
        }
    }
}
