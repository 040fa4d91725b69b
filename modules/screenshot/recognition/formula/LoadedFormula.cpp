/*
 * Loads a formula-recognition model and its tokenizer on first use, turns an image into the
 * model's input tensor, and turns the model's output back into LaTeX. ensure() binds the runtime
 * library, opens the session, learns the tensor names and image shape through readModelIo(), and
 * loads the tokenizer last. runRecognize() relies on what those steps stored: it fills a tensor of
 * that shape, runs the session and decodes the token ids. The state sits in one process-wide
 * object that does no locking itself, so a caller holds formulaMutex() over both calls.
 */
#include "LoadedFormula.h"

#include "OcrRuntimeRoot.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// The engine's texts are fixed Chinese strings, not translation keys.
QString notReadyText()
{
    return QStringLiteral("公式识别资源未就绪");
}

QString noFormulaText()
{
    return QStringLiteral("未识别到公式");
}

QString formulaFailureText(OrtEngineValues::Failure failure)
{
    switch (failure) {
    case OrtEngineValues::Failure::LoadFailed: return QStringLiteral("无法加载 ONNX Runtime");
    case OrtEngineValues::Failure::EntryMissing: return QStringLiteral("ONNX Runtime 入口缺失");
    // An unusable API table and a wrong API version are shown to the user as the same problem.
    case OrtEngineValues::Failure::GetApiInvalid:
    case OrtEngineValues::Failure::ApiMismatch: return QStringLiteral("ONNX Runtime API 版本不匹配");
    case OrtEngineValues::Failure::OutputEmpty: return noFormulaText();
    }
    // Reached only for a value outside the enumerators above, since each case returns.
    return QString();
}

// Constant-initialised, so it outlives the loaded state that refers to it.
const OrtEngineValues kFormulaValues{
    "lmformula",
    2,
    ORT_ENABLE_BASIC,
    &formulaFailureText,
    "[Screenshot] formula runtime load failed:",
    "[Screenshot] FormulaOrtSession destructor aborted: api is null",
};

// Tried in this order by firstExisting(). The first two differ only in case, which matters on a
// case-sensitive file system.
const QList<QString> kModelNames{QStringLiteral("PP-FormulaNet-S.onnx"), QStringLiteral("pp-formulanet-s.onnx"),
                                 QStringLiteral("PP-FormulaNet-S_infer.onnx")};
// The specific name comes first, so a generic tokenizer.json in the same folder is used only when
// that one is absent.
const QList<QString> kTokenizerNames{QStringLiteral("pp-formulanet-tokenizer.json"),
                                     QStringLiteral("tokenizer.json"),
                                     QStringLiteral("PP-FormulaNet-S_tokenizer.json")};

// Serves twice: readTokenIds() stops collecting ids here, and runRecognize() rejects an output of
// this length or more. 999 tokens are decoded, 1000 are refused.
constexpr int kMaxTokens = 1000;
// Applied to grey values already scaled to 0..1: white becomes (1 - 0.7931) / 0.1738, about 1.19,
// and black about -4.56.
constexpr float kMean = 0.7931f;
constexpr float kStdDev = 0.1738f;

// For calls whose out variable already holds a usable fallback. A non-null status belongs to the
// caller, so it must be released even when the error itself is ignored.
void ignoreStatus(const OrtApi* api, OrtStatus* status)
{
    if (status)
        api->ReleaseStatus(status);
}

