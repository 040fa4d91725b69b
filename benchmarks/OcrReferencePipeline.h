#pragma once

#include "OcrResult.h"

#include <QImage>
#include <QList>
#include <QString>

#include <vector>

// The standard PP-OCRv4 pipeline with the same models, run by onnxruntime-node in
// reference/ppocr-reference.mjs: what the OCR benchmarks compare the engine with. Needs node and
// onnxruntime-node in ~/.cache/lmscreen/bench-reference (see the script's head).
class OcrReferencePipeline
{
public:
    // Reads every picture with the given number of threads; the results and the milliseconds each
    // took, in the pictures' order. False with a reason when the reference cannot run.
    static bool run(const QList<QImage>& pictures, int threads, QList<OcrResult>* results, std::vector<double>* ms,
                    QString* error);
};
