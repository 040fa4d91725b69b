#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

#include <opencv2/core.hpp>

#include <array>
#include <vector>

class QImage;

// The OCR engine's steps that need no model: image conversion, the model input sizes and tensors,
// turning the detection map into text regions, cutting a line out for recognition, and CTC
// decoding with the dictionary. They follow the inference conventions the PP-OCR models were
// trained with.

// The recognition model's input height.
constexpr int kOcrRecognitionHeight = 48;
// Widest recognition input. A longer line is squeezed to this width; without a cap a thin, very
// long box (4 x 30,000 px) would ask for hundreds of megabytes.
constexpr int kOcrRecognitionMaxWidth = 4800;

// A detected text region: its corners (top-left, top-right, bottom-right, bottom-left of the text)
// and their axis-aligned bounds, in pixels of the image. Neither is clipped to the image.
struct OcrTextRegion {
    std::array<cv::Point2f, 4> corners;
    QRectF bounds;
};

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

// The detection model's input size for a tile: its own, rounded up to multiples of 32.
cv::Size ocrDetectionTileInputSize(int tileRows, int tileCols);

// The detection model's input: the image resized to size, as one planar batch in the image's own
// BGR order, each channel normalised with the ImageNet mean and deviation. Reuses out's storage.
void ocrFillDetectionInput(const cv::Mat& bgr, const cv::Size& size, std::vector<float>& out);

// The text regions of a probability map (rows x cols floats, one per pixel of the model input):
// connected areas above 0.3 whose mean probability over their own area is at least 0.6 (over
// their rectangle, a line whose end marks taller, brackets or a brace, scored too low), each
// grown by its area x 1.5 / perimeter on every side and by another 35 % of its height, and
// scaled to the image; in contour order.
QList<OcrTextRegion> ocrTextRegionsFromProbabilityMap(const float* map, int rows, int cols, int imageRows,
                                                      int imageCols);

// The bounds of the regions above.
QList<QRectF> ocrBoxesFromProbabilityMap(const float* map, int rows, int cols, int imageRows, int imageCols);

// The detector sometimes cuts one line in two where part of it marks weaker than the rest, a run
// of dashes in a terminal most often: that part comes out as a lower region beside or over the
// rest. Two level regions on one line, one at most kOcrLineJoinShorter times as high as the
// other and at most kOcrLineJoinGap times the taller one's height apart, are joined into one when
// the picture shows no blank between their text wider than kOcrLineJoinBlank times that height (a
// word space). Menu items, table cells and labels side by side are about as high as each other,
// or stand further apart. Regions not level are left as they are; a joined region is the
// bounds of the two. In bitmap text (a terminal's row) pieces on one row join whatever their
// heights (a bracket, a run of dashes, columns some spaces apart as "top" and "ls -l" set them),
// up to kOcrLineJoinBitmapGap times the taller one's height apart and across blanks as wide (the
// detector leaves out dashes that mark weakly), when their middles lie within
// kOcrLineJoinBitmapOffset times that height of each other and no column between them is inked
// over all their rows (a window's border, a pane's rule). A region inside another's span on
// its row, its middle that close to the other's, is a piece marked twice and joins it.
constexpr double kOcrLineJoinShorter = 0.8;
constexpr double kOcrLineJoinGap = 0.8;
constexpr double kOcrLineJoinBitmapGap = 2.0;
constexpr double kOcrLineJoinBitmapOffset = 0.25;
constexpr double kOcrLineJoinBlank = 0.75;

QList<OcrTextRegion> ocrJoinLineRegions(const cv::Mat& bgr, QList<OcrTextRegion> regions);

// Small text set close (12 px dark on light, 18 px apart) can come out of the detector as one
// region over two or more lines, which the recogniser reads as garbage. A level region whose
// picture shows two or more bands of ink rows, each at least kOcrStackedLineBand as high as the
// tallest and parted by blank rows, is cut between them: one region per line, each reaching
// halfway to its neighbours, the outer ones as far beyond their ink (centred on their rows). Other regions come back as they are.
constexpr double kOcrStackedLineBand = 0.5;

QList<OcrTextRegion> ocrSplitStackedLines(const cv::Mat& bgr, const OcrTextRegion& region);

// Where the windows of a capture are known, a level region that runs over the left or right edge
// of a window (the detector joins a line that ends at one window's border with the line that
// starts beside it in the next) is cut at that edge, each part at least as wide as the region is
// high. windows: the windows' visible parts in pixels of the picture. Other regions come back as
// they are.
QList<OcrTextRegion> ocrSplitAtWindowEdges(const OcrTextRegion& region, const QList<QRect>& windows);

