/*
 * Locates the folder that holds the ONNX Runtime library and the OCR models, and lets a test skip
 * itself when that folder is incomplete. A test hands the function's result to the macro, which
 * takes an empty string as the sign to skip.
 */
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

// The recognition runtime that scripts/setup installs: OPALYN_OCR_ROOT when set (scripts/test sets
// it), else the dependency cache. Empty when the library or a model is missing.
inline QString installedOcrRoot()
{
    QString root = qEnvironmentVariable("OPALYN_OCR_ROOT");
    if (root.isEmpty()) {
        QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
        if (cache.isEmpty())
            cache = QDir::home().filePath(QStringLiteral(".cache"));
        root = QDir(cache).filePath(QStringLiteral("lmscreen/ocr"));
    }
    const QDir dir(root);
    // One missing file gives an empty result, so a non-empty one means all four were there at the
    // time of the call.
    for (const char* name : {"libonnxruntime.so.1", "models/PP-OCRv6_det_small.onnx",
                             "models/PP-OCRv6_rec_small.onnx", "models/ppocrv6_small_dict.txt"}) {
        if (!QFileInfo::exists(dir.filePath(QString::fromLatin1(name))))
            return QString();
    }
    return dir.absolutePath();
}

// QSKIP returns from the function it stands in, so this belongs in the test function itself, not
// in a helper.
#define LM_REQUIRE_OCR_ROOT(root)                                                                          \
    do {                                                                                                   \
        if ((root).isEmpty())                                                                              \
            QSKIP("The ONNX Runtime library and OCR models are not installed: run scripts/setup, or set "  \
                  "OPALYN_OCR_ROOT to a folder holding libonnxruntime.so.1 and models/.");                \
    } while (false)
