#pragma once

#include "FormulaResult.h"
#include "FormulaTokenizer.h"
#include "OrtSessionHandle.h"

#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>

#include <vector>

// The formula model's session: the runtime objects, the model's input and output names, and the
// image size it takes (a dynamic dimension keeps the default).
struct FormulaOrtSession
{
    FormulaOrtSession();

    OrtSessionHandle handle;
    QList<QString> inputNames;
    QList<QString> outputNames;
    QString imageInput;
    int channels = 3;
    int height = 384;
    int width = 384;
};

// Everything the formula engine loads: the ONNX Runtime binding, the model session and the
// tokenizer. The engine uses one process-wide instance (loadedFormula()); every access and every
// model run happens with formulaMutex() held. Loading is lazy and retried on each call until it
// succeeds once; after that nothing changes.
class LoadedFormula
{
public:
    LoadedFormula();
    ~LoadedFormula();
    LoadedFormula(const LoadedFormula&) = delete;
    LoadedFormula& operator=(const LoadedFormula&) = delete;

    // Loads what is missing from the recognition runtime root; true once all of it is loaded.
    bool ensure();

    // For the process-wide instance: its runtime objects are left to the end of the process.
    void abandonAtExit();

    OrtRuntime runtime;
    FormulaOrtSession session;
    FormulaTokenizer tokenizer;
    QString error; // the last load failure's text
    bool ready = false;

private:
    void readModelIo();
};

QMutex& formulaMutex();
LoadedFormula* loadedFormula();

// Runs the model on one image and decodes its token ids. Call with the formula mutex held, after
// ensure() succeeded. The result has no hits and ready set; a failure leaves latex empty.
FormulaResult runRecognize(LoadedFormula* loaded, const QImage& image);

// The model's input tensor for an image: the ink's bounding box (2 pixels of margin) in grey,
// fitted into the shorter target side, centred on black, normalised, the grey plane repeated per
// channel. Leaves out untouched when the arguments are unusable.
void fillFormulaNetInput(const QImage& image, int channels, int height, int width, std::vector<float>* out);
QList<float> formulaNetInputTensor(const QImage& image, int channels, int height, int width);

QString formulaModelsDir();
// The first of names present in formulaModelsDir(), as a path; empty when none is.
QString firstExisting(const QList<QString>& names);
