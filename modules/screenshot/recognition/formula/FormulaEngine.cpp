/*
 * Finds formulas in an image by running two engines in turn: text detection proposes regions, then
 * the formula model reads each crop or, failing that, the whole image. The loaded model is shared
 * state reached through loadedFormula(), and the code here takes formulaMutex() before touching
 * it. recognize() therefore locks for a readiness check, lets go while the text engine works, and
 * locks again for the model. Model output passes through the LaTeX filters before it becomes a
 * hit, and hits are sorted before they are joined.
 */
#include "FormulaEngine.h"

#include "FormulaLatexFilters.h"
#include "FormulaRegionClustering.h"
#include "LoadedFormula.h"
#include "OcrEngine.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

// Counts accepted hits; regions that were tried and rejected do not use up the allowance.
constexpr int kMaxHits = 32;
// A region narrower or lower than this skips the prose check but is still kept as a candidate.
constexpr int kSmallestOcrRegion = 12;
constexpr int kSmallestModelRegion = 8;
constexpr double kWholeImageShare = 0.85;

QString notReadyText()
{
    return QStringLiteral("公式识别资源未就绪");
}

// Reads the shared model object, so the callers hold the formula mutex.
QString loadErrorText(const LoadedFormula* loaded)
{
    return loaded->error.isEmpty() ? notReadyText() : loaded->error;
}

QString sanitizedLogged(const QString& modelText)
{
    const QString latex = sanitizeFormulaLatex(modelText);
    if (modelText.trimmed() != latex) {
        qDebug().noquote() << "[Screenshot] formula latex sanitized" << modelText.left(72) << "->"
                           << latex.left(72);
    }
    return latex;
}

QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void appendFullImageHit(FormulaResult* result, const QImage& image)
{
    // Relies on the caller having stored the filtered LaTeX in the result. Sorting a single hit is
    // still useful because it sets the index to 1.
    if (!result || result->latex.trimmed().isEmpty())
        return;
    FormulaHit hit;
    hit.rect = QRectF(0, 0, image.width(), image.height());
    hit.latex = result->latex;
    result->hits.append(hit);
    result->hits = sortFormulaHits(result->hits);
}

// Formula-sized regions of the image, prose dropped. Runs the text-recognition engine, so it
// must be called without the formula mutex.
QList<QRectF> findRegions(const QImage& image)
{
    QList<QRectF> regions;
    OcrEngine* ocr = OcrEngine::instance();
    if (!ocr->resourcesReady()) {
        qDebug().noquote() << "[Screenshot] formula split skipped: OCR det not ready";
        return regions;
    }
    const QList<QRectF> boxes = ocr->detectBoxes(image);
    const QList<QRectF> clusters = clusterFormulaBoxes(boxes);
    const QRectF imageRect(0, 0, image.width(), image.height());
    for (const QRectF& cluster : clusters) {
        // The margin grows with the cluster but has a floor: a cluster 100 pixels high gets 12 at
        // each side and 10 above and below, one 20 pixels high gets 8 and 4. Clipping keeps it
        // inside the image.
        const qreal mx = std::max(0.12 * cluster.height(), 8.0);
        const qreal my = std::max(0.10 * cluster.height(), 4.0);
        const QRectF region = cluster.adjusted(-mx, -my, mx, my).intersected(imageRect);
        const QRect pixels = region.toAlignedRect().intersected(image.rect());
        if (pixels.width() >= kSmallestOcrRegion && pixels.height() >= kSmallestOcrRegion) {
            const QString text = ocr->recognize(image.copy(pixels)).joinedText();
            // Prose is judged from the recognised text of the crop, so this costs one
            // text-recognition run for each region that is large enough.
            if (formulaOcrTextLooksLikeProse(text)) {
                qDebug().noquote() << "[Screenshot] formula cluster skipped prose at" << rectText(pixels)
                                   << "ocr=" << text.left(24);
                continue;
            }
        }
        regions.append(region);
    }
    qDebug().noquote() << "[Screenshot] formula detect boxes=" << boxes.size() << "clusters=" << clusters.size();
    return regions;
}

// Decides between one model run on the full picture and one for each region. A 1000 x 200 image
// has a threshold of 170000, so a single region of 900 x 190 = 171000 selects the whole image,
// while two regions of any size select splitting.
bool useWholeImage(const QList<QRectF>& regions, const QImage& image)
{
    if (regions.isEmpty())
        return true;
    if (regions.size() > 1)
        return false;
    const double imageArea = double(image.width()) * double(image.height());
    // An image area of 1 or less uses the plain share, which keeps the threshold above zero.
    const double threshold = imageArea <= 1.0 ? kWholeImageShare : kWholeImageShare * imageArea;
    return regions.first().width() * regions.first().height() >= threshold;
}

} // namespace

FormulaEngine* FormulaEngine::instance()
{
    // Built on the first call; the language makes that initialisation safe when several threads
    // arrive together.
    static FormulaEngine engine;
    return &engine;
}

bool FormulaEngine::resourcesReady() const
{
    QMutexLocker lock(&formulaMutex());
    return loadedFormula()->ensure();
}

