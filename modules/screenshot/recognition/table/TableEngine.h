#pragma once

#include "TableGrid.h"

#include <QImage>
#include <QString>

// Offline table recognition: a table-structure model run through ONNX Runtime gives rows, columns
// and spanned cells, and the OCR engine's lines fill the cells. One process-wide engine; the
// runtime, model and token dictionary load on first use and stay. Every call holds the table
// engine's mutex for its whole length (and takes the OCR engine's inside it, never the other way
// round). Failures come back inside the grid as fixed texts, never as exceptions.
class TableEngine
{
public:
    static TableEngine* instance();

    // ready false: the resources did not load (error says why); ready true with an error: no
    // table was found or the run failed.
    TableGrid recognize(const QImage& image) const;

    bool resourcesReady() const;
    QString resourceError() const;

private:
    TableEngine() = default;
};

// Where "slanet-plus.onnx" and "table_structure_dict.txt" are looked for: the recognition runtime
// root's "models" folder.
QString tableModelsDir();
