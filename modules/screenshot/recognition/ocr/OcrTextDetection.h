#pragma once

#include <QList>
#include <QRectF>

#include <opencv2/core.hpp>

#include <array>
#include <vector>

class QImage;

// Text detection around the model: the picture as the detector's input (whole, or in tiles at its
// own resolution) and the text regions read out of its probability map.

// A detected text region: its corners (top-left, top-right, bottom-right, bottom-left of the text)
// and their axis-aligned bounds, in pixels of the image. Neither is clipped to the image.
struct OcrTextRegion {
    std::array<cv::Point2f, 4> corners;
    QRectF bounds;
    // The picture rows of its own terminal cell, where the next rows' ink touches it: what lies
    // beyond is theirs (OcrTouchingRowSplitter). Empty for the rest.
    cv::Range cellRows;
};

// Whether corners (top left, top right, bottom right, bottom left) lie on their bounds, give or
// take slack.
bool ocrCornersSquare(const std::array<cv::Point2f, 4>& corners, float slack);

// Level: a region's corners lie on its bounds, give or take a tenth of its height.
bool ocrIsLevel(const OcrTextRegion& region);

// A long region (at least kOcrHairTurnLength times as wide as high) whose top and bottom edges
// rise or fall by at most kOcrHairTurn of its width, under a degree: the detector turned it by a
// hair over text the screen draws level (a small window's capture, stretched to its input).
constexpr double kOcrHairTurn = 0.0175;
constexpr double kOcrHairTurnLength = 4.0;
bool ocrIsTurnedByAHair(const OcrTextRegion& region);

// Makes a region level over the given bounds: its corners on them.
void ocrSetLevelBounds(OcrTextRegion& region, const QRectF& bounds);

// An 8-bit three-channel BGR copy of the image, alpha dropped; empty for a null image.
cv::Mat qImageToBgr(const QImage& image);

// The detection model's input size for an image: at most 960 along the longer side, never below
// 32, each side rounded up to a multiple of 32.
cv::Size ocrDetectionInputSize(int imageRows, int imageCols);

// Whether a picture is detected in tiles: one larger than the detector's input (960 along its
// longer side; a whole screen, a long screenshot) is detected at its own resolution in tiles, a
// smaller one whole, as it is. Screen text is 10 to 16 px high; shrunk to fit the input, lines a
// few pixels apart merge into blocks the recogniser cannot read.
bool ocrDetectsInTiles(int imageRows, int imageCols);

// Largest side of a detection tile, and how much neighbouring tiles share, in pixels: more than
// a line of large text is high, so every line lies whole in at least one tile, and the tiles'
// maps agree where they meet.
constexpr int kOcrTileSide = 960;
constexpr int kOcrTileOverlap = 128;

// Tiles covering a picture of the given size, each at most kOcrTileSide on a side and
// overlapping their neighbours by at least kOcrTileOverlap; one tile when the picture fits in one.
std::vector<cv::Rect> ocrDetectionTiles(const cv::Size& size);

// The part of each tile whose detection counts: shared bands are split in their middle, so that
// every pixel is judged by the tile that sees the most around it (the detector marks text at a
// tile's edge unreliably). The parts cover the picture once.
std::vector<cv::Rect> ocrDetectionTileParts(const std::vector<cv::Rect>& tiles);

// The parts of a picture detected in tiles that hold anything but its ground, where one colour
// covers at least kOcrGroundShare of the picture (a desktop's plain background): the areas of
// other pixels, each grown by kOcrContentMargin of ground on every side and its sides to
// multiples of 32 (within the picture), those that then meet joined into one; otherwise the
// whole picture. Tiles laid over these alone see each window with little ground around it, as a
// selection of it would: tiles of a few small windows on a large plain screen (an 8K desktop)
// show the detector mostly empty ground, on which it marks a small font's rows as one block.
// Up to kOcrContentAreaPixels pixels the tiles each show a good share of the windows, as the
// line rules after detection were settled on; there the areas are used only where one of them
// stands on the ground itself (most of its own pixels, its margin left out, the ground's colour:
// a terminal as black as the desktop, a maximised window's page), whose rows the detector would
// otherwise lose among the ground just the same. Empty for a picture of ground alone.
constexpr qint64 kOcrContentAreaPixels = 5'000'000;
constexpr double kOcrGroundShare = 0.5;
constexpr int kOcrContentMargin = 32;
std::vector<cv::Rect> ocrContentAreas(const cv::Mat& bgr);

// The detection model's input size for a tile: its own, rounded up to multiples of 32.
cv::Size ocrDetectionTileInputSize(int tileRows, int tileCols);

// The detection model's input: the image resized to size, as one planar batch in the image's own
// BGR order, each channel normalised with the ImageNet mean and deviation. Reuses out's storage.
void ocrFillDetectionInput(const cv::Mat& bgr, const cv::Size& size, std::vector<float>& out);

// The detector's input picture for an image detected whole: the image resized to
// ocrDetectionInputSize, and where its top or bottom edge clips a line, kOcrEdgeMargin rows of its
// ground there (the colour most pixels of the kOcrEdgeLineRows rows along that edge show: the
// picture's outer pixels may be a window's frame) added beyond that edge, the height rounded up
// to a multiple of 32 with more ground below. The detector marks a line that touches the
// picture's edge weakly and in pieces (a selection drawn tight under a line, through its
// descenders, lost the line), and whole with ground beyond it; the text keeps its scale. An edge
// clips a line when its row holds ink, at most a quarter of the fullest of the kOcrEdgeLineRows
// rows there (descenders, accents); the bottom edge also where it runs along the last line's
// baseline: its row at least nine tenths as full as the fullest of that line (up to the first
// blank row), the row above it at least half as full, and more than half of its ink under blank
// pixels of the row above (or, in a smoothed font whose bowls close over two full rows, the row
// above as full, its ink under blank pixels two rows up, and letters' bodies above those). A
// column inked over all those rows (a window's border) is no line's.
// picture receives where the image lies in the result.
constexpr int kOcrEdgeMargin = 8;
constexpr int kOcrEdgeLineRows = 32;
cv::Mat ocrDetectionPicture(const cv::Mat& bgr, cv::Rect* picture);

// The text regions of a probability map (rows x cols floats, one per pixel of the model input):
// connected areas above 0.3 whose mean probability over their own area is at least 0.6 (over
// their rectangle, a line whose end marks taller, brackets or a brace, scored too low), each
// grown by its area x 1.5 / perimeter on every side and by another 35 % of its height, and
// scaled to the image (which lies at picture in the map, or fills it when picture is empty); in
// contour order.
QList<OcrTextRegion> ocrTextRegionsFromProbabilityMap(const float* map, int rows, int cols, int imageRows,
                                                      int imageCols, const cv::Rect& picture = cv::Rect());

// The bounds of the regions above.
QList<QRectF> ocrBoxesFromProbabilityMap(const float* map, int rows, int cols, int imageRows, int imageCols);
