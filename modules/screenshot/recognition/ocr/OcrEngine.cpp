#include "OcrEngine.h"

#include "OcrPipeline.h"
#include "OcrRuntimeRoot.h"
#include "OrtSessionHandle.h"
#include "ScreenshotLanguage.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <climits>
#include <exception>

namespace {

const char* const kDetectionModel = "PP-OCRv6_det_small.onnx";
const char* const kRecognitionModel = "PP-OCRv6_rec_small.onnx";
const char* const kDictionaryFile = "ppocrv6_small_dict.txt";
const char* const kDictionaryMetadataKeys[] = {"character", "character_dict", "dict"};
constexpr int kRecognitionHeight = 48;

QString tr(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

QString ocrFailureText(OrtEngineValues::Failure failure)
{
    switch (failure) {
    case OrtEngineValues::Failure::LoadFailed: return tr("ui.onnxLoadFailed");
    case OrtEngineValues::Failure::EntryMissing: return tr("ui.onnxEntryMissing");
    case OrtEngineValues::Failure::GetApiInvalid: return tr("ui.onnxGetApiInvalid");
    case OrtEngineValues::Failure::ApiMismatch: return tr("ui.onnxApiMismatch");
    case OrtEngineValues::Failure::OutputEmpty: return tr("ui.ocrOutputEmpty");
    }
    return QString();
}

// Constant-initialised, so it outlives the engine state that refers to it.
const OrtEngineValues kOcrValues{
    "lmocr",
    2,
    ORT_ENABLE_ALL,
    &ocrFailureText,
    "[Screenshot] OCR runtime load failed:",
    "[Screenshot] OCR session handle teardown aborted: api is null",
};

QString modelsDir()
{
    return QDir(ocrRuntimeRoot()).filePath(QStringLiteral("models"));
}

struct LoadedEngine {
    ~LoadedEngine()
    {
        // Destroyed at exit, after the runtime library's statics (it was loaded later).
        rec.abandonAtExit();
        det.abandonAtExit();
    }

    OrtRuntime runtime{kOcrValues};
    OrtSessionHandle det{kOcrValues};
    OrtSessionHandle rec{kOcrValues};
    QList<QString> dictionary;
    QString error;
    bool ready = false;

    bool ensure();
    QList<QString> dictionaryFromMetadata() const;
};

QMutex& engineMutex()
{
    static QMutex mutex;
    return mutex;
}

// Created on first use, always under the engine mutex; destroyed at exit before the mutex.
LoadedEngine& loaded()
{
    static LoadedEngine engine;
    return engine;
}

bool LoadedEngine::ensure()
{
    if (ready)
        return true;
    if (!runtime.api && !loadOrtRuntime(runtime, &error))
        return false;

    const QDir models(modelsDir());
    const QString detPath = models.filePath(QString::fromLatin1(kDetectionModel));
    const QString recPath = models.filePath(QString::fromLatin1(kRecognitionModel));
    const QString dictPath = models.filePath(QString::fromLatin1(kDictionaryFile));
    if (!QFileInfo::exists(detPath) || !QFileInfo::exists(recPath)) {
        error = tr("ui.ocrNotReady");
        qWarning().noquote() << "[Screenshot] OCR models missing under" << models.path();
        return false;
    }

    for (OrtSessionHandle* handle : {&det, &rec}) {
        QString openError;
        if (!handle->open(runtime, handle == &det ? detPath : recPath, &openError)) {
            // A model without input or output names fails without a message; an older failure's
            // text must not stand in for it.
            error = openError.isEmpty() ? tr("ui.ocrNotReady") : openError;
            qWarning().noquote() << "[Screenshot] OCR session open failed:" << error;
            return false;
        }
    }

    QList<QString> found = dictionaryFromMetadata();
    if (found.isEmpty())
        found = ocrReadDictFile(dictPath);
    dictionary = found;
    ready = !dictionary.isEmpty();
    if (!ready)
        error = tr("ui.ocrDictEmpty");
    return ready;
}

QList<QString> LoadedEngine::dictionaryFromMetadata() const
{
    const OrtApi* api = rec.api;
    if (!api || !rec.session || !rec.allocator)
        return {};
    OrtModelMetadata* metadata = nullptr;
    if (OrtStatus* status = api->SessionGetModelMetadata(rec.session, &metadata)) {
        api->ReleaseStatus(status);
        return {};
    }
    if (!metadata)
        return {};
    QList<QString> entries;
    for (const char* key : kDictionaryMetadataKeys) {
        char* value = nullptr;
        if (OrtStatus* status = api->ModelMetadataLookupCustomMetadataMap(metadata, rec.allocator, key, &value)) {
            api->ReleaseStatus(status);
            continue;
        }
        if (!value)
            continue;
        const QString payload = QString::fromUtf8(value);
        rec.allocator->Free(rec.allocator, value);
        if (payload.isEmpty())
            continue;
        entries = ocrSplitCharacterPayload(payload);
        if (!entries.isEmpty())
            break;
    }
    api->ReleaseModelMetadata(metadata);
    return entries;
}

QList<QRectF> detectTextBoxes(LoadedEngine& engine, const cv::Mat& bgr, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QList<QRectF>();
    };
    try {
        const cv::Size size = ocrDetectionInputSize(bgr.rows, bgr.cols);
        std::vector<float> input;
        fillNchwNormalize(bgr, size, cv::Scalar(0.485, 0.456, 0.406), cv::Scalar(0.229, 0.224, 0.225), input);
        std::vector<float> output;
        std::vector<int64_t> shape;
        QString runError;
        if (!runSession(engine.runtime, engine.det, input, {1, 3, size.height, size.width}, output, shape,
                        &runError))
            return fail(runError.isEmpty() ? tr("ui.ocrDetectFailed") : runError);
        if (shape.size() < 4)
            return fail(tr("ui.ocrDetectInvalid"));
        // The map must fit inside what the model returned, or reading it would run past the data.
        const int64_t rows = shape[2];
        const int64_t cols = shape[3];
        if (rows < 1 || cols < 1 || rows > INT_MAX || cols > INT_MAX || uint64_t(rows) * uint64_t(cols) > output.size())
            return fail(tr("ui.ocrDetectInvalid"));
        return ocrBoxesFromProbabilityMap(output.data(), int(rows), int(cols), bgr.rows, bgr.cols);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Screenshot] OCR detect aborted:" << e.what();
        return fail(tr("ui.ocrDetectFailed"));
    }
}

