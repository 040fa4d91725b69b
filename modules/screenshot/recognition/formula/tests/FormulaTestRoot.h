#pragma once

#include "OcrTestRoot.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A recognition runtime root of the test's own: the installed ONNX Runtime library linked in,
// and whatever formula files a test puts into its models folder.
class FormulaTestRoot
{
public:
    // False when no ONNX Runtime library is installed.
    bool create()
    {
        const QString installed = installedRoot();
        if (installed.isEmpty() || !m_dir.isValid())
            return false;
        return QDir(m_dir.path()).mkpath(QStringLiteral("models"))
            && QFile::link(QDir(installed).filePath(QStringLiteral("libonnxruntime.so.1")),
                           QDir(m_dir.path()).filePath(QStringLiteral("libonnxruntime.so.1")));
    }

    // The installed text-recognition models, so that the formula engine's region finding runs.
    bool linkOcrModels()
    {
        const QString installed = installedRoot();
        for (const char* name : {"PP-OCRv6_det_small.onnx", "PP-OCRv6_rec_small.onnx", "ppocrv6_small_dict.txt"}) {
            const QString file = QStringLiteral("models/") + QString::fromLatin1(name);
            if (!QFile::link(QDir(installed).filePath(file), QDir(m_dir.path()).filePath(file)))
                return false;
        }
        return true;
    }

    QString path() const { return m_dir.path(); }
    QString modelsPath(const QString& name) const { return QDir(m_dir.path()).filePath(QStringLiteral("models/") + name); }

    bool addModel(const char* testModel, const QString& asName = QStringLiteral("PP-FormulaNet-S.onnx"))
    {
        return QFile::copy(QStringLiteral(LM_FORMULA_TEST_MODELS_DIR "/") + QString::fromLatin1(testModel),
                           modelsPath(asName));
    }

    bool addTokenizer(const QString& asName = QStringLiteral("tokenizer.json"))
    {
        QFile file(modelsPath(asName));
        return file.open(QIODevice::WriteOnly) && file.write(tokenizerJson()) > 0;
    }

    // The vocabulary the test models' ids refer to (scripts/make-formula-test-models.py).
    static QByteArray tokenizerJson()
    {
        return QByteArrayLiteral(R"({
  "added_tokens": [
    {"id": 0, "content": "<s>", "special": true},
    {"id": 1, "content": "<pad>", "special": true},
    {"id": 2, "content": "</s>", "special": true}
  ],
  "model": {"type": "BPE", "vocab": {
    "x": 3, "^": 4, "{": 5, "2": 6, "}": 7, "+": 8, "y": 9, "=": 10, "1": 11,
    "\\frac": 12, "a": 13, "b": 14, "\u0120": 15, ".": 16
  }}
})");
    }

private:
    static QString installedRoot()
    {
        // Taken once, before any test points OPALYN_OCR_ROOT at a root of its own.
        static const QString installed = installedOcrRoot();
        return installed;
    }

    QTemporaryDir m_dir;
};

// A white image with a black bar, so the input has ink to crop to.
inline QImage formulaTestImage(int width = 120, int height = 40)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = height / 3; y < 2 * height / 3; ++y) {
        for (int x = width / 4; x < 3 * width / 4; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    }
    return image;
}
