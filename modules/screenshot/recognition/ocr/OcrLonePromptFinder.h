#pragma once

#include "OcrTextDetection.h"

#include <opencv2/core.hpp>

#include <QList>
#include <QRect>

// A shell's continuation prompt alone in the row under a line, a cursor beside it ("> " while
// the shell waits), is a glyph too small for the detector: it finds nothing there, or a narrow
// box around the prompt and part of the cursor. In the row under each level line, near the
// line's left end, ink that is a chevron (ocrChevron) is the prompt: a level region around it
// (ocrLevelGlyphRegion) takes the place of the narrow boxes over it, or is added where no region
// covers it. A block's closing brace alone in its row ("}" under a block's last line) is a glyph
// the detector passes over or boxes through its middle alike: ink that is a brace (ocrBrace), up
// to kOcrLoneBraceReach line heights left of the line above, is found the same way. Nothing else
// is added: a chevron's and a brace's shapes are checked, no other mark's is.
constexpr double kOcrLoneBraceReach = 4.0;
QList<OcrTextRegion> ocrFindLonePrompts(const cv::Mat& bgr, QList<OcrTextRegion> regions, const QList<QRect>& panes);
