#pragma once

#include "FormulaResult.h"

#include <QImage>
#include <QList>
#include <QString>

// Recognises the formulas in an image as LaTeX. The text detector splits the image into regions
// (prose regions are dropped), each region runs through the formula model, and the results that
// pass the plausibility filters come back in reading order; when nothing usable comes of the
// regions, the whole image is recognised instead. One process-wide object without state of its
// own; callable from several threads at once. Failures come back as texts in the result.
class FormulaEngine
{
public:
    static FormulaEngine* instance();

    bool resourcesReady() const;
    QString resourceError() const;

    FormulaResult recognize(const QImage& image) const;

private:
    FormulaEngine() = default;
};

// Reading order: rows by centre y (within half the smaller height, at least 8 pixels, counts as
// one row), then by centre x. Sets each index to its position + 1.
QList<FormulaHit> sortFormulaHits(QList<FormulaHit> hits);

// The hits' trimmed LaTeX, blanks left out, joined with "\n\n".
QString joinFormulaLatex(const QList<FormulaHit>& hits);