QString sizeText(int width, int height)
{
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

// Token ids of the model's output: integer ids as they are, float scores by the best class per
// step (the first of equal maxima). Ids past kMaxTokens are not collected.
QList<int> readTokenIds(const OrtApi* api, OrtValue* output, qsizetype* count)
{
    QList<int> ids;
    *count = 0;
    OrtTensorTypeAndShapeInfo* info = nullptr;
    if (OrtStatus* status = api->GetTensorTypeAndShape(output, &info)) {
        api->ReleaseStatus(status);
        return ids;
    }
    size_t dimensionCount = 0;
    ignoreStatus(api, api->GetDimensionsCount(info, &dimensionCount));
    // Zero-filled, so if GetDimensions fails the last dimension reads as 0 and the float branch
    // below gives up instead of dividing by it.
    std::vector<int64_t> dims(dimensionCount, 0);
    if (dimensionCount > 0)
        ignoreStatus(api, api->GetDimensions(info, dims.data(), dimensionCount));
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    ignoreStatus(api, api->GetTensorElementType(info, &type));
    size_t elementCount = 1;
    if (OrtStatus* status = api->GetTensorShapeElementCount(info, &elementCount)) {
        api->ReleaseStatus(status);
        elementCount = 1;
    }
    // Type, shape and count have been copied out by now. The data pointer fetched next belongs to
    // the output value, not to info.
    api->ReleaseTensorTypeAndShapeInfo(info);

    void* data = nullptr;
    ignoreStatus(api, api->GetTensorMutableData(output, &data));
    if (!data)
        return ids;
    switch (type) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32: {
        const int32_t* values = static_cast<const int32_t*>(data);
        *count = qsizetype(elementCount);
        // The count set above is the full length while the loop stops at the limit, so the caller
        // can tell a cut list from a complete one: 1200 ids give 1000 entries and a count of 1200.
        for (size_t i = 0; i < std::min<size_t>(elementCount, kMaxTokens); ++i)
            ids.append(values[i]);
        break;
    }
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64: {
        const int64_t* values = static_cast<const int64_t*>(data);
        *count = qsizetype(elementCount);
        // Keeps the low 32 bits of each id: 3 stays 3, and 4294967299 (2^32 + 3) also becomes 3.
        for (size_t i = 0; i < std::min<size_t>(elementCount, kMaxTokens); ++i)
            ids.append(int(uint32_t(uint64_t(values[i]) & 0xffffffffu)));
        break;
    }
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT: {
        if (dims.empty())
            break;
        // The last dimension is the number of classes and each step is one contiguous row of
        // scores: shape {1, 5, 17} has 85 elements, hence 5 steps. Fewer than two classes leave
        // nothing to choose between, and zero would break the division.
        const int64_t classes = dims.back();
        if (classes < 2)
            break;
        const float* scores = static_cast<const float*>(data);
        const size_t steps = elementCount / size_t(classes);
        *count = qsizetype(steps);
        for (size_t step = 0; step < std::min<size_t>(steps, kMaxTokens); ++step) {
            const float* row = scores + step * size_t(classes);
            int best = 0;
            for (int64_t c = 1; c < classes; ++c) {
                if (row[c] > row[best])
                    best = int(c);
            }
            ids.append(best);
        }
        break;
    }
    // Other element types yield no ids and a count of 0.
    default:
        break;
    }
    return ids;
}

} // namespace

FormulaOrtSession::FormulaOrtSession() : handle(kFormulaValues) {}

LoadedFormula::LoadedFormula() : runtime(kFormulaValues) {}

LoadedFormula::~LoadedFormula() = default;

void LoadedFormula::abandonAtExit()
{
    session.handle.abandonAtExit();
}

// Created on first use, which C++ makes thread-safe. It is not recursive: a thread that already
// holds it must not lock it again.
QMutex& formulaMutex()
{
    static QMutex mutex;
    return mutex;
}

LoadedFormula* loadedFormula()
{
    // Destroyed at exit, after the runtime library's own statics (it was loaded later), so the
    // session is left to the end of the process rather than released into a torn-down library.
    struct ProcessWide {
        // A destructor's body runs before its members are destroyed, so the session is marked as
        // abandoned before ~LoadedFormula() reaches it.
        ~ProcessWide() { loaded.abandonAtExit(); }
        LoadedFormula loaded;
    };
    static ProcessWide processWide;
    return &processWide.loaded;
}

QString formulaModelsDir()
{
    return QDir(ocrRuntimeRoot()).filePath(QStringLiteral("models"));
}