// The detector leaves out a lone mark at the end of a terminal's line now and then: the "[" of
// "[ 42%]", a last letter. A level region of bitmap text reaches over further ink in its row's
// middle rows (kOcrLineEndBand of its height on either side are left out: the rows above and
// below reach in there) across blanks of at most kOcrLineEndBlank times its height. It stops at
// a column inked over all of its rows (a window's border or a rule), at another region in its
// row, at the edges of the window that holds its middle, and at the picture's. Such a column
// inside the box beyond the line's ink (the frame beside a line that fills its window's row) is
// cut off with what lies past it, and so is a terminal's cursor after the text: a box, solid or
// hollow, at least half as high as the region and narrower than high, a blank column before it.
// The region keeps its first and last columns of ink whole. Other regions come back as they are.
constexpr double kOcrLineEndBand = 0.3;
constexpr double kOcrLineEndBlank = 0.75;

QList<OcrTextRegion> ocrReachLineEnds(const cv::Mat& bgr, QList<OcrTextRegion> regions, const QList<QRect>& windows);

// Whether a picture shows text drawn without anti-aliasing (an X core font, a bitmap font): at
// least two colours and only a few in all, where anti-aliased text shows many greys.
bool ocrIsBitmapText(const cv::Mat& bgr);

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

// One character of a greedy CTC reading: its dictionary entry, the first and last step of its run
// and its best score.
struct OcrCtcCharacter {
    QString text;
    int firstStep = 0;
    int lastStep = 0;
    float score = 0.0f;
    // An unsure space: read where the blank scored best (see kOcrSpaceScore); its steps are the
    // gap's step where the space scored best.
    bool soft = false;
    // The runner-up over the character's steps: the best other class that is no blank, and its score.
    QString alternative = QString();
    float alternativeScore = 0.0f;
};

// Letters and digits of one word written alike. A word the model read as a mix of letters and
// digits, or in bitmap text of cases, that one or two of its runner-ups make all digits, all small
// letters, all capitals or capitalised, takes them ("INF0" -> "INFO", "jp9" -> "jpg", "cPp" ->
// "cpp"): a digit's letter or a letter's digit when it scored at least kOcrDigitLetterShare of the
// character, a letter's other case at least kOcrCaseShare. One character after a word and a dot
// takes that word's kind the same way ("cpp.0" -> "cpp.o"). A comma between two letters or digits
// whose runner-up is a full stop scoring at least kOcrStopShare of it takes the stop ("app,dir"),
// a word's last letter whose runner-up is a colon the colon ("courier:" read "couriert"), an X
// whose runner-up is the per cent sign the sign ("%CPU" read "XCPU"). A hex number of at least
// kOcrHashLength characters with a digit ("0fc8962") takes the zeros its O's runner-ups are. In
// bitmap text a quote or star read below kOcrTildeScore between a colon and a slash is the tilde
// of a prompt's home folder (":~/"), and so is one between a t or plus read below that score (the
// colon as 6x13 draws it) and a slash, that t or plus the colon.
// Bitmap fonts draw these pairs nearly alike (O and 0, g and 9, p and P at 13 px) and the model
// reads them a letter at a time; words that mix on purpose (a hash, camel case in smoothed text,
// a name with a number: "QString", "project1") read clearly and stay as read, but for a bitmap
// name's last 0 or 9 (drawn as the O, o or g that end words far more often).
constexpr float kOcrDigitLetterShare = 0.01f;
constexpr float kOcrCaseShare = 0.1f;
constexpr float kOcrStopShare = 0.01f;
constexpr float kOcrTildeScore = 0.7f;
constexpr qsizetype kOcrHashLength = 7;

void ocrSettleMixedWords(std::vector<OcrCtcCharacter>& characters, bool bitmap);

// The characters of a greedy CTC reading, as ocrCtcGreedyDecode reads them.
std::vector<OcrCtcCharacter> ocrCtcGreedyCharacters(const float* logits, int steps, int classes,
                                                    const QList<QString>& dictionary);

// Where a crop has ink: per column, whether any of its pixels differs clearly from the crop's
// background (its median grey), and the height of the rows that hold ink.
struct OcrInkProfile {
    std::vector<bool> inkColumns;
    // Per row, how many of its pixels are ink.
    std::vector<int> inkRows;
    int inkHeight = 0;
    int background = 0;
};

