#pragma once

#include "OcrLineInk.h"

#include <QChar>

// Stops, commas, colons and semicolons from their ink. A comma's ink runs below the baseline and
// its tail hooks left; a stop sits on the baseline, or hangs below it as evenly as it stands
// above (7x13 draws a small cross). A colon is two small dots one above the other, parted by
// blank rows (in 6x13 two small crosses, read as a t or a plus: "httpst//"); a semicolon's lower
// one is a comma.

// Two marks one above the other, parted by blank rows: the upper a dot at most a quarter of the
// ink height (3 px at least) high, standing above the lower part of the letters, the lower a
// stop's (the colon) or a comma's (the semicolon); the glyph at most a third of the ink height
// (4 px at least) wide. An equals sign's lower bar stands above the baseline. Null where the run
// is neither.
QChar ocrTwoDots(const OcrLineInk& ink, const OcrInkRun& run);

// The stop or comma that the low mark nearest column x shows: a mark within a third of the ink
// height of the baseline that reaches it and is narrower than half the ink height, within half a
// glyph either side. read where there is none, or its shape is neither.
QChar ocrLowMarkNear(const OcrLineInk& ink, int x, QChar read);
