#pragma once

#include "OcrResult.h"

#include <QList>
#include <QRect>

// The reading order as it was before panes came from the picture: windows and columns guessed
// from the gaps between line boxes (title bars, blank bands), inside known windows too. Kept for
// the benchmarks' before/after figures only.
class OcrBaselineOrder
{
public:
    static QList<OcrLine> sort(QList<OcrLine> lines, const QList<QRect>& windows);
};
