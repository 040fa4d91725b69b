#include "OcrGlyphLending.h"

#include "OcrInkProfile.h"
#include "OcrLetterCaseInk.h"
#include "OcrLineInk.h"
#include "OcrZeroInk.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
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

// A key for a glyph's ink (continuous), alike for each glyph drawn the same.
QByteArray glyphKey(const cv::Mat& glyph)
{
    return QByteArray(reinterpret_cast<const char*>(glyph.data), int(glyph.total())) + QByteArray::number(glyph.cols);
}

// The capital a font draws near each digit.
QChar capitalLike(QChar digit)
{
    switch (digit.unicode()) {
    case u'0':
        return QLatin1Char('O');
    case u'1':
        return QLatin1Char('I');
    case u'5':
        return QLatin1Char('S');
    case u'8':
        return QLatin1Char('B');
    default:
        return QChar();
    }
}

// The digit a font draws near each of these letters: l or I a 1, S a 5, B an 8 (an O's zero is
// told by its shape).
QChar digitLike(QChar letter)
{
    if (letter == u'l')
        return QLatin1Char('1');
    for (const char16_t digit : {u'1', u'5', u'8'}) {
        if (capitalLike(digit) == letter)
            return digit;
    }
    return QChar();
}

// The name around character i: the letters and digits read one a character either side of it,
// up to a space or a mark ("ISO8859" of "10x20-ISO8859-1.pcf.gz"), as [first, last).
std::pair<size_t, size_t> namePart(const std::vector<OcrCtcCharacter>& characters, size_t i)
{
    auto alnum = [&characters](size_t k) {
        return characters[k].text.size() == 1 && characters[k].text.at(0).isLetterOrNumber();
    };
    size_t first = i;
    while (first > 0 && alnum(first - 1))
        --first;
    size_t last = i + 1;
    while (last < characters.size() && alnum(last))
        ++last;
    return {first, last};
}

struct Line {
    OcrLineInk ink;
    // Per run, the characters read over it.
    std::vector<std::vector<size_t>> read;
};

// The first and last run of each word: runs less than a cell apart.
std::vector<std::pair<size_t, size_t>> wordsOf(const std::vector<OcrInkRun>& runs, int pitch)
{
    std::vector<std::pair<size_t, size_t>> words;
    for (size_t a = 0, b = 0; pitch > 0 && a < runs.size(); a = b + 1) {
        b = a;
        while (b + 1 < runs.size() && runs[b + 1].left - runs[b].right - 1 < pitch)
            ++b;
        words.push_back({a, b});
    }
    return words;
}

// The characters over each run, a word's set one to a run where the steps of the reading placed
// one a cell off: a word whose runs are a glyph each, one read as two characters and another as
// none, as many runs as the word has characters, holds them in order ("~0u," over [~][0u][][,]).
std::vector<std::vector<size_t>> readInOrder(const Line& line, int pitch,
                                             const std::vector<OcrCtcCharacter>& characters)
{
    std::vector<std::vector<size_t>> read = line.read;
    const std::vector<OcrInkRun>& runs = line.ink.runs;
    for (const auto& [a, b] : wordsOf(runs, pitch)) {
        std::vector<size_t> word;
        bool uneven = false;
        bool glyphs = true;
        for (size_t k = a; k <= b; ++k) {
            word.insert(word.end(), read[k].begin(), read[k].end());
            uneven = uneven || read[k].size() != 1;
            glyphs = glyphs && runs[k].right - runs[k].left + 1 <= pitch + 1;
        }
        if (!uneven || !glyphs || word.size() != b - a + 1 || !std::is_sorted(word.begin(), word.end())
            || word.back() - word.front() + 1 != word.size())
            continue;
        if (std::any_of(word.begin(), word.end(), [&characters](size_t i) { return characters[i].soft; }))
            continue;
        for (size_t k = a; k <= b; ++k)
            read[k] = {word[k - a]};
    }
    return read;
}

// The characters read one to a glyph, each with its glyph's run; a run read as two characters,
// two touching glyphs (ocrTouchingGlyph), gives each its own.
std::vector<std::pair<size_t, OcrInkRun>> glyphsRead(const Line& line, const std::vector<OcrCtcCharacter>& characters)
{
    const int pitch = ocrLinePitch(line.ink);
    const std::vector<std::vector<size_t>> read = readInOrder(line, pitch, characters);
    std::vector<std::pair<size_t, OcrInkRun>> glyphs;
    for (size_t k = 0; k < read.size(); ++k) {
        const OcrInkRun& run = line.ink.runs[k];
        if (read[k].size() == 1)
            glyphs.push_back({read[k].front(), run});
        for (size_t cell = 0; read[k].size() == 2 && cell < 2; ++cell) {
            if (const std::optional<OcrInkRun> glyph = ocrTouchingGlyph(line.ink, run, pitch, int(cell)))
                glyphs.push_back({read[k][cell], *glyph});
        }
    }
    return glyphs;
}

