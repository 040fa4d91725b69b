#pragma once

#include "OcrTextDetection.h"

#include <opencv2/core.hpp>

#include <QList>
#include <QRect>

#include <optional>

// A glyph alone in its row (a shell's continuation prompt ">", a cursor's neighbour) gets a
// detector's box higher than kOcrUprightRatio times its width, and its crop is then turned as a
// column of upright text: a ">" reads as the "^" it turns into. A screen draws a lone glyph
// level: a level region no higher than kOcrLoneGlyphHeight whose ink is one glyph (its inked
// rows and its inked columns each one run, no blank between) is cut to the glyph's rows and
// widened over the blank ground beside it, within the pane it stands in (panes: the picture's),
// to just under that ratio; where the ground is too narrow it stays as it is. Upright text has
// blank rows between its glyphs and stays as it is too.
QList<OcrTextRegion> ocrKeepLoneGlyphsLevel(const cv::Mat& bgr, QList<OcrTextRegion> regions, const QList<QRect>& panes);

// A level region around a glyph's box on a ground of grey level background: the glyph's rows,
// widened over the blank ground beside it within its pane so that its crop is read
// level; none where the ground is too narrow for it.
std::optional<OcrTextRegion> ocrLevelGlyphRegion(const cv::Mat& bgr, const cv::Rect& glyph, int background,
                                                 const QList<QRect>& panes);

// Whether a glyph's row holds a line of its own already: a region at least twice as wide as high
// over the glyph's middle, its own middle within the glyph's rows (the box of the line above that
// reaches into the row is none).
bool ocrRowHoldsLine(const QList<OcrTextRegion>& regions, const QRect& glyph);

// The regions with the level regions found for lone glyphs added; the detector's narrow boxes
// over those glyphs give way to them.
QList<OcrTextRegion> ocrWithLoneGlyphRegions(QList<OcrTextRegion> regions, const QList<OcrTextRegion>& found);
