#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// One recognised formula: its reading-order number (1-based once sorted), the pixel rectangle
// that was cut out for the model, and its cleaned LaTeX.
struct FormulaHit
{
    int index = 0;
    QRectF rect;
    QString latex;
};

// What a formula recognition returns. Failures are texts in error; ready tells whether the
// model and tokenizer were loaded for the call.
struct FormulaResult
{
    QString latex; // the hits' LaTeX joined with "\n\n"
    QList<FormulaHit> hits;
    QString error;
    bool ready = false;
};