// The runs of a bitmap line's words that the model read a letter short: a word whose runs are a
// glyph each, one more than the letters and digits read over it, with one place only for the
// glyph left out where every other run is drawn as the character read in order over it ("jugs"
// read "jus" in 6x13). Its glyph (glyphOf) must be a letter: a digit put in changes a number.
std::set<size_t> letterLeftOutOfWords(const Line& line, const std::vector<OcrCtcCharacter>& characters,
                                      const std::function<QString(const cv::Mat&)>& glyphOf)
{
    std::set<size_t> lent;
    const std::vector<OcrInkRun>& runs = line.ink.runs;
    const int pitch = ocrLinePitch(line.ink);
    // The run each character was read over; a character over no run stands in a gap.
    std::vector<size_t> runOf(characters.size(), SIZE_MAX);
    for (size_t k = 0; k < line.read.size(); ++k) {
        for (const size_t i : line.read[k])
            runOf[i] = k;
    }
    auto spaceOrOver = [&](size_t i, bool before, size_t run) {
        return i >= characters.size() || characters[i].text.trimmed().isEmpty()
            || (runOf[i] != SIZE_MAX && (before ? runOf[i] < run : runOf[i] > run));
    };
    for (const auto& [a, b] : wordsOf(runs, pitch)) {
        std::vector<size_t> word;
        bool glyphs = true;
        for (size_t k = a; k <= b; ++k) {
            word.insert(word.end(), line.read[k].begin(), line.read[k].end());
            glyphs = glyphs && runs[k].right - runs[k].left + 1 <= pitch + 1;
        }
        // The characters next to the word's are a space or another word's: one the reading put in
        // the gap beside it is its glyph read a cell off ("dozen l iquor").
        if (!glyphs || word.empty() || word.size() + 1 != b - a + 1 || !std::is_sorted(word.begin(), word.end())
            || word.back() - word.front() + 1 != word.size()
            || !std::all_of(word.begin(), word.end(), [&](size_t i) { return isGlyphLetter(characters[i]); })
            || (word.front() > 0 && !spaceOrOver(word.front() - 1, true, a)) || !spaceOrOver(word.back() + 1, false, b))
            continue;
        std::vector<QString> drawn;
        for (size_t k = a; k <= b; ++k)
            drawn.push_back(glyphOf(ocrGlyphInk(line.ink, runs[k])));
        int gap = -1;
        for (size_t p = a; p <= b; ++p) {
            bool asRead = true;
            for (size_t k = a, i = 0; asRead && k <= b; ++k) {
                if (k != p)
                    asRead = drawn[k - a] == characters[word[i++]].text;
            }
            if (asRead)
                gap = gap < 0 ? int(p) : INT_MAX;
        }
        if (gap >= 0 && gap != INT_MAX && drawn[size_t(gap) - a].size() == 1 && drawn[size_t(gap) - a].at(0).isLetter())
            lent.insert(size_t(gap));
    }
    return lent;
}

// The characters of a bitmap line's words that the model read twice over one glyph: a word whose
// runs are a glyph each, one fewer than the letters read over it in order, one run read as two
// letters and drawn as one of them, every other run drawn as read ("Row" read "Rouw" in 6x13,
// "liquor" read "lliquor").
std::set<size_t> letterReadTwiceInWords(const Line& line, const std::vector<OcrCtcCharacter>& characters,
                                        const std::function<QString(const cv::Mat&)>& glyphOf)
{
    std::set<size_t> extra;
    const std::vector<OcrInkRun>& runs = line.ink.runs;
    for (const auto& [a, b] : wordsOf(runs, ocrLinePitch(line.ink))) {
        std::vector<size_t> word;
        bool glyphs = true;
        size_t twice = SIZE_MAX;
        for (size_t k = a; k <= b; ++k) {
            word.insert(word.end(), line.read[k].begin(), line.read[k].end());
            glyphs = glyphs && runs[k].right - runs[k].left + 1 <= ocrLinePitch(line.ink) + 1;
            if (line.read[k].size() == 2)
                twice = twice == SIZE_MAX ? k : SIZE_MAX - 1;
            else if (line.read[k].size() != 1)
                glyphs = false;
        }
        if (!glyphs || twice >= SIZE_MAX - 1 || word.size() != b - a + 2 || !std::is_sorted(word.begin(), word.end())
            || word.back() - word.front() + 1 != word.size()
            || !std::all_of(word.begin(), word.end(), [&](size_t i) {
                   return isGlyphLetter(characters[i]) && characters[i].text.at(0).isLetter();
               }))
            continue;
        bool asRead = true;
        for (size_t k = a; asRead && k <= b; ++k) {
            if (k != twice)
                asRead = glyphOf(ocrGlyphInk(line.ink, runs[k])) == characters[line.read[k].front()].text;
        }
        const QString drawn = glyphOf(ocrGlyphInk(line.ink, runs[twice]));
        const size_t first = line.read[twice][0];
        const size_t second = line.read[twice][1];
        if (!asRead)
            continue;
        if (drawn == characters[first].text)
            extra.insert(second);
        else if (drawn == characters[second].text)
            extra.insert(first);
    }
    return extra;
}

