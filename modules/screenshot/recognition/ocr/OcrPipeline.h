#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <opencv2/core.hpp>

class QImage;

// The OCR engine's steps that need no model: image conversion, the model input sizes, turning the
// detection map into boxes, cutting a line out for recognition, and CTC decoding with the dictionary.

// An 8-bit three-channel BGR copy of the image, alpha dropped; empty for a null image.
cv::Mat qImageToBgr(const QImage& image);

// The detection model's input size for an image: at most 960 along the longer side, never below
// 32, each side rounded up to a multiple of 32.
cv::Size ocrDetectionInputSize(int imageRows, int imageCols);

// The recognition model's input width for a crop (height 48): the crop's aspect kept, at least 8,
// rounded up to a multiple of 8.
int ocrRecognitionInputWidth(int cropCols, int cropRows);

// The text regions of a probability map (rows × cols floats, one per pixel of the model input),
// grown around each region and scaled to the image; not clipped to it, in contour order.
QList<QRectF> ocrBoxesFromProbabilityMap(const float* map, int rows, int cols, int imageRows, int imageCols);

// The part of the image under a detected box, ready for recognition: clipped to the image and
// turned upright when it is much taller than wide. Empty when too little of the box is inside.
cv::Mat ocrCropForRecognition(const cv::Mat& bgr, const QRectF& box);

// Greedy CTC: the best class per step, repeats merged, blanks (class 0) dropped; class k is the
// dictionary entry k - 1. logits holds steps × classes floats.
QString ocrCtcGreedyDecode(const float* logits, int steps, int classes, const QList<QString>& dictionary);

// A dictionary carried in model metadata: one entry per line, or per character when it has none.
QList<QString> ocrSplitCharacterPayload(const QString& payload);

// A dictionary file, one entry per line (a line holding a single space is the space entry).
QList<QString> ocrReadDictFile(const QString& path);
