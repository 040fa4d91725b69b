#pragma once

#include "OcrLineInk.h"

#include <QChar>

// The digit zero or the letter O, which bitmap fonts draw alike: the zero is an upright oval whose
// top and bottom two rows are narrow, the O stands on straight sides with wide ones. One glyph on
// the baseline, at least half the ink height high and narrower than high; null otherwise.
QChar ocrZeroOrO(const OcrLineInk& ink, const OcrInkRun& run);
