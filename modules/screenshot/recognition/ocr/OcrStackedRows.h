#pragma once

#include "OcrTextDetection.h"

#include <QList>

#include <opencv2/core.hpp>

// The rows a region over stacked lines is cut into (ocrSplitStackedLines) take the region's
// whole width and reach halfway into their neighbours, and the detector often marks one line in
// two such regions, above and below it. A row then reads its neighbours' edges where its own text
// has ended (a short line under a long one reads ". 1" after its text) and the line shared by two
// regions reads twice, side by side.
class OcrStackedRows
{
public:
    // Beyond its own ink a row keeps this much of its ink's height at either end.
    static constexpr double kOcrRowEndMargin = 1.0;
    // Its neighbours' ink is looked for this much of its height above and below it as well.
    static constexpr double kOcrRowEndReach = 0.25;
    // Two rows sharing this much of the shorter one's height, their middles no further apart than
    // kOcrSameRowOffset of it, are one line: a loose box over a line reaches as far into the next.
    static constexpr double kOcrSameRowShare = 0.6;
    static constexpr double kOcrSameRowOffset = 0.3;
    // A row lying this much within another is on its line wherever its middle (a box the detector
    // put over the lower half of a line).
    static constexpr double kOcrRowWithin = 0.9;
    // And they overlap along this much of the narrower one: pieces of a line side by side that
    // barely meet are the line's words, each read once.
    static constexpr double kOcrSameRowAlong = 0.5;

    // Rows cut from one region, each ending where the ink of its own line ends at an end that
    // reaches over its neighbours' ink (the bands touching its top or bottom edge). A row whose
    // ink all touches its edges comes back as it is.
    static QList<OcrTextRegion> endAtOwnInk(const cv::Mat& bgr, QList<OcrTextRegion> rows);
    // Level rows that share a line and overlap along it become one, as wide as both and as high as
    // the one that holds the line's ink whole (the tighter of two that both do), ending at its own
    // ink. Turned regions come back as they are, and so do terminal cells (cellRows) but that a
    // row on a cell's line overlapping it along the line is joined into the cell.
    static QList<OcrTextRegion> withoutRowsMarkedTwice(const cv::Mat& bgr, QList<OcrTextRegion> rows);
};
