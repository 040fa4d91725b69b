#pragma once

#include "OcrInkProfile.h"

#include <QRectF>

#include <opencv2/core.hpp>

#include <array>
#include <vector>

// What the recogniser reads of a line: its crop, cut free of the neighbouring lines and padded
// as the model learnt, and the batch input of scaled crops.

// The recognition model's input height.
constexpr int kOcrRecognitionHeight = 48;
// Widest recognition input. A longer line is squeezed to this width; without a cap a thin, very
// long box (4 x 30,000 px) would ask for hundreds of megabytes.
constexpr int kOcrRecognitionMaxWidth = 4800;

// A crop at least this many times taller than wide holds upright text.
constexpr double kOcrUprightRatio = 1.5;

// The text under a region, straightened by a perspective warp to its own width and height (bitmap
// text in a level region is cut on whole pixels along the region's bounds instead, so that its
// strokes stay sharp), and turned a quarter to the left when it is at least 1.5 times taller than
// wide (vertical text then reads left to right). Corners outside the image repeat its edge pixels. Empty when less than
// 2 x 2 px of the region lies inside the image.
cv::Mat ocrCropForRecognition(const cv::Mat& bgr, const std::array<cv::Point2f, 4>& corners);

// The same for an axis-aligned box.
cv::Mat ocrCropForRecognition(const cv::Mat& bgr, const QRectF& box);

// A crop's width once scaled to the recognition height with its aspect kept: ceil(48 x width /
// height), at least 1 and at most kOcrRecognitionMaxWidth.
int ocrRecognitionInputWidth(int cropCols, int cropRows);

// The recognition input for a batch of crops: each scaled to height 48 and its own width (above;
// bicubic for bitmap text that grows, else bilinear),
// normalised to [-1, 1] in BGR order, and padded with 0 on the right up to width, which is at
// least the widest crop's. Planar, crop after crop; reuses out's storage.
void ocrFillRecognitionBatch(const std::vector<cv::Mat>& crops, int width, std::vector<float>& out);

// Where lines stand closer than their boxes are high (a terminal's bitmap font: 13 px apart), a
// line's crop takes in the edges of the lines above and below, and the model reads the mixture as
// garbage. Ink that reaches the crop's top or bottom edge beyond a blank row from the line's own
// middle is a neighbour's (at one edge only when more than a stroke high: a tight crop's own
// underscore touches its edge): those rows are painted with the background. Lines set without a
// blank row between them part at their thinnest row; in bitmap text only where ink reaches the
// edge row itself: ink that stops a blank row short of it is the line's own (a row cut from a
// block of stacked lines, a blank row beyond its ink on either side). Where a blank row parts the line above, the
// marks at the bottom edge that start within the line's rows are its own descenders and stay, as
// do narrower pieces beside them (and likewise accents at the top). Dots and accents never reach the edge.
cv::Mat ocrIsolateLine(const cv::Mat& crop, const OcrInkProfile& ink);

// Share of the recognition input's height that a line's ink should fill. Detection boxes hug
// screen text tightly; scaled to the input height as they are, small UI and terminal text comes
// out wider than the model learnt to read, and it drops the spaces between words.
constexpr double kOcrInkShare = 0.6;

// A detected terminal line ends right at its first and last characters; the model, used to room
// around a line, loses or misreads them (a bracket, the o of a file's .o). Bitmap text gets blank
// columns at both ends, this share of its ink height wide.
constexpr double kOcrBitmapLineEnd = 0.5;

// Which of a crop's edges are the picture's own.
struct OcrPictureEdges {
    bool top = false;
    bool bottom = false;
};

// The crop with rows of its own edges added above and below, evenly, so that its ink fills at
// most kOcrInkShare of its height (rows of its background instead beyond an edge of the picture's
// whose row holds more than a quarter of its fullest row's ink: a line cut at its baseline), and for bitmap text the blank ends above; unchanged when it
// already fills no more and shows no bitmap text, or shows no ink. rows, when given, receives the
// padded crop's rows that the crop's own rows fill.
cv::Mat ocrPadLineCrop(const cv::Mat& crop, const OcrInkProfile& ink, cv::Range* rows = nullptr,
                       OcrPictureEdges edges = {});