// The letters of a line's names that are numbers read as letters ("ll" for "11"): a name of
// letters and digits whose every letter, read less than surely, has a digit for runner-up and is
// drawn like the glyphs read surely as that digit (glyphOf). A word holds a letter drawn unlike
// every digit ("Il" stays where the face draws its I and l unlike its 1).
std::set<size_t> numbersReadAsLetters(const Line& line, const std::vector<OcrCtcCharacter>& characters,
                                      const std::function<QString(const cv::Mat&)>& glyphOf)
{
    std::map<size_t, OcrInkRun> runOf;
    for (const auto& [at, run] : glyphsRead(line, characters))
        runOf[at] = run;
    std::set<size_t> letters;
    for (size_t i = 0; i < characters.size();) {
        if (characters[i].text.size() != 1 || !characters[i].text.at(0).isLetterOrNumber()) {
            ++i;
            continue;
        }
        const auto [first, last] = namePart(characters, i);
        std::set<size_t> name;
        bool number = true;
        for (size_t k = first; number && k < last; ++k) {
            const OcrCtcCharacter& c = characters[k];
            if (c.text.at(0).isDigit())
                continue;
            const auto run = runOf.find(k);
            number = !c.soft && c.text.at(0).isLetter() && c.score < kOcrSureGlyph && c.alternative.size() == 1
                && c.alternative.at(0).isDigit() && run != runOf.end()
                && glyphOf(ocrGlyphInk(line.ink, run->second)) == c.alternative;
            name.insert(k);
        }
        if (number)
            letters.insert(name.begin(), name.end());
        i = last;
    }
    return letters;
}

// Whether a glyph holds ink at its very middle (its middle column or two, its middle fifth of
// rows): the dot or slash a font draws inside its zero; an O's inside stays blank there however
// its strokes are smoothed.
bool inkedMiddle(const cv::Mat& glyph)
{
    const int left = (glyph.cols - 1) / 2;
    const int top = glyph.rows * 2 / 5;
    const cv::Rect middle(left, top, glyph.cols / 2 - left + 1, std::max(1, glyph.rows - 2 * top));
    return cv::countNonZero(glyph(middle & cv::Rect(0, 0, glyph.cols, glyph.rows))) > 0;
}

// A number's zero as the picture draws it: its ink's size, whether a dot or slash fills its
// middle, and whether its line is bitmap text.
struct NumberZero {
    cv::Size size;
    bool dotted = false;
    bool bitmap = false;
};

// Whether a glyph is the size of one of the numbers' zeros of its kind of text, within a pixel.
bool zeroSized(const std::vector<NumberZero>& zeros, const cv::Mat& glyph, bool bitmap)
{
    return std::any_of(zeros.begin(), zeros.end(), [&glyph, bitmap](const NumberZero& zero) {
        return zero.bitmap == bitmap && std::abs(zero.size.width - glyph.cols) <= 1
            && std::abs(zero.size.height - glyph.rows) <= 1;
    });
}

// Whether a name's glyph is a zero or an O, from how the picture draws its numbers' zeros: a
// font that dots or slashes its zero leaves its O hollow; a bitmap font without the dot draws the
// zero's top and bottom narrow (ocrZeroOrO). Null where the ink cannot tell. Windows of other
// faces draw their zeros otherwise: the zeros of text as smoothed as the glyph's, within a pixel
// of its size, speak for its face; all of them where none is.
QChar zeroOrOLike(const OcrLineInk& ink, const OcrInkRun& run, bool bitmap, const std::vector<NumberZero>& zeros)
{
    const cv::Mat glyph = ocrGlyphInk(ink, run);
    const bool sized = zeroSized(zeros, glyph, bitmap);
    int dotted = 0;
    int hollow = 0;
    for (const NumberZero& zero : zeros) {
        if (!sized || zeroSized({zero}, glyph, bitmap))
            ++(zero.dotted ? dotted : hollow);
    }
    if (3 * dotted >= 2 * (dotted + hollow) && dotted > 0)
        return inkedMiddle(glyph) ? QLatin1Char('0') : QLatin1Char('O');
    if (bitmap && 3 * hollow >= 2 * (dotted + hollow) && hollow > 0)
        return ocrZeroOrO(ink, run);
    return QChar();
}

// The nearest of glyphs to ink: how many pixels they differ in; INT_MAX without one of its size.
int nearestGlyph(const std::vector<cv::Mat>& glyphs, const cv::Mat& ink)
{
    int nearest = INT_MAX;
    for (const cv::Mat& glyph : glyphs)
        nearest = std::min(nearest, glyphDistance(glyph, ink));
    return nearest;
}