OcrInkProfile ocrInkProfile(const cv::Mat& crop);

// Where lines stand closer than their boxes are high (a terminal's bitmap font: 13 px apart), a
// line's crop takes in the edges of the lines above and below, and the model reads the mixture as
// garbage. Ink that reaches the crop's top or bottom edge beyond a blank row from the line's own
// middle is a neighbour's (at one edge only when more than a stroke high: a tight crop's own
// underscore touches its edge): those rows are painted with the background. Lines set without a
// blank row between them part at their thinnest row. Dots and accents never reach the edge.
cv::Mat ocrIsolateLine(const cv::Mat& crop, const OcrInkProfile& ink);

// A level line's box, as high as its own ink in its isolated crop (ink: that crop's profile) and
// a pixel more each way. The detector's box is taller than the line: in a terminal, a box twice
// as high as the rows' pitch reaches the next row, and two rows then pass for one. Lines not
// level, turned upright or showing no ink keep the region's bounds.
QRectF ocrLineInkBox(const OcrTextRegion& region, const cv::Mat& crop, const OcrInkProfile& ink);

// Share of the recognition input's height that a line's ink should fill. Detection boxes hug
// screen text tightly; scaled to the input height as they are, small UI and terminal text comes
// out wider than the model learnt to read, and it drops the spaces between words.
constexpr double kOcrInkShare = 0.6;

// A detected terminal line ends right at its first and last characters; the model, used to room
// around a line, loses or misreads them (a bracket, the o of a file's .o). Bitmap text gets blank
// columns at both ends, this share of its ink height wide.
constexpr double kOcrBitmapLineEnd = 0.5;

// The crop with rows of its own edges added above and below, evenly, so that its ink fills at
// most kOcrInkShare of its height, and for bitmap text the blank ends above; unchanged when it
// already fills no more and shows no bitmap text, or shows no ink.
cv::Mat ocrPadLineCrop(const cv::Mat& crop, const OcrInkProfile& ink);

// The characters as one text, with the spaces the model leaves out: its training text rarely
// has them next to a Chinese, Japanese or Korean character, and it drops some between Latin
// words in monospaced text. A space goes where the crop shows a blank gap between two characters
// wider than a fraction of the ink height that depends on the two (after a comma or semicolon
// too; never around other punctuation).
// steps is the reading's length over the input width inputWidth, of which the crop, scaled, fills
// cropInputWidth columns.
QString ocrJoinCharacters(const std::vector<OcrCtcCharacter>& characters, const OcrInkProfile& ink, int cropCols,
                          int steps, int inputWidth, int cropInputWidth);

// On small screen text the model often sees a word gap but scores the blank above the space
// there. Blank steps between two characters still read as a space when the space class's scores
// over them add up to at least this, between two Latin letters or digits (monospaced fonts leave
// gaps as wide as a word's around punctuation, dashes and underscores).
constexpr float kOcrSpaceScore = 0.12f;

// Greedy CTC: the best class per step, repeats merged, blanks (class 0) dropped; class k is the
// dictionary entry k - 1, and a last class past the dictionary is the space; the unsure spaces
// above are added. logits holds steps x classes floats.
QString ocrCtcGreedyDecode(const float* logits, int steps, int classes, const QList<QString>& dictionary);

// The same, also giving ocrCtcConfidence of the characters kept.
QString ocrCtcGreedyDecode(const float* logits, int steps, int classes, const QList<QString>& dictionary,
                           float* confidence);

// The mean of the best scores of the characters, the unsure spaces left out (0 when none is left).
float ocrCtcConfidence(const std::vector<OcrCtcCharacter>& characters);

// The recognition model reads Chinese and Latin text alike and often takes an ASCII comma,
// parenthesis or colon between Latin letters for its full-width form. A full-width punctuation
// mark (U+FF01..U+FF5E, and the ideographic comma and full stop) whose nearest characters on both
// sides are not Chinese, Japanese or Korean becomes its ASCII form; next to such a character it
// stays as it is. Curly quotes are left alone.
QString ocrNormalizePunctuation(const QString& text);

// A dictionary carried in model metadata: one entry per line, or per character when it has none.
QList<QString> ocrSplitCharacterPayload(const QString& payload);

// A dictionary file, one entry per line (a line holding a single space is the space entry).
QList<QString> ocrReadDictFile(const QString& path);
