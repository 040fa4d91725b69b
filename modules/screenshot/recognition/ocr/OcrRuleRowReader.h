#pragma once

#include "OcrResult.h"

#include <QChar>
#include <QList>
#include <QRect>
#include <QString>

#include <opencv2/core.hpp>

// A listing's rule rows ("+++-=====-====", "-------- ----") read from their ink. The detector
// gives a long run of one repeated mark no box, or a box over its first few marks only, and the
// model could not count a hundred "=" anyway. In a pane of monospaced text, a row between the
// read lines (at their row pitch) whose ink no box covers is cut into cells at the font's pitch,
// and each cell is read from its strokes: "=" two bars, "-" one in the middle, "_" one at the
// foot, "+" a bar crossed by a stem, "#" two of each, "^" and "~" the carets and tildes under a
// line of code; a blank cell is a space. The pitch is a
// whole number of pixels (a terminal's cell) near the one the neighbouring lines show (their
// widths over their lengths), the one at which the cells' edges fall on the marks' gaps: blank
// columns, or where a smoothed font's marks touch, columns clearly fainter than the rest. A row
// is read only when every cell is a mark or blank and one mark repeats kOcrRuleRun times: a
// solid separator, a frame, a scroll or progress bar has no gaps at a pitch and stays no text.
class OcrRuleRowReader
{
public:
    static constexpr int kOcrRuleRun = 3;
    // How far from the ground's colour a pixel stands to be a mark's ink.
    static constexpr int kOcrRuleInkContrast = 64;

    // bgr: the picture read; panes: the windows or panes the lines were read in.
    OcrRuleRowReader(const cv::Mat& bgr, const QList<QRect>& panes);

    // lines with the rule rows they leave out added; a line over such a row gives way to the
    // whole row.
    QList<OcrLine> withRuleRows(const QList<OcrLine>& lines) const;

private:
    // The marks in the columns left..right (exclusive) of ink (inkOf's contrast), whose text rows
    // have their middle at row middle and are textHeight high, cut at a pitch of
    // pitchLow..pitchHigh pixels (the one nearest pitchGuess among those whose edges fall on the
    // marks' gaps). Empty when they are no run of marks.
    static QString marksOf(const cv::Mat& ink, int left, int right, double middle, double textHeight, int pitchLow,
                           int pitchHigh, double pitchGuess);

    // One cell's mark (columns left..right, exclusive), a space for a blank cell, a null QChar for
    // ink that is no mark.
    static QChar markOfCell(const cv::Mat& ink, int left, int right, double middle, double textHeight, int pitch);

    // A cell's curved mark, its ink rows top..bottom holding no bar or stem: "^" a peak above the
    // row's middle, "~" a wave rising on the left and falling on the right; a null QChar else.
    static QChar curveOfCell(const cv::Mat& ink, int left, int right, int top, int bottom, double middle,
                             double textHeight, int pitch);

    // How far each pixel of an area of the picture stands off the most common colour of its
    // columns from left to right (exclusive; the ground), up to 255.
    static cv::Mat inkOf(const cv::Mat& bgr, const cv::Rect& area, int left, int right);

    cv::Mat m_bgr;
    QList<QRect> m_panes;
};