// A name found to hold a digit ("Cc0") is one of capitals and digits, whose small letters as tall
// as its capitals are capitals; the rest of the line keeps its reading. names as [first, last).
void settleCaseOfNames(OcrLineReading& reading, const std::vector<std::pair<size_t, size_t>>& names)
{
    if (names.empty())
        return;
    std::vector<OcrCtcCharacter>& characters = reading.characters;
    const std::vector<OcrCtcCharacter> before = characters;
    ocrSettleLetterCaseFromInk(characters, reading.line, reading.steps, reading.inputWidth, reading.lineInputWidth);
    for (size_t i = 0; i < characters.size() && characters.size() == before.size(); ++i) {
        if (std::none_of(names.begin(), names.end(),
                         [i](const auto& name) { return i >= name.first && i < name.second; }))
            characters[i] = before[i];
    }
}

// The glyphs read surely as an O beside a letter: how the picture draws its words' Os.
std::vector<cv::Mat> sureOs(const std::vector<OcrLineReading>& readings, const std::vector<Line>& lines,
                            bool bitmapOnly)
{
    std::vector<cv::Mat> os;
    for (size_t r = 0; r < readings.size(); ++r) {
        const std::vector<OcrCtcCharacter>& characters = readings[r].characters;
        for (size_t k = 0; k < lines[r].read.size() && (!bitmapOnly || ocrIsBitmapText(readings[r].line)); ++k) {
            if (lines[r].read[k].size() != 1)
                continue;
            const size_t at = lines[r].read[k].front();
            const OcrCtcCharacter& c = characters[at];
            if (c.soft || c.text != u'O' || c.score < kOcrSureGlyph)
                continue;
            auto letter = [&characters](size_t i) {
                return i < characters.size() && characters[i].text.size() == 1 && characters[i].text.at(0).isLetter();
            };
            if ((at > 0 && letter(at - 1)) || letter(at + 1))
                os.push_back(ocrGlyphInk(lines[r].ink, lines[r].ink.runs[k]).clone());
        }
    }
    return os;
}

// The model hesitates between O, o and 0 in a name of letters and digits ("LPTO", "~ou",
// "nodeo") however the face draws them; the picture shows both where it reads them surely: the
// zeros of its numbers (zeros) and the Os of its words, read surely beside a letter. A bitmap
// glyph read as either in such a name is the one whose very pixels it has, and not the other's.
// Smoothed text falls on the pixels too differently each time to tell them so: a smoothed O lies
// as near the numbers' zeros as the few Os read surely. An O drawn like the numbers' zeros tells
// nothing (a face drawing them alike, or an O that is a zero). A zero is a letter only after a
// capital, in no hex literal: a number keeps its digits.
void settleZerosAndOsFromPicture(std::vector<OcrLineReading>& readings, const std::vector<Line>& lines,
                                 const std::vector<cv::Mat>& zeros)
{
    if (zeros.empty())
        return;
    std::vector<cv::Mat> os;
    for (cv::Mat& o : sureOs(readings, lines, true)) {
        if (nearestGlyph(zeros, o) > std::max(2, cv::countNonZero(o) / 8))
            os.push_back(o);
    }
    if (os.empty())
        return;
    for (size_t r = 0; r < readings.size(); ++r) {
        std::vector<OcrCtcCharacter>& characters = readings[r].characters;
        if (!ocrIsBitmapText(readings[r].line))
            continue;
        // The names a glyph was settled in.
        std::vector<std::pair<size_t, size_t>> settled;
        for (const auto& [at, run] : glyphsRead(lines[r], readings[r].characters)) {
            OcrCtcCharacter& c = characters[at];
            if (c.soft || c.text.size() != 1 || !QStringLiteral("0oO").contains(c.text.at(0)))
                continue;
            const cv::Mat ink = ocrGlyphInk(lines[r].ink, run);
            const int toZero = nearestGlyph(zeros, ink);
            const int toO = nearestGlyph(os, ink);
            if (toZero == INT_MAX || toO == INT_MAX)
                continue;
            // Which of the two the glyph is drawn as, to the pixel; null where neither.
            if ((toZero == 0) == (toO == 0))
                continue;
            const QChar drawn = toZero == 0 ? QLatin1Char('0') : QLatin1Char('O');
            if (drawn == c.text.at(0))
                continue;
            if (drawn == u'O') {
                const auto [first, last] = namePart(characters, at);
                const bool afterCapital = at > first && characters[at - 1].text.at(0).isUpper();
                const bool hex = last - first > 2 && characters[first + 1].text.toLower() == u'x';
                if (c.text != u'0' || !afterCapital || hex)
                    continue;
            }
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = drawn;
            settled.push_back(namePart(characters, at));
        }
        settleCaseOfNames(readings[r], settled);
    }
}

