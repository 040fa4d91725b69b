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
// covers it. Nothing else is added: a chevron's shape is checked, no other mark's is.
QList<OcrTextRegion> ocrFindLonePrompts(const cv::Mat& bgr, QList<OcrTextRegion> regions, const QList<QRect>& panes);
