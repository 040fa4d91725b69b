#pragma once

#include "OcrTextDetection.h"

#include <QList>
#include <QRect>

#include <opencv2/core.hpp>

// Some terminal faces fill their whole cell (Sony's 8x16 and 12x24: descenders in the cell's last
// row, capitals in its first), so one row's ink touches the next row's and no blank row parts
// them. The detector then takes two rows into one region, or reaches a few rows into the
// neighbours, and the model reads their strokes as marks of its own (a comma as ";") or loses a
// row. The rows of a terminal stand on a grid: its pitch is where the ink of the rows around the
// region repeats, and its lines where the fewest strokes run on from one pixel row to the next.
// A level region of bitmap text whose rows touch across such a line is cut into the cells it
// covers (at least kOcrOwnCell of each), each read alone with its neighbours' rows painted out.
class OcrTouchingRowSplitter
{
public:
    static constexpr double kOcrOwnCell = 0.6;

    // Ground the regions of rows keep above and below their cells, in cells: the crop's edges
    // stay blank, and the line's own ascenders and descenders are not taken for a neighbour's.
    static constexpr double kOcrCellMargin = 0.25;
    // A row of marks: ink in no more than this part of a cell, from its top.
    static constexpr double kOcrMarkBand = 0.25;

    // The pitch of touching rows that the most regions' grids show; 0 where none does. A region the detector took over several rows shows little of the grid around it where
    // no window bounds its pane, and the rows it kept apart in the same picture tell its pitch.
    static int pitchOf(const cv::Mat& bgr, const QList<OcrTextRegion>& regions, const QList<QRect>& panes);
    // The region's rows, each to its own cell; regions whose rows do not touch come back as they
    // are. A picture's pitch (knownPitch, 0 for none) stands where the region's own grid crosses
    // more strokes than it lets pass.
    // A region the detector turned by a hair (ocrIsTurnedByAHair) over a line and the row of
    // marks under it is cut as well, its rows level: turned, neither would read.
    static QList<OcrTextRegion> rowsOf(const cv::Mat& bgr, const OcrTextRegion& region, const QList<QRect>& panes,
                                       int knownPitch = 0);
    // Regions of rows cut from two detected regions that cover one cell are one: each row reads once.
    static QList<OcrTextRegion> joinCells(QList<OcrTextRegion> regions);
    // The crop of a region with the rows beyond its cell painted as ground.
    static void blankBeyondCell(cv::Mat& crop, const OcrTextRegion& region);

private:
    // The level region's rows; marksRow, when given, tells whether one of them is a row of marks.
    static QList<OcrTextRegion> levelRowsOf(const cv::Mat& bgr, const OcrTextRegion& region, const QList<QRect>& panes,
                                            int knownPitch, bool* marksRow);
};
