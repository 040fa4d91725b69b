#pragma once

#include "OcrResult.h"

#include <QImage>

// The text recognition as it stood before its accuracy and speed work (commit ef6a198), kept
// frozen so that the screen-text benchmark can measure the engine beside it in one run: one
// model run per box, an axis-aligned crop, contour-based unclipping with ratio 1.6 and no box
// score, both sessions with 2 intra-op threads and full graph optimisation. Not thread-safe;
// benchmarks only.
class OcrBaselineEngine
{
public:
    OcrBaselineEngine();
    ~OcrBaselineEngine();
    OcrBaselineEngine(const OcrBaselineEngine&) = delete;
    OcrBaselineEngine& operator=(const OcrBaselineEngine&) = delete;

    // False with a reason when the runtime, models or dictionary cannot be loaded.
    bool load(QString* error);

    OcrResult recognize(const QImage& image);

private:
    struct State;
    State* m_state;
};