// A terminal draws each digit the same wherever it stands. In a name of capitals and digits (a
// code page's "ISO8859", "KOI8"), a zero after a capital drawn unlike the numbers' zeros is the
// O, and an O (or an o as tall) after a capital, in a word with digits or ending the name
// ("CCO-1.0", "LPTO", "CCo"), drawn like them is the zero. So is an O or o as tall as the digits
// that begins a name of small letters after a mark ("~Ou") or stands in a hex literal ("0xoF"),
// or one there drawn like the literal's leading zero ("0xOF").
// A 1, 5 or 8 beside a capital there, not ending the name ("COM1"), whose runner-up is the
// capital drawn near it and whose ink is clearly unlike every glyph read surely as that digit
// among digits (a size, a date) is the capital. "node0", "0x0F" and "~0u" keep their zeros: no
// capital stands before them.
// Inside a name of small letters (a device's "nvme0n1p1", "sda1"), a tall O drawn like the
// numbers' zeros is the zero, and an l or I drawn like their ones, no capital beside it, is the one; after a digit, an S
// or B drawn like their 5s or 8s is that digit ("50SM" for "505M").
void settleNamesFromNumbers(std::vector<OcrLineReading>& readings, const std::vector<Line>& lines)
{
    std::map<char16_t, std::map<QByteArray, cv::Mat>> numberDigits;
    std::vector<NumberZero> zeros;
    for (size_t r = 0; r < readings.size(); ++r) {
        const std::vector<OcrCtcCharacter>& characters = readings[r].characters;
        const bool bitmap = ocrIsBitmapText(readings[r].line);
        for (size_t k = 0; k < lines[r].read.size(); ++k) {
            if (lines[r].read[k].size() != 1)
                continue;
            const size_t at = lines[r].read[k].front();
            const OcrCtcCharacter& c = characters[at];
            if (!isGlyphLetter(c) || capitalLike(c.text.at(0)).isNull() || c.score < kOcrUnsureGlyph)
                continue;
            const auto [first, last] = namePart(characters, at);
            if (std::any_of(characters.begin() + long(first), characters.begin() + long(last),
                            [](const OcrCtcCharacter& d) { return !d.text.at(0).isDigit(); }))
                continue;
            const cv::Mat glyph = ocrGlyphInk(lines[r].ink, lines[r].ink.runs[k]).clone();
            numberDigits[c.text.at(0).unicode()][glyphKey(glyph)] = glyph;
            if (c.text == u'0')
                zeros.push_back({glyph.size(), inkedMiddle(glyph), bitmap});
        }
    }
    // How many pixels a glyph's ink differs in from the nearest of the numbers' glyphs of digit;
    // INT_MAX without such a number.
    auto nearestNumber = [&numberDigits](QChar digit, const cv::Mat& ink) {
        int nearest = INT_MAX;
        const auto known = numberDigits.find(digit.unicode());
        if (known != numberDigits.end()) {
            for (const auto& [key, glyph] : known->second)
                nearest = std::min(nearest, glyphDistance(glyph, ink));
        }
        return nearest;
    };
    const auto alike = [](int nearest, int inked) { return nearest <= std::max(2, inked / 8); };
    // The glyphs read as a letter drawn near a digit (digitLike) that the face draws unlike the
    // numbers' digit: how it draws the letter where it is no digit.
    std::map<char16_t, std::vector<cv::Mat>> digitLikeLetters;
    for (size_t r = 0; r < readings.size(); ++r) {
        for (const auto& [at, run] : glyphsRead(lines[r], readings[r].characters)) {
            const OcrCtcCharacter& c = readings[r].characters[at];
            if (!isGlyphLetter(c) || digitLike(c.text.at(0)).isNull() || c.score < kOcrUnsureGlyph)
                continue;
            const cv::Mat ink = ocrGlyphInk(lines[r].ink, run);
            const int nearest = nearestNumber(digitLike(c.text.at(0)), ink);
            if (nearest != INT_MAX && !alike(nearest, cv::countNonZero(ink)))
                digitLikeLetters[c.text.at(0).unicode()].push_back(ink.clone());
        }
    }
    const std::vector<cv::Mat> wordOs = sureOs(readings, lines, false);
    for (size_t r = 0; r < readings.size(); ++r) {
        std::vector<OcrCtcCharacter>& characters = readings[r].characters;
        const bool bitmap = ocrIsBitmapText(readings[r].line);
        const std::vector<std::pair<size_t, OcrInkRun>> glyphs = glyphsRead(lines[r], readings[r].characters);
        // The letters drawn near a digit first: a name's digits found ("nvmeonlp1") tell an O
        // among them.
        std::vector<std::pair<size_t, OcrInkRun>> ordered;
        for (const bool near : {true, false}) {
            std::copy_if(glyphs.begin(), glyphs.end(), std::back_inserter(ordered), [&](const auto& glyph) {
                const QString& text = characters[glyph.first].text;
                return (text.size() == 1 && !digitLike(text.at(0)).isNull()) == near;
            });
        }
        // The names whose zero was read as a small o among capitals read small.
        std::vector<std::pair<size_t, size_t>> recased;
        for (const auto& glyph : ordered) {
            const size_t at = glyph.first;
            const OcrInkRun& run = glyph.second;
            OcrCtcCharacter& c = characters[at];
            if (!isGlyphLetter(c))
                continue;
            const QChar read = c.text.at(0);
            const auto [first, last] = namePart(characters, at);
            auto count = [&](size_t from, size_t to, auto&& test) {
                return std::count_if(characters.begin() + long(from), characters.begin() + long(to),
                                     [&test](const OcrCtcCharacter& d) {
                                         return std::any_of(d.text.begin(), d.text.end(), test);
                                     });
            };
            const long capitals = count(first, last, [](QChar ch) { return ch.isUpper(); });
            const long small = count(first, last, [](QChar ch) { return ch.isLower(); });
            const bool afterCapital = at > first && characters[at - 1].text.at(0).isUpper();
            // Whether the glyph's ink and the nearest of the numbers' glyphs of digit pass test
            // (of how many pixels they differ in and how many the glyph inks); false without such
            // a number.
            auto likeNumbers = [&](QChar digit, auto&& test) {
                if (!numberDigits.count(digit.unicode()))
                    return false;
                const cv::Mat ink = ocrGlyphInk(lines[r].ink, run);
                return test(nearestNumber(digit, ink), cv::countNonZero(ink));
            };
            // A hex literal: "0x", which the model reads "ox" or "Ox" too, or its zero alone as a
            // letter outside ASCII ("θx").
            const QString& lead = characters[first].text;
            const bool hex = last - first > 2
                && (QStringLiteral("0oO").contains(lead) || (lead.size() == 1 && lead.at(0).unicode() >= 0x80))
                && characters[first + 1].text.toLower() == u'x'
                && std::all_of(characters.begin() + long(first) + 2, characters.begin() + long(last),
                               [](const OcrCtcCharacter& d) {
                                   return QStringLiteral("0123456789abcdefABCDEFoO").contains(d.text);
                               });
            if (read == u'O' || read == u'o') {
                // The word up to the spaces either side.
                size_t from = at;
                while (from > 0 && !characters[from - 1].text.trimmed().isEmpty())
                    --from;
                size_t to = at + 1;
                while (to < characters.size() && !characters[to].text.trimmed().isEmpty())
                    ++to;
                const bool digits = count(from, to, [](QChar ch) { return ch.isDigit(); }) > 0;
                // After a mark, as "~" stands before "0u"; a sentence's "Of" stays.
                const bool beginsSmall = at == first && first > 0 && characters[first - 1].text.trimmed().size() == 1
                    && capitals == (read == u'O' ? 1 : 0) && small > (read == u'o' ? 1 : 0);
                // As tall as the digits, or, where a smoothed face's ascenders reach above them,
                // the size of the numbers' zeros, on the baseline and near their ink.
                const cv::Mat ink = ocrGlyphInk(lines[r].ink, run);
                const bool digitHigh = run.top <= ocrTallTop(lines[r].ink) + 1;
                const bool tall = digitHigh
                    || (zeroSized(zeros, ink, bitmap) && std::abs(run.bottom - lines[r].ink.baseline) <= 1
                        && likeNumbers(u'0', alike));
                const bool capitalName = (read == u'O' || tall) && afterCapital && (digits || at + 1 == last);
                // Inside a name of small letters with digits ("nvme0n1p1"), where no O is a
                // capital's ("mod" stays, however its o touches the d).
                const bool amongSmall = digits && at > first && at + 1 < last && !afterCapital
                    && capitals == (read == u'O' ? 1 : 0) && small > (read == u'o' ? 2 : 1);
                // Ending a name of small letters ("node0"): its shape tells below, as a word's
                // small o ("foo") is no zero's size.
                const bool endsSmall = at > first && at + 1 == last && characters[at - 1].text.at(0).isLower()
                    && capitals == (read == u'O' ? 1 : 0);
                // A bitmap o as tall as the digits that is the numbers' zero to the pixel, in a
                // word with digits: the capitals before it were read small too ("cco-1.0").
                const bool zeroInWord = bitmap && read == u'o' && digitHigh && digits
                    && zeroOrOLike(lines[r].ink, run, bitmap, zeros) == u'0'
                    && likeNumbers(u'0', [](int nearest, int) { return nearest == 0; });
                const bool smallName = beginsSmall || amongSmall || endsSmall || (hex && at != first + 1);
                if (!(capitalName || zeroInWord || (smallName && tall)))
                    continue;
                // Among small letters the glyph is a zero's size: an o whose run takes in the
                // letters it touches ("fpos64_t") is no digit.
                if ((amongSmall || endsSmall) && !capitalName && !beginsSmall && !hex && !zeroSized(zeros, ink, bitmap))
                    continue;
                // A zero that reaches below the baseline (Sony's 8x16) has no shape of its own to
                // tell: its likeness to the numbers' zeros alone settles it.
                // A hex literal holds no O: one drawn like the zero its "0x" begins with is that
                // digit, however the face draws its numbers' zeros.
                const auto leadRun = std::find_if(glyphs.begin(), glyphs.end(),
                                                  [first = first](const auto& g) { return g.first == first; });
                const bool likeLead = hex && at > first + 1 && leadRun != glyphs.end()
                    && alike(glyphDistance(ocrGlyphInk(lines[r].ink, leadRun->second), ink), cv::countNonZero(ink));
                const QChar shape = zeroOrOLike(lines[r].ink, run, bitmap, zeros);
                // A smoothed face that draws its zeros hollow: among small letters, a glyph as
                // near the numbers' zeros as they lie to each other, each drawn a fraction of a
                // pixel apart, and clearly farther from every O read surely, is a zero.
                const int inked = cv::countNonZero(ink);
                const int spread = std::max(2, inked / 16);
                const int toZero = nearestNumber(u'0', ink);
                const bool amongZeros = !bitmap && shape.isNull() && smallName && tall && toZero <= spread
                    && nearestGlyph(wordOs, ink) > toZero + spread;
                if (!likeLead && !amongZeros && (shape == u'O' || (shape.isNull() && !bitmap)))
                    continue;
                // A bitmap O's straight sides are a pixel or two from the zero's curve: its ink is
                // the numbers' zero's too, or it stays.
                if (!likeLead && bitmap && !likeNumbers(u'0', alike))
                    continue;
                c.alternative = c.text;
                c.alternativeScore = c.score;
                c.text = QStringLiteral("0");
                if (zeroInWord)
                    recased.push_back({first, last});
                continue;
            }
            const QChar digit = digitLike(read);
            if (!digit.isNull()) {
                // A device's or partition's number among small letters ("sda1", "nvme0n1p1"), or
                // a digit after a number's digit ("50SM" for "505M"): a glyph read as a letter,
                // drawn like the numbers' digit and clearly unlike every glyph read as that
                // letter elsewhere, is the digit.
                // Not beside a capital: a class name's "QIODevice" read "QIoDevice" keeps its I.
                const bool besideCapital = afterCapital || (at + 1 < last && characters[at + 1].text.at(0).isUpper());
                const bool amongSmall =
                    digit == u'1' && at > first && small > (read.isLower() ? 1 : 0) && !besideCapital;
                const bool afterDigit = digit != u'1' && at > first && characters[at - 1].text.at(0).isDigit();
                if (!amongSmall && !afterDigit)
                    continue;
                const cv::Mat ink = ocrGlyphInk(lines[r].ink, run);
                const int inked = cv::countNonZero(ink);
                const int nearest = nearestNumber(digit, ink);
                if (!alike(nearest, inked))
                    continue;
                // A bitmap face draws no two characters alike to the pixel: a glyph that is the
                // numbers' digit is the digit. A smoothed face's l and 1 or S and 5 differ by a
                // few pixels at most: its letter's own glyphs tell.
                int nearestLetter = INT_MAX;
                for (const cv::Mat& letter : digitLikeLetters[read.unicode()])
                    nearestLetter = std::min(nearestLetter, glyphDistance(letter, ink));
                const bool drawnAsDigit = bitmap && nearest == 0;
                if ((nearestLetter == INT_MAX && !drawnAsDigit)
                    || (nearestLetter != INT_MAX && nearestLetter < nearest + std::max(2, inked / 8)))
                    continue;
                c.alternative = c.text;
                c.alternativeScore = c.score;
                c.text = digit;
                continue;
            }
            const QChar capital = capitalLike(read);
            if (capital.isNull() || !read.isDigit() || capitals == 0 || small > 0)
                continue;
            // A hex literal's digits ("0X0F") are no letters.
            if (hex)
                continue;
            // A cell's glyph of another size than every such digit's is another glyph.
            const auto unlike = [](int nearest, int inked) { return nearest > inked / 4 + std::max(2, inked / 8); };
            if (read == u'0') {
                // An O whose corners a face rounds like its zero's (Sony's 8x16, whose zero is
                // narrower and reaches below the baseline) is told from the numbers' zeros.
                if (!afterCapital
                    || (zeroOrOLike(lines[r].ink, run, bitmap, zeros) != u'O'
                        && !(bitmap && likeNumbers(read, unlike))))
                    continue;
            } else {
                // Not ending the name: a port's or page's number ends it ("COM1", "CP1").
                const bool besideCapital = at + 1 < last
                    && (afterCapital || characters[at + 1].text.at(0).isUpper());
                if (!besideCapital || c.alternative.size() != 1 || c.alternative.at(0).toUpper() != capital)
                    continue;
                if (!likeNumbers(read, unlike))
                    continue;
            }
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = capital;
        }
        settleCaseOfNames(readings[r], recased);
    }
    std::vector<cv::Mat> numberZeros;
    for (const auto& [key, glyph] : numberDigits[u'0'])
        numberZeros.push_back(glyph);
    settleZerosAndOsFromPicture(readings, lines, numberZeros);
}

} // namespace