// Tests existence alone. A damaged file is still returned here and is noticed when the session or
// the tokenizer is loaded from it.
QString firstExisting(const QList<QString>& names)
{
    const QDir dir(formulaModelsDir());
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

// Works in stages and sets ready last, so a failed call can simply be repeated. error is not
// cleared on success, so it is meaningful only after a false return.
bool LoadedFormula::ensure()
{
    if (ready)
        return true;
    // A runtime bound by an earlier attempt is kept, and a retry goes straight on to the files.
    if (!runtime.api && !loadOrtRuntime(runtime, &error))
        return false;

    // Looked up again on each attempt until loading succeeds, so files that appear while the
    // process runs are picked up.
    const QString modelPath = firstExisting(kModelNames);
    const QString tokenizerPath = firstExisting(kTokenizerNames);
    if (modelPath.isEmpty() || tokenizerPath.isEmpty()) {
        error = notReadyText();
        qWarning().noquote() << "[Screenshot] formula model/tokenizer missing under" << formulaModelsDir();
        return false;
    }

    QString openError;
    if (!session.handle.open(runtime, modelPath, &openError)) {
        // A model without a named input or output fails without a message; an older failure's
        // text must not stand in for it.
        error = openError.isEmpty() ? notReadyText() : openError;
        qWarning().noquote() << "[Screenshot] formula session open failed:" << error;
        return false;
    }
    // Needs the open session: it takes the api, session and allocator from the handle.
    readModelIo();
    qDebug().noquote() << "[Screenshot] formula session inputs=" << session.inputNames
                       << "image=" << session.imageInput << "chw=" << session.channels << session.height
                       << session.width << "outputs=" << session.outputNames;
    // runRecognize() binds one input and the first output by name, so a model lacking either
    // cannot be run.
    if (session.imageInput.isEmpty() || session.outputNames.isEmpty()) {
        if (error.isEmpty())
            error = notReadyText();
        qWarning().noquote() << "[Screenshot] formula session open failed:" << error;
        return false;
    }

    // Loaded into a local first, so the member is replaced only by a valid tokenizer.
    const FormulaTokenizer loadedTokenizer = loadFormulaTokenizer(tokenizerPath);
    if (!loadedTokenizer.valid) {
        error = notReadyText();
        qWarning().noquote() << "[Screenshot] formula tokenizer invalid:" << tokenizerPath;
        return false;
    }
    tokenizer = loadedTokenizer;
    qDebug().noquote() << "[Screenshot] formula tokenizer tokens=" << tokenizer.vocab.size();
    ready = true;
    return true;
}

// Collects the session's input and output names and picks the image input: the last input with
// four dimensions or, failing that, the first input. The lists are cleared first because ensure()
// may come here again after a failed attempt. Failed queries are not reported from here; they show
// up as zero counts, empty names or default sizes.
void LoadedFormula::readModelIo()
{
    const OrtApi* api = session.handle.api;
    OrtSession* ortSession = session.handle.session;
    OrtAllocator* allocator = session.handle.allocator;
    session.inputNames.clear();
    session.outputNames.clear();
    session.imageInput.clear();

    // The status comes first: raw is only set once the call has returned.
    auto takeName = [&](OrtStatus* status, char*& raw) {
        ignoreStatus(api, status);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        // ONNX Runtime allocated the name with this allocator, so it has to be freed through it.
        // fromUtf8 has already copied the text.
        if (raw)
            allocator->Free(allocator, raw);
        return name;
    };

    size_t inputCount = 0;
    size_t outputCount = 0;
    if (OrtStatus* status = api->SessionGetInputCount(ortSession, &inputCount)) {
        api->ReleaseStatus(status);
        inputCount = 0;
    }
    if (OrtStatus* status = api->SessionGetOutputCount(ortSession, &outputCount)) {
        api->ReleaseStatus(status);
        outputCount = 0;
    }

    for (size_t i = 0; i < inputCount; ++i) {
        char* raw = nullptr;
        const QString name = takeName(api->SessionGetInputName(ortSession, i, allocator, &raw), raw);
        session.inputNames.append(name);

        OrtTypeInfo* typeInfo = nullptr;
        // The name is already in inputNames, so an input without type information can still become
        // the fallback after the loop.
        if (OrtStatus* status = api->SessionGetInputTypeInfo(ortSession, i, &typeInfo)) {
            api->ReleaseStatus(status);
            continue;
        }
        // Points into typeInfo and is not released by itself. It stays null for an input that is
        // not a tensor, and the dimensions must be copied before typeInfo is released.
        const OrtTensorTypeAndShapeInfo* tensorInfo = nullptr;
        std::vector<int64_t> dims;
        if (OrtStatus* status = api->CastTypeInfoToTensorInfo(typeInfo, &tensorInfo))
            api->ReleaseStatus(status);
        if (tensorInfo) {
            size_t count = 0;
            ignoreStatus(api, api->GetDimensionsCount(tensorInfo, &count));
            dims.assign(count, 0);
            if (count > 0)
                ignoreStatus(api, api->GetDimensions(tensorInfo, dims.data(), count));
        }
        api->ReleaseTypeInfo(typeInfo);
        if (dims.size() != 4)
            continue;

        session.imageInput = name;
        // The channel axis is recognised by its size of 1 to 4, with channels first tested before
        // channels last: {1, 3, 384, 384} gives 3 channels, {1, 384, 384, 1} gives 1. A dynamic
        // dimension is reported as -1, fails the > 0 tests and so leaves its field alone.
        if (dims[1] >= 1 && dims[1] <= 4) {
            session.channels = int(dims[1]);
            if (dims[2] > 0)
                session.height = int(dims[2]);
            if (dims[3] > 0)
                session.width = int(dims[3]);
        } else if (dims[3] >= 1 && dims[3] <= 4) {
            // Channels last.
            if (dims[1] > 0)
                session.height = int(dims[1]);
            if (dims[2] > 0)
                session.width = int(dims[2]);
            session.channels = int(dims[3]);
        }
    }
    // No input had four dimensions, so the first one is used with the sizes the session already
    // holds.
    if (session.imageInput.isEmpty() && !session.inputNames.isEmpty())
        session.imageInput = session.inputNames.first();

    // Output shapes are not read here; readTokenIds() takes them from the actual result, whose
    // length may vary between runs.
    for (size_t i = 0; i < outputCount; ++i) {
        char* raw = nullptr;
        session.outputNames.append(takeName(api->SessionGetOutputName(ortSession, i, allocator, &raw), raw));
    }
}

void fillFormulaNetInput(const QImage& image, int channels, int height, int width, std::vector<float>* out)
{
    // Converted before the check, so one isNull() test covers both a null source and a failed
    // conversion.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (!out || channels < 1 || width < 1 || height < 1 || rgb.isNull()) {
        qWarning().noquote() << "[Screenshot] formula preprocess aborted: invalid image or tensor shape";
        return;
    }

    // Wraps the pixels without copying, so rgb must outlive it. The line length is passed
    // explicitly because QImage pads lines to 4 bytes: 5 pixels take 15 bytes but occupy 16.
    const cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                          size_t(rgb.bytesPerLine()));
    cv::Mat grey;
    cv::cvtColor(wrapped, grey, cv::COLOR_RGB2GRAY);

    double minimum = 0;
    double maximum = 0;
    cv::minMaxLoc(grey, &minimum, &maximum);
    cv::Mat working;
    // A single shade has no contrast to stretch, and the range would be a zero divisor. Such an
    // image is used whole.
    if (minimum >= maximum) {
        working = grey;
    } else {
        // Maps the darkest grey to 0 and the brightest to 255. With a range of 50 to 200 alpha is
        // 1.7, so grey 100 becomes 85. Values up to 199 then count as ink; the darkest pixel is
        // always among them, so the bounding box is never empty.
        const double alpha = 255.0 / (maximum - minimum);
        cv::Mat stretched;
        grey.convertTo(stretched, CV_8U, alpha, -minimum * alpha);
        cv::Mat ink;
        cv::threshold(stretched, ink, 199, 255, cv::THRESH_BINARY_INV);
        std::vector<cv::Point> points;
        cv::findNonZero(ink, points);
        const cv::Rect box = cv::boundingRect(points);
        const int x0 = std::max(box.x - 2, 0);
        const int y0 = std::max(box.y - 2, 0);
        // The 4 extra pixels cover both margins and are clipped at the image's far edges. Ink at x
        // 30..89 and y 13..25 in a 120x40 image gives x0 = 28, y0 = 11 and a crop of 64x17.
        const cv::Rect crop(x0, y0, std::min(box.width + 4, grey.cols - x0), std::min(box.height + 4, grey.rows - y0));
        // Cut from the original grey; the stretched copy served only to find the ink.
        working = grey(crop).clone();
    }

    const int rows = std::max(working.rows, 1);
    const int cols = std::max(working.cols, 1);
    // One scale for both axes keeps the proportions: a 64x17 crop on a 384x384 target gets scale 6
    // and becomes 384x102. The lower bound of 1 matters for very flat crops, where 1000x1 would
    // round down to height 0, which cv::resize rejects.
    const float scale = float(std::min(width, height)) / float(std::max(rows, cols));
    const int fittedHeight = std::max(std::min(int(scale * float(rows)), height), 1);
    const int fittedWidth = std::max(std::min(int(scale * float(cols)), width), 1);
    cv::Mat resized;
    cv::resize(working, resized, cv::Size(fittedWidth, fittedHeight), 0, 0, cv::INTER_LINEAR);

    cv::Mat canvas(height, width, CV_8UC1, cv::Scalar(0));
    // Integer halves, so an odd remainder leaves the extra pixel on the right or at the bottom.
    // 102 rows in 384 start at row 141.
    const int left = (width - fittedWidth) / 2;
    const int top = (height - fittedHeight) / 2;
    resized.copyTo(canvas(cv::Rect(left, top, fittedWidth, fittedHeight)));

    cv::Mat scaled;
    canvas.convertTo(scaled, CV_32F, 1.0 / 255.0);
    // The tensor is planar: channel k of pixel (i, j) sits at k * plane + i * width + j. For
    // 3x384x384 a plane has 147456 values and the tensor 442368.
    const size_t plane = size_t(height) * size_t(width);
    out->assign(size_t(channels) * plane, 0.0f);
    for (int i = 0; i < height; ++i) {
        const float* row = scaled.ptr<float>(i);
        for (int j = 0; j < width; ++j) {
            const float v = (row[j] - kMean) / kStdDev;
            const size_t at = size_t(i) * size_t(width) + size_t(j);
            for (int k = 0; k < channels; ++k)
                (*out)[size_t(k) * plane + at] = v;
        }
    }
    qDebug().noquote() << "[Screenshot] formula preprocess src=" << sizeText(rgb.width(), rgb.height())
                       << "crop=" << sizeText(working.cols, working.rows)
                       << "fit=" << sizeText(fittedWidth, fittedHeight) << "canvas=" << sizeText(width, height)
                       << "ch=" << channels;
}

