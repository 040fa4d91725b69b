#pragma once

#include "FormulaTypesetter.h"

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// Turns a formula's LaTeX into a picture for the formula window: typeset by TeX when the text
// passes a pre-flight check and TeX is installed, else drawn as flattened plain text. Only an
// empty formula gives a null picture.
// The same picture as an image, for a worker thread (TeX takes a second or two). A render whose
// flag is set stops and gives a null image.
QImage renderFormulaImage(const QString& latex, const QSize& maxSize,
                          const FormulaTypesetter::CancelFlag& cancel = {});
QPixmap renderFormulaLatex(const QString& latex, const QSize& maxSize);
QPixmap renderFormulaPixmap(const QString& latex, const QSize& size);
// The one-time typesetter set-up; false when TeX is not available.
bool ensureTypesetter();
// Why a formula is not handed to TeX ("too long", "unbalanced }", ...), empty when it may be.
QString formulaPreflightReason(const QString& text);