QString FormulaEngine::resourceError() const
{
    QMutexLocker lock(&formulaMutex());
    LoadedFormula* loaded = loadedFormula();
    loaded->ensure();
    return loadErrorText(loaded);
}

FormulaResult FormulaEngine::recognize(const QImage& input) const
{
    // Converted before any lock: a large QImage conversion may wait for the global thread
    // pool, whose threads can all be waiting for the engines' locks. Crops and later
    // conversions of the same format then need no pool.
    const QImage image = input.isNull() ? QImage() : input.convertToFormat(QImage::Format_RGB888);
    FormulaResult result;
    {
        // An early gate: without the model there is no point in running text detection. The inner
        // block ends the lock before findRegions() is called.
        QMutexLocker lock(&formulaMutex());
        LoadedFormula* loaded = loadedFormula();
        if (!loaded->ensure()) {
            result.error = loadErrorText(loaded);
            return result;
        }
    }
    // Ready describes the resources, not the outcome, so a null image returns ready together with
    // an error.
    result.ready = true;
    if (image.isNull()) {
        result.error = QStringLiteral("选区图像无效");
        qWarning().noquote() << "[Screenshot] formula OCR aborted: image is null";
        return result;
    }

    // The formula mutex is not held here: the text-recognition engine takes its own mutex, and
    // the two must never nest.
    const QList<QRectF> regions = findRegions(image);

    if (!useWholeImage(regions, image)) {
        QMutexLocker lock(&formulaMutex());
        LoadedFormula* loaded = loadedFormula();
        // The mutex was free during detection, so the earlier answer is not relied on and the
        // model is checked again.
        if (!loaded->ensure()) {
            result.ready = false;
            result.error = loadErrorText(loaded);
            return result;
        }
        QList<FormulaHit> hits;
        for (const QRectF& region : regions) {
            if (hits.size() >= kMaxHits) {
                qWarning().noquote() << "[Screenshot] formula split capped at" << kMaxHits;
                break;
            }
            const QRect pixels = region.toAlignedRect().intersected(image.rect());
            if (pixels.width() < kSmallestModelRegion || pixels.height() < kSmallestModelRegion)
                continue;
            const FormulaResult model = runRecognize(loaded, image.copy(pixels));
            const QString latex = sanitizedLogged(model.latex);
            if (!latex.isEmpty() && formulaLatexLooksLikeMath(latex)) {
                FormulaHit hit;
                // Holds the whole-pixel crop that the model saw, in coordinates of the full image,
                // not the fractional region.
                hit.rect = QRectF(pixels);
                hit.latex = latex;
                hits.append(hit);
            } else {
                qDebug().noquote() << "[Screenshot] formula crop skipped non-math/hollow at" << rectText(pixels)
                                   << "latex=" << latex.left(48);
            }
        }
        // Sorting and joining work on local data, so other threads can have the model meanwhile.
        lock.unlock();
        // With no accepted hit, control falls through to the whole-image run below.
        if (!hits.isEmpty()) {
            result.hits = sortFormulaHits(hits);
            result.latex = joinFormulaLatex(result.hits);
            qDebug().noquote() << "[Screenshot] formula hits=" << result.hits.size()
                               << "latexLen=" << result.latex.size();
            return result;
        }
    }

    QMutexLocker lock(&formulaMutex());
    LoadedFormula* loaded = loadedFormula();
    if (!loaded->ensure()) {
        result.ready = false;
        result.error = loadErrorText(loaded);
        return result;
    }
    // Replaces the entire result, including the ready flag set above, with what the model run
    // returns.
    result = runRecognize(loaded, image);
    result.latex = sanitizedLogged(result.latex);
    if (!result.latex.isEmpty() && formulaLatexLooksLikeMath(result.latex)) {
        appendFullImageHit(&result, image);
    } else {
        result.latex.clear();
        result.hits.clear();
        result.error = QStringLiteral("未识别到公式");
    }
    return result;
}

QList<FormulaHit> sortFormulaHits(QList<FormulaHit> hits)
{
    // Stable, so hits with equal centres keep their incoming order rather than an arbitrary one.
    std::stable_sort(hits.begin(), hits.end(), [](const FormulaHit& a, const FormulaHit& b) {
        const qreal ay = a.rect.y() + a.rect.height() / 2;
        const qreal by = b.rect.y() + b.rect.height() / 2;
        // For heights 40 and 20 the tolerance is 10, so centres at y 100 and 108 share a row and x
        // decides; for heights 12 and 10 the floor of 8 applies.
        const qreal tolerance = std::max(std::min(a.rect.height(), b.rect.height()) / 2, 8.0);
        if (std::abs(ay - by) > tolerance)
            return ay < by;
        return a.rect.x() + a.rect.width() / 2 < b.rect.x() + b.rect.width() / 2;
    });
    // Numbered after sorting, so indexes that came in with the hits are overwritten.
    for (qsizetype i = 0; i < hits.size(); ++i)
        hits[i].index = int(i + 1);
    return hits;
}

QString joinFormulaLatex(const QList<FormulaHit>& hits)
{
    QStringList parts;
    for (const FormulaHit& hit : hits) {
        const QString latex = hit.latex.trimmed();
        if (!latex.isEmpty())
            parts.append(latex);
    }
    return parts.join(QStringLiteral("\n\n"));
}
