#pragma once

#include "TableGrid.h"

#include <QList>
#include <QRectF>
#include <QString>

// Turns the table-structure model's outputs into a grid. The structure output is one score row
// per decoding step over the vocabulary; its best tokens replay the table as HTML-like tokens
// ("<tr>", "<td></td>", "<td" with colspan/rowspan attribute tokens, "eos"). Cells covered by a
// span get no cell of their own.

// The dictionary as the model counts it: "sos" in front and "eos" at the end, unless already there.
QList<QString> wrapTableStructureTokens(QList<QString> tokens);

// structure holds steps x classes scores; loc, when not null, locSteps rows of locDim box values
// in the coordinates of the inputSize square the image was scaled into. The first 32 tokens read
// are written to tokens when given ("#<class>" for a class outside the vocabulary). Spans are cut
// to keep every cell inside 512 rows and 512 columns; a cell that would start beyond is dropped.
TableGrid decodeSlaNetStructure(const QList<QString>& vocabulary, const float* loc, int locSteps, int locDim,
                                const float* structure, int steps, int classes, int imageWidth,
                                int imageHeight, int inputSize, QList<QString>* tokens);

// The box of one step in image pixels, clipped to the image; null when there is none.
QRectF slaNetPlusCellBox(const float* loc, int stride, int step, int imageWidth, int imageHeight, int inputSize);

// The value of attribute="N" in an attribute token: current when absent, 1 for values below 2 or
// beyond 32 bits.
int spanValue(const QString& token, const char* attribute, int current);