void ocrSettleGlyphsFromInk(std::vector<OcrLineReading>& readings)
{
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
                auto& [ink, texts] = sure[glyphKey(glyph)];
                ink = glyph;
                texts.insert(c.text);
            }
        }
    }
    settleNamesFromNumbers(readings, lines);
    if (sure.empty())
        return;
    // The letter of the glyph drawn like this one, resampled a fraction of a pixel apart: at most
    // a quarter as many pixels differ as it inks, and every other letter's glyphs differ clearly
    // more. Empty where none is, or several. Where the model's own choice among glyphs drawn alike
    // (chosen) is the nearest, it need only be nearer than every other.
    auto glyphOf = [&sure](const cv::Mat& ink, const QString& chosen = QString()) {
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
        const int margin = best == chosen ? 1 : std::max(2, inked / 8);
        for (const auto& [text, distance] : nearest) {
            if (text != best && distance < bestDistance + margin)
                return QString();
        }
        return best;
    };
    for (size_t r = 0; r < readings.size(); ++r) {
        OcrLineReading& reading = readings[r];
        const Line& line = lines[r];
        std::vector<OcrCtcCharacter> added;
        // Chinese characters are drawn in parts parted by blank columns: no run of theirs is left
        // out. Code's brackets the model reads full-width ("（len == 0") are Latin text's.
        const bool latin = ocrIsLatinReading(reading.characters);
        auto stepOver = [&reading](const OcrInkRun& run) {
            const double inputX = (double(run.left + run.right) / 2.0 + 0.5) * double(reading.lineInputWidth)
                / double(reading.line.cols);
            return std::clamp(int(inputX * double(reading.steps) / double(reading.inputWidth)), 0, reading.steps - 1);
        };
        const std::set<size_t> lent = latin && ocrIsBitmapText(reading.line) ? letterLeftOutOfWords(
                                             line, reading.characters, [&glyphOf](const cv::Mat& ink) { return glyphOf(ink); })
                                                                            : std::set<size_t>();
        const std::set<size_t> numberLetters = latin ? numbersReadAsLetters(
                                                   line, reading.characters, [&glyphOf](const cv::Mat& ink) { return glyphOf(ink); })
                                                     : std::set<size_t>();
        for (const size_t k : lent) {
            const int step = stepOver(line.ink.runs[k]);
            added.push_back({glyphOf(ocrGlyphInk(line.ink, line.ink.runs[k])), step, step, kOcrSureGlyph});
        }
        for (size_t k = 0; k < line.read.size(); ++k) {
            if (lent.count(k))
                continue;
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
            // A glyph alone between words: the model's choice over it where the blank won.
            QString chosen;
            for (const OcrCtcCharacter& c : reading.outvoted) {
                const int x = ocrCharacterColumn(c, reading.line.cols, reading.steps, reading.inputWidth,
                                                 reading.lineInputWidth);
                if (apart && spaced && x >= run.left && x <= run.right)
                    chosen = c.text;
            }
            const QString glyph = glyphOf(ocrGlyphInk(line.ink, run), chosen);
            if (glyph.isEmpty())
                continue;
            // Between two glyphs only the letter both are read as is lent ("www"): another letter
            // there is a neighbour's ink ("Build" read "Builld").
            if (apart && !spaced && glyph != reading.characters[line.read[k - 1].front()].text)
                continue;
            if (apart) {
                const int step = stepOver(run);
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
        for (const size_t i : numberLetters) {
            OcrCtcCharacter& c = reading.characters[i];
            // A lone one lent above is the digit already.
            if (!c.text.at(0).isLetter())
                continue;
            const QString digit = c.alternative;
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = digit;
            c.score = kOcrSureGlyph;
        }
        std::vector<OcrCtcCharacter>& characters = reading.characters;
        if (latin && ocrIsBitmapText(reading.line)) {
            const std::set<size_t> extra = letterReadTwiceInWords(
                line, characters, [&glyphOf](const cv::Mat& ink) { return glyphOf(ink); });
            for (auto i = extra.rbegin(); i != extra.rend(); ++i)
                characters.erase(characters.begin() + std::ptrdiff_t(*i));
        }
        for (const OcrCtcCharacter& glyph : added) {
            const auto at = std::find_if(characters.begin(), characters.end(), [&glyph](const OcrCtcCharacter& c) {
                return c.firstStep > glyph.firstStep;
            });
            characters.insert(at, glyph);
        }
    }
}
