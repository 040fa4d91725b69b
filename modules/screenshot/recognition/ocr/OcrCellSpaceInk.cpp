#include "OcrCellSpaceInk.h"

#include "OcrLineInk.h"

#include <algorithm>
#include <utility>

void ocrSettleCellSpacesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                int inputWidth, int lineInputWidth)
{
    if (characters.size() < 2 || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    // Chinese text stands in cells of its own, its full-width marks at a cell's side: the gaps
    // after "，" are the font's.
    const bool latin = std::all_of(characters.begin(), characters.end(), [](const OcrCtcCharacter& c) {
        return std::all_of(c.text.begin(), c.text.end(), [](QChar ch) { return ch.unicode() < 0x250; });
    });
    if (!latin)
        return;
    const OcrLineInk ink = ocrLineInk(line);
    if (ink.runs.empty())
        return;
    std::vector<int> starts;
    for (const OcrInkRun& run : ink.runs)
        starts.push_back(run.left);
    const double pitch = ocrCellPitch(starts, ink.height);
    if (pitch <= 0.0)
        return;
    // The index of the run under character i, or -1.
    auto runOf = [&](size_t i) {
        const OcrInkRun* run =
            ocrRunUnder(ink, ocrCharacterColumn(characters[i], line.cols, steps, inputWidth, lineInputWidth));
        return run ? int(run - ink.runs.data()) : -1;
    };
    std::vector<OcrCtcCharacter> spaced;
    spaced.reserve(characters.size() + 4);
    spaced.push_back(characters.front());
    int previous = runOf(0);
    for (size_t i = 1; i < characters.size(); ++i) {
        const bool inked = !characters[i].text.trimmed().isEmpty() && !characters[i - 1].text.trimmed().isEmpty();
        const int current = inked ? runOf(i) : -1;
        if (inked && previous >= 0 && current == previous + 1
            && ink.runs[size_t(current)].left - ink.runs[size_t(previous)].right - 1 >= kOcrCellSpace * pitch) {
            const int step = (characters[i - 1].lastStep + characters[i].firstStep) / 2;
            spaced.push_back({QStringLiteral(" "), step, step, characters[i].score});
        }
        spaced.push_back(characters[i]);
        previous = current;
    }
    characters = std::move(spaced);
}
