#pragma once

#include "OcrInkProfile.h"
#include "OcrTextDetection.h"

#include <QList>
#include <QRect>
#include <QRectF>

// Line geometry between detection and recognition: pieces of one line joined, stacked lines and
// lines across window edges parted, line ends reached or cut (borders, a terminal's cursor), and
// a line's box fitted to its ink.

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
// over all their rows (a window's border, a pane's rule; one beyond both texts, the window's own
// border a box at its edge reaches over, does not part them). A region inside another's span on
// its row, its middle that close to the other's, is a piece marked twice and joins it.
constexpr double kOcrLineJoinShorter = 0.8;
constexpr double kOcrLineJoinGap = 0.8;
constexpr double kOcrLineJoinBitmapGap = 2.0;
constexpr double kOcrLineJoinBitmapOffset = 0.25;
constexpr double kOcrLineJoinBlank = 0.75;
// Smoothed text as high as the text beside it (a terminal's row in a smoothed font, the detector
// cutting it at a word space) joins it up to kOcrLineJoinWordGap times its height apart when the
// blank between them is no wider than the widest blank inside either text: a word space of that
// text. Menu items and labels stand further apart than the spaces between their own words.
constexpr double kOcrLineJoinWordGap = 0.5;
// A short word of smoothed text whose rectangle the detector turned (an ascender at one end, a
// descender at the other: "liquor") counts as level beside a level region it overlaps when it is
// at most kOcrLineJoinAskewHeight times as high and kOcrLineJoinAskewWidth times as wide as that
// one is high.
constexpr double kOcrLineJoinAskewHeight = 1.25;
constexpr double kOcrLineJoinAskewWidth = 4.0;

QList<OcrTextRegion> ocrJoinLineRegions(const cv::Mat& bgr, QList<OcrTextRegion> regions);

// Small text set close (12 px dark on light, 18 px apart) can come out of the detector as one
// region over two or more lines, which the recogniser reads as garbage. A level region whose
// picture shows two or more bands of ink rows, each at least kOcrStackedLineBand as high as the
// tallest and parted by blank rows (a column inked unbroken from its top or bottom row over
// kOcrStackedBorderShare of its rows, a window's border it reaches over, counts for none), is cut
// between them: one region per line, each reaching halfway to its neighbours, the outer ones as
// far beyond their ink (centred on their rows). Other regions come back as they are.
constexpr double kOcrStackedLineBand = 0.5;
constexpr double kOcrStackedBorderShare = 0.9;
// A region whose top rows, at least kOcrBarLeast of them under fewer blank ones, are each inked
// over kOcrBarShare of its width (a title bar over a small face's lines, detected as one block)
// is first cut under them and the bar left out, when kOcrBarLeast rows or more are left below
// and the upper half of those shows bitmap text.
constexpr double kOcrBarShare = 0.9;
constexpr int kOcrBarLeast = 4;

QList<OcrTextRegion> ocrSplitStackedLines(const cv::Mat& bgr, const OcrTextRegion& region);

// A level region that runs over the left or right edge of a window (the detector joins a line
// that ends at one window's border with the line that starts beside it in the next) is cut at
// that edge, each part at least as wide as the region is high. windows: the windows' visible
// parts a capture knows, or the panes the picture shows, in pixels of the picture. Other regions
// come back as they are.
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

// A level line's box, as high as its own ink in its isolated crop (ink: that crop's profile) and
// a pixel more each way. The detector's box is taller than the line: in a terminal, a box twice
// as high as the rows' pitch reaches the next row, and two rows then pass for one. Lines not
// level, turned upright or showing no ink keep the region's bounds.
QRectF ocrLineInkBox(const OcrTextRegion& region, const cv::Mat& crop, const OcrInkProfile& ink);

// A terminal's cursor alone on its row (after a command's output, or while one reads input) is no
// text, and the detector's box of the line above reaches into its row: the cursor's top, touching
// the line's descenders with no blank row between, then squeezes the line into a taller crop and
// the model loses letters. A region whose ink is one box, solid or hollow, narrower than high and
// at least kOcrCursorHeight of the region's height, with nothing else beside or below it, is left
// out, and the regions above that reach into its rows end where it starts.
constexpr double kOcrCursorHeight = 0.5;

QList<OcrTextRegion> ocrLeaveOutLoneCursors(const cv::Mat& bgr, QList<OcrTextRegion> regions);

// A diff's leading - or + stands first in its row, a few cells before the line's indented text
// ("-    return 0;") or right before it ("-int"), and the detector leaves it out of the line, or
// alone: then the copied diff no longer says what changed. A level region reaches left over
// such a mark: a small run of ink between the top and the bottom of the line's letters, at
// most kOcrLeadingMarkBlank times the region's height before its first ink, with nothing before
// it in its row (up to the window that holds the region's middle, a window's border the picture
// shows before a mark the box left out whole, or another region in its row). A region the
// detector turned a degree or two is made level, as high as a level one, when it takes a mark.
// Other regions come back as they are.
constexpr double kOcrLeadingMarkBlank = 4.0;
QList<OcrTextRegion> ocrReachLeadingMarks(const cv::Mat& bgr, QList<OcrTextRegion> regions, const QList<QRect>& windows);

// The detector's box around a glyph alone in its row (a block's closing brace, a diff's plus),
// no wider than twice its height nor higher than kOcrLoneGlyphHeight, is made level where the
// detector turned it; and it is often cut
// through its ink at the top or the bottom, and the model reads what remains as a digit. A level
// region no wider than twice its height whose middle rows hold one run of inked columns grows up
// and down over that glyph's ink (a stroke, touching from row to row) where the box cuts it, by
// at most half its height; ink going on further is a rule or a frame, and leaves the region as
// it is. Other regions come back as they are.
constexpr double kOcrLoneGlyphHeight = 64.0;
QList<OcrTextRegion> ocrGrowLoneGlyphs(const cv::Mat& bgr, QList<OcrTextRegion> regions);
