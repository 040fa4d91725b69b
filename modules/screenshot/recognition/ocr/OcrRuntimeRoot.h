#pragma once

#include <QString>

// The recognition runtime root: the ONNX Runtime library directly in it, the model files in its
// "models" folder. "OPALYN_OCR_ROOT" replaces it (tests, portable runs); otherwise it is the "ocr"
// folder beside the program. Computed afresh on every call; callable from any thread.
QString ocrRuntimeRoot();