// Returns an empty list when the arguments are rejected, because values is then never filled.
QList<float> formulaNetInputTensor(const QImage& image, int channels, int height, int width)
{
    std::vector<float> values;
    fillFormulaNetInput(image, channels, height, width, &values);
    return QList<float>(values.begin(), values.end());
}

FormulaResult runRecognize(LoadedFormula* loaded, const QImage& image)
{
    FormulaResult result;
    // Describes the engine rather than this image, so it stays true on the failures below and
    // error carries the reason.
    result.ready = true;
    if (image.isNull()) {
        result.error = QStringLiteral("选区图像无效");
        return result;
    }
    const FormulaOrtSession& session = loaded->session;
    std::vector<float> input;
    fillFormulaNetInput(image, session.channels, session.height, session.width, &input);

    const OrtApi* api = loaded->runtime.api;
    QList<int> ids;
    qsizetype idCount = 0;
    QString runError;
    // The ids are copied out inside the callback, so nothing here holds on to the output tensor
    // afterwards. The shape must match the element count that fillFormulaNetInput() produced from
    // the same three fields.
    const bool ran = runSessionWithOutput(
        loaded->runtime, session.handle, session.imageInput, session.outputNames.value(0), input,
        {1, session.channels, session.height, session.width},
        [&](OrtValue* output) { ids = readTokenIds(api, output, &idCount); }, &runError);
    if (!ran) {
        result.error = runError;
        qWarning().noquote() << "[Screenshot] formula ORT Run failed:" << runError;
        return result;
    }

    if (idCount >= kMaxTokens) {
        // The decoder never met its end token: what it produced is a runaway, not a formula.
        qWarning().noquote() << "[Screenshot] formula decode aborted: hit max tokens=" << idCount;
        result.error = noFormulaText();
        return result;
    }
    result.latex = decodeFormulaTokenIds(ids, loaded->tokenizer);
    if (result.latex.isEmpty())
        result.error = noFormulaText();
    qDebug().noquote() << "[Screenshot] formula tokens=" << idCount << "latex=" << result.latex.left(96);
    return result;
}
