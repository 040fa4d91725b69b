#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// Groups the text detector's boxes into formula-sized regions: boxes close together relative to
// the typical text height join, fragments go, and small regions beside a much larger one on the
// same line are dropped. Pure; callable from any thread.
QList<QRectF> clusterFormulaBoxes(QList<QRectF> boxes);

// True when OCR text reads as Chinese prose rather than a formula: at least six CJK ideographs,
// making up at least half of the letters and digits.
bool formulaOcrTextLooksLikeProse(const QString& text);
