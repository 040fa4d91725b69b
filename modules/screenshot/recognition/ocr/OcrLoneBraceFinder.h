#pragma once

#include "OcrTextDetection.h"

#include <opencv2/core.hpp>

#include <QList>
#include <QRect>

// A block's closing brace alone in its row ("}" under a block's last line) is a glyph the
// detector passes over or boxes through its point alone, and the copied code loses its block. In
// the row under each level line, within the pane the line stands in (its frame and the desktop
// beyond are no part of the ground), up to kOcrLoneBraceReach line heights either side of the
// line's start (a block's end stands at its head's indent, which a diff's mark moves), ink that
// is a brace (ocrBrace) alone in its row gets a level region (ocrLevelGlyphRegion); the narrow
// boxes over it give way. Nothing else is added: a brace's shape is checked, no other mark's is.
constexpr double kOcrLoneBraceReach = 4.0;
QList<OcrTextRegion> ocrFindLoneBraces(const cv::Mat& bgr, QList<OcrTextRegion> regions, const QList<QRect>& panes);
