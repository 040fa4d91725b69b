#pragma once

#include "BarcodeEngine.h"

// The barcode reading as it stood before its accuracy and speed work (commit ef6a198), kept
// frozen so that the barcode benchmark can measure the engine beside it in one run: RGB
// conversion of the whole picture, matrix codes in one pass, linear codes one per pass with each
// found code painted over, and the whole again inverted for light codes on dark ground. No lock;
// benchmarks only.
class BarcodeBaselineEngine
{
public:
    BarcodeResult recognize(const QImage& image) const;
};
