#include "BarcodeHit.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Whether a belongs before b: different rows when the centres lie further apart vertically than
// half the smaller height (at least 8 px), else left to right.
bool readsBefore(const BarcodeHit& a, const BarcodeHit& b)
{
    const QPointF ca = a.rect.center();
    const QPointF cb = b.rect.center();
    const double dy = ca.y() - cb.y();
    const double tolerance = std::max(std::min(a.rect.height(), b.rect.height()) / 2.0, 8.0);
    if (std::abs(dy) > tolerance)
        return dy < 0;
    return ca.x() < cb.x();
}

} // namespace

QList<BarcodeHit> sortBarcodeHits(QList<BarcodeHit> hits)
{
    // The same-row relation is not transitive, so the comparison is no strict weak ordering and
    // std::sort may run past the ends on it. A guarded insertion sort stays in bounds whatever
    // the comparison answers, and the engine hands over at most 64 hits.
    for (qsizetype i = 1; i < hits.size(); ++i) {
        for (qsizetype j = i; j > 0 && readsBefore(hits.at(j), hits.at(j - 1)); --j)
            hits.swapItemsAt(j, j - 1);
    }
    for (qsizetype i = 0; i < hits.size(); ++i) {
        BarcodeHit& hit = hits[i];
        hit.index = int(i + 1);
        hit.isUrl = barcodeTextIsUrl(hit.text);
    }
    return hits;
}

QString joinBarcodeTexts(const QList<BarcodeHit>& hits)
{
    QStringList lines;
    lines.reserve(hits.size());
    for (const BarcodeHit& hit : hits) {
        const QString text = hit.text.trimmed();
        if (!text.isEmpty())
            lines.append(text);
    }
    return lines.join(QLatin1Char('\n'));
}

bool barcodeTextIsUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    // QUrl reports the scheme in lower case, so "HTTPS://..." qualifies as well.
    const QString scheme = url.scheme();
    if (!scheme.startsWith(QLatin1String("http")))
        return false;
    const QString lower = scheme.toLower();
    return lower == QLatin1String("http") || lower == QLatin1String("https");
}
