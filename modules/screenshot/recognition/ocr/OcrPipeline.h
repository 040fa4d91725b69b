#pragma once

// The OCR engine's steps that need no model: image conversion, the detector's input and its text
// regions, the panes the picture shows, the lines' geometry and the rows of marks under them, the
// recogniser's crops, and CTC decoding with the runner-up settling. They follow the inference
// conventions the PP-OCR models were trained with.

#include "OcrBarInk.h"
#include "OcrBraceInk.h"
#include "OcrCellSpaceInk.h"
#include "OcrCrossInk.h"
#include "OcrCtcDecoding.h"
#include "OcrDescenderInk.h"
#include "OcrGlyphLending.h"
#include "OcrIconInk.h"
#include "OcrInkProfile.h"
#include "OcrLetterCaseInk.h"
#include "OcrLineGeometry.h"
#include "OcrMarkInk.h"
#include "OcrMiddleStrokeInk.h"
#include "OcrMarkRowSplitter.h"
#include "OcrPaneFinder.h"
#include "OcrRecognitionCrop.h"
#include "OcrRunnerUpSettling.h"
#include "OcrSerifInk.h"
#include "OcrStopCommaInk.h"
#include "OcrTextDetection.h"
#include "OcrTildeInk.h"
#include "OcrUnderscoreInk.h"
#include "OcrZeroInk.h"
