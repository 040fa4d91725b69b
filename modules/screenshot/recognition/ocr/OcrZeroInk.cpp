#include "OcrZeroInk.h"

QChar ocrZeroOrO(const OcrLineInk& ink, const OcrInkRun& run)
{
    const int width = run.right - run.left + 1;
    const int height = run.bottom - run.top + 1;
    if (run.bottom != ink.baseline || 2 * height < ink.height || width < 4 || width >= height)
        return QChar();
    int ends = 0;
    for (const int y : {run.top, run.top + 1, run.bottom - 1, run.bottom}) {
        const auto [left, right] = ocrRowSpan(ink, run, y);
        if (left < 0)
            return QChar();
        ends += right - left + 1;
    }
    return 5 * ends <= 3 * 4 * width ? QLatin1Char('0') : QLatin1Char('O');
}