// The text of one detected box, or an empty text when the box yields no line.
QString recognizeBox(LoadedEngine& engine, const cv::Mat& bgr, const QRectF& box)
{
    try {
        const cv::Mat crop = ocrCropForRecognition(bgr, box);
        if (crop.empty())
            return QString();
        const int width = ocrRecognitionInputWidth(crop.cols, crop.rows);
        std::vector<float> input;
        fillNchwNormalize(crop, cv::Size(width, kRecognitionHeight), cv::Scalar::all(0.5), cv::Scalar::all(0.5),
                          input);
        std::vector<float> output;
        std::vector<int64_t> shape;
        QString runError;
        if (!runSession(engine.runtime, engine.rec, input, {1, 3, kRecognitionHeight, width}, output, shape,
                        &runError)) {
            qWarning().noquote() << "[Screenshot] OCR recognize aborted: rec runSession failed:" << runError;
            return QString();
        }
        int64_t steps = 0;
        int64_t classes = 0;
        if (shape.size() == 2) {
            steps = shape[0];
            classes = shape[1];
        } else if (shape.size() == 3) {
            steps = shape[1];
            classes = shape[2];
        } else {
            return QString();
        }
        if (steps < 1 || classes < 2 || steps > INT_MAX || classes > INT_MAX
            || uint64_t(steps) * uint64_t(classes) > output.size())
            return QString();
        return ocrCtcGreedyDecode(output.data(), int(steps), int(classes), engine.dictionary).trimmed();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Screenshot] OCR recognize aborted:" << e.what();
        return QString();
    }
}

} // namespace

OcrEngine* OcrEngine::instance()
{
    static OcrEngine engine;
    return &engine;
}

bool OcrEngine::resourcesReady() const
{
    QMutexLocker lock(&engineMutex());
    return loaded().ensure();
}

QString OcrEngine::resourceError() const
{
    QMutexLocker lock(&engineMutex());
    LoadedEngine& engine = loaded();
    engine.ensure();
    return engine.error.isEmpty() ? tr("ui.ocrNotReady") : engine.error;
}

OcrResult OcrEngine::recognize(const QImage& image) const
{
    // Converted before the lock: a large QImage conversion may wait for the global thread
    // pool, whose threads can all be waiting for this lock.
    const cv::Mat bgr = image.isNull() ? cv::Mat() : qImageToBgr(image);
    QMutexLocker lock(&engineMutex());
    LoadedEngine& engine = loaded();
    OcrResult result;
    if (!engine.ensure()) {
        result.error = engine.error.isEmpty() ? tr("ui.ocrNotReady") : engine.error;
        return result;
    }
    result.ready = true;
    if (image.isNull()) {
        qWarning() << "[Screenshot] OCR aborted: image is null";
        result.error = tr("ui.invalidSelection");
        return result;
    }
    if (bgr.empty()) {
        result.error = tr("ui.invalidSelection");
        return result;
    }

    QString detectError;
    const QList<QRectF> boxes = detectTextBoxes(engine, bgr, &detectError);
    if (boxes.isEmpty()) {
        result.error = detectError;
        return result;
    }
    QList<OcrLine> lines;
    for (const QRectF& box : boxes) {
        const QString text = recognizeBox(engine, bgr, box);
        if (!text.isEmpty())
            lines.append(OcrLine{box, text, 1.0f});
    }
    result.lines = sortOcrLines(lines);
    return result;
}

QList<QRectF> OcrEngine::detectBoxes(const QImage& image) const
{
    const cv::Mat bgr = image.isNull() ? cv::Mat() : qImageToBgr(image); // before the lock, as above
    QMutexLocker lock(&engineMutex());
    LoadedEngine& engine = loaded();
    if (!engine.ensure()) {
        qWarning() << "[Screenshot] OCR detect aborted: resources not ready";
        return {};
    }
    if (image.isNull()) {
        qWarning() << "[Screenshot] OCR detect aborted: image is null";
        return {};
    }
    if (bgr.empty()) {
        qWarning() << "[Screenshot] OCR detect aborted: empty bgr";
        return {};
    }
    QString error;
    const QList<QRectF> boxes = detectTextBoxes(engine, bgr, &error);
    if (!error.isEmpty())
        qWarning().noquote() << "[Screenshot] OCR detect failed:" << error;
    qDebug() << "[Screenshot] OCR detect boxes=" << boxes.size();
    return boxes;
}
