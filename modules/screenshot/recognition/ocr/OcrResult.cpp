#include "OcrResult.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

bool readsBefore(const OcrLine& a, const OcrLine& b)
{
    const double cxA = a.box.x() + a.box.width() * 0.5;
    const double cyA = a.box.y() + a.box.height() * 0.5;
    const double cxB = b.box.x() + b.box.width() * 0.5;
    const double cyB = b.box.y() + b.box.height() * 0.5;
    const double dy = cyA - cyB;
    const double tolerance = std::max(0.5 * std::min(a.box.height(), b.box.height()), 8.0);
    if (std::abs(dy) <= tolerance)
        return cxA < cxB;
    return dy < 0.0;
}

} // namespace

QList<OcrLine> sortOcrLines(QList<OcrLine> lines)
{
    // "Same row" is not transitive, so the comparison is no strict weak ordering and std::sort
    // may run past the ends of the list with it. Insertion sort stays inside the list whatever the
    // comparison answers, and OCR results hold tens of lines, not thousands.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        qsizetype j = i;
        while (j > 0 && readsBefore(lines.at(j), lines.at(j - 1))) {
            lines.swapItemsAt(j, j - 1);
            --j;
        }
    }
    return lines;
}

QString joinOcrLines(const QList<OcrLine>& lines)
{
    QStringList texts;
    texts.reserve(lines.size());
    for (const OcrLine& line : lines) {
        const QString text = line.text.trimmed();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(QLatin1Char('\n'));
}

QString OcrResult::joinedText() const
{
    return joinOcrLines(lines);
}
