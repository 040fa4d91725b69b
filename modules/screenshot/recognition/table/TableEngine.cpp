/*
 * Recognises a table in an image: a structure model yields cell boxes and token scores,
 * decodeSlaNetStructure turns them into a grid, and the OCR engine's text lines are then placed in
 * its cells. One LoadedTable per process holds the runtime, the session, the tensor names and the
 * vocabulary. The TableEngine methods that use it lock the table mutex first and then call ensure,
 * which loads on first use and tries again after a failure. The lock is held through the whole
 * recognition, so recognitions run one at a time. Failures come back as text in the grid's error
 * field.
 */
#include "TableEngine.h"

#include "OcrEngine.h"
#include "OcrPipeline.h"
#include "OcrRuntimeRoot.h"
#include "OrtSessionHandle.h"
#include "TableCellText.h"
#include "TableStructureDecoding.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

namespace {

const char* const kModelFile = "slanet-plus.onnx";
const char* const kDictionaryFile = "table_structure_dict.txt";
// Side of the square model input in pixels. The scaling, the tensor shape and the decoder call all
// use it, so they stay in step.
constexpr int kInputSize = 488;
// Compared with the size after wrapTableStructureTokens, not with the number of lines in the file.
constexpr int kMinVocabulary = 8;

QString notReadyText()
{
    return QString::fromUtf8("表格识别资源未就绪");
}

// A value outside the listed cases gives an empty string. ensure, runRecognize and recognize put a
// general message in place of an empty error, so the user still sees a reason.
QString tableFailureText(OrtEngineValues::Failure failure)
{
    switch (failure) {
    case OrtEngineValues::Failure::LoadFailed: return QString::fromUtf8("无法加载 ONNX Runtime");
    case OrtEngineValues::Failure::EntryMissing: return QString::fromUtf8("ONNX Runtime 入口缺失");
    case OrtEngineValues::Failure::GetApiInvalid:
    case OrtEngineValues::Failure::ApiMismatch: return QString::fromUtf8("ONNX Runtime API 版本不匹配");
    case OrtEngineValues::Failure::OutputEmpty: return QString::fromUtf8("表格结构输出无效");
    }
    return QString();
}

// Constant-initialised, so it outlives the loaded state that refers to it.
const OrtEngineValues kTableValues{
    "lmtable",
    2,
    ORT_ENABLE_BASIC,
    &tableFailureText,
    "[Screenshot] table runtime load failed:",
    "[Screenshot] table session destructor skipped: ONNX Runtime api is null",
};

struct LoadedTable {
    ~LoadedTable()
    {
        // Destroyed at exit, after the runtime library's statics (it was loaded later).
        handle.abandonAtExit();
    }

    // Declared before handle, so it is destroyed after it.
    OrtRuntime runtime{kTableValues};
    OrtSessionHandle handle{kTableValues}; // session, options, environment and allocator
    QList<QString> inputNames;
    QList<QString> outputNames;
    QString imageInput;
    QString shapeInput;
    // 1 or 2 once a shape input has been found, 0 while there is none.
    int shapeInputRank = 0;
    QList<QString> fetchNames; // cell boxes first, then structure
    QList<QString> vocabulary;
    // Reason for the last failed attempt. It stays between calls and is cleared when loading
    // succeeds.
    QString error;
    bool ready = false;

    bool ensure();
    bool readNames();
};

// Callers lock this before they call loadedTable, so it is constructed first. Statics are
// destroyed in reverse order, which is why the mutex outlives the table.
QMutex& tableMutex()
{
    static QMutex mutex;
    return mutex;
}

// Created on first use, always under the table mutex; destroyed at exit before the mutex.
LoadedTable& loadedTable()
{
    static LoadedTable table;
    return table;
}

QString joined(const QList<QString>& names)
{
    return QLatin1Char('[') + QStringList(names).join(QLatin1Char(',')) + QLatin1Char(']');
}

// For example 1x3x488x488; an empty shape gives an empty string.
QString shapeText(const std::vector<int64_t>& shape)
{
    QStringList parts;
    for (int64_t dimension : shape)
        parts << QString::number(dimension);
    return parts.join(QLatin1Char('x'));
}

// Lists the session's inputs and outputs and chooses which ones to feed and fetch. It appends to
// the lists and fills a chosen name only while that is empty, so ensure has to clear them first.
// Failing to get a count or a name ends it with an error, while an unreadable input type only
// keeps that input from being chosen by rank.
bool LoadedTable::readNames()
{
    const OrtApi* api = handle.api;
    // Copies the name before handing the buffer back to the allocator that made it. A null pointer
    // becomes an empty name.
    auto takeName = [&](char* raw) {
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (raw)
            handle.allocator->Free(handle.allocator, raw);
        return name;
    };
    auto fail = [&](OrtStatus* status) {
        error = statusMessage(api, status);
        return false;
    };

    size_t inputCount = 0;
    if (OrtStatus* status = api->SessionGetInputCount(handle.session, &inputCount))
        return fail(status);
    for (size_t i = 0; i < inputCount; ++i) {
        char* raw = nullptr;
        if (OrtStatus* status = api->SessionGetInputName(handle.session, i, handle.allocator, &raw))
            return fail(status);
        const QString name = takeName(raw);
        inputNames.append(name);
        OrtTypeInfo* typeInfo = nullptr;
        if (OrtStatus* status = api->SessionGetInputTypeInfo(handle.session, i, &typeInfo)) {
            api->ReleaseStatus(status);
            continue;
        }
        const OrtTensorTypeAndShapeInfo* tensorInfo = nullptr;
        size_t rank = 0;
        bool known = false;
        if (OrtStatus* status = api->CastTypeInfoToTensorInfo(typeInfo, &tensorInfo))
            api->ReleaseStatus(status);
        else if (tensorInfo) {
            if (OrtStatus* status = api->GetDimensionsCount(tensorInfo, &rank))
                api->ReleaseStatus(status);
            else
                known = true;
        }
        // tensorInfo points into typeInfo, so the rank has to be read before this release.
        api->ReleaseTypeInfo(typeInfo);
        if (!known)
            continue;
        // The first input of rank 4, such as [1,3,488,488], is taken as the image and the first of
        // rank 1 or 2, such as [1,4], as the shape. Later matches are ignored.
        if (rank == 4 && imageInput.isEmpty())
            imageInput = name;
        else if ((rank == 1 || rank == 2) && shapeInput.isEmpty()) {
            shapeInput = name;
            shapeInputRank = int(rank);
        }
    }
    // Without an input known to have rank 4, the first one in the model's order is used.
    if (imageInput.isEmpty() && !inputNames.isEmpty())
        imageInput = inputNames.first();

    size_t outputCount = 0;
    if (OrtStatus* status = api->SessionGetOutputCount(handle.session, &outputCount))
        return fail(status);
    for (size_t i = 0; i < outputCount; ++i) {
        char* raw = nullptr;
        if (OrtStatus* status = api->SessionGetOutputName(handle.session, i, handle.allocator, &raw))
            return fail(status);
        outputNames.append(takeName(raw));
    }
    // Exported models name their outputs after the export's last nodes; prefer those.
    for (const QString& name : std::as_const(outputNames)) {
        if (fetchNames.size() < 2 && (name.contains(QLatin1String("save_infer_model")) || name.contains(QLatin1String("scale_"))))
            fetchNames.append(name);
    }
    // A single match is dropped as well: outputs a, scale_0, b give one match, so the list becomes
    // a, scale_0. A model with one output leaves one name, which runTableSession treats as the
    // structure.
    if (fetchNames.size() < 2)
        fetchNames = outputNames.mid(0, 2);
    return true;
}

// Brings the table state to ready, or returns false with the reason in error. Nothing marks a
// failure as final, so the next call starts over and finds model files that were added in the
// meantime. A runtime that has loaded is kept between attempts. The caller must hold the table
// mutex.
bool LoadedTable::ensure()
{
    if (ready)
        return true;
    if (!runtime.api && !loadOrtRuntime(runtime, &error))
        return false;

    const QDir models(tableModelsDir());
    const QString modelPath = models.filePath(QString::fromLatin1(kModelFile));
    const QString dictionaryPath = models.filePath(QString::fromLatin1(kDictionaryFile));
    // Checked before a session is created, so a missing model gives the "not ready" text and not
    // the runtime's own message.
    if (!QFileInfo::exists(modelPath)) {
        error = notReadyText();
        qWarning().noquote() << "[Screenshot] table model missing under" << tableModelsDir();
        return false;
    }

    // An attempt that failed late has already filled these. Left in place, the old names would be
    // mixed with those of the new session.
    inputNames.clear();
    outputNames.clear();
    fetchNames.clear();
    imageInput.clear();
    shapeInput.clear();
    shapeInputRank = 0;
    QString openError;
    // create is used and not open, because this model can have several inputs and outputs and
    // readNames does the choosing.
    if (!handle.create(runtime, modelPath, &openError)) {
        error = openError.isEmpty() ? QStringLiteral("ORT error") : openError;
        qWarning().noquote() << "[Screenshot] table session open failed:" << error;
        return false;
    }
    if (!readNames()) {
        qWarning().noquote() << "[Screenshot] table session open failed:" << error;
        return false;
    }
    qDebug().noquote() << "[Screenshot] table session inputs=" << joined(inputNames) << "image=" << imageInput
                       << "shape=" << shapeInput << "outputs=" << joined(outputNames)
                       << "fetch=" << joined(fetchNames);
    if (imageInput.isEmpty() || fetchNames.isEmpty()) {
        // An earlier attempt's text would name the wrong cause.
        error = notReadyText();
        qWarning().noquote() << "[Screenshot] table session open failed:" << error;
        return false;
    }

    vocabulary = wrapTableStructureTokens(ocrReadDictFile(dictionaryPath));
    if (vocabulary.size() >= kMinVocabulary) {
        // Set only after the last check, so a half-loaded state never counts as ready.
        ready = true;
        error.clear();
        // An index of -1 in this line means the dictionary lacks that token.
        qDebug().noquote() << "[Screenshot] table dict size=" << vocabulary.size()
                           << "tr=" << vocabulary.indexOf(QStringLiteral("<tr>"))
                           << "td=" << vocabulary.indexOf(QStringLiteral("<td></td>"));
        return true;
    }
    error = notReadyText();
    qWarning().noquote() << "[Screenshot] table structure dict missing or too short:" << dictionaryPath
                         << "size=" << vocabulary.size();
    return false;
}

// Copies of the model's outputs, needed because the runtime's values are released before decoding
// starts. loc and locShape stay empty when the model has a single output.
struct TableTensors {
    std::vector<float> loc;
    std::vector<int64_t> locShape;
    std::vector<float> structure;
    std::vector<int64_t> structureShape;
};

// Only outputs of 32-bit floats are read; any other element type is refused, never read as floats.
bool readOutput(const OrtRuntime& runtime, OrtValue* value, std::vector<float>& data, std::vector<int64_t>& shape)
{
    OrtFloatOutput view;
    const bool read = readFloatOutput(runtime, value, view, nullptr);
    // Taken over even when the read is refused, so the caller can still log the shape.
    shape = view.shape;
    if (read)
        data.assign(view.data, view.data + view.count);
    return read;
}

// Runs the model once and copies its outputs into out. image must hold 3*488*488 = 714432 floats.
// The input tensors use the memory of image and shapeValues without copying it, so both must stay
// alive and unchanged until Run returns. error is written without a null check, and each early
// return first releases the values created so far.
bool runTableSession(LoadedTable* table, std::vector<float>& image, std::array<float, 4>& shapeValues,
                     TableTensors& out, QString* error)
{
    const OrtApi* api = table->runtime.api;
    OrtMemoryInfo* memoryInfo = nullptr;
    if (OrtStatus* status = api->CreateCpuMemoryInfo(OrtDeviceAllocator, OrtMemTypeDefault, &memoryInfo)) {
        *error = statusMessage(api, status);
        return false;
    }
    const int64_t imageShape[] = {1, 3, kInputSize, kInputSize};
    OrtValue* imageTensor = nullptr;
    if (OrtStatus* status = api->CreateTensorWithDataAsOrtValue(memoryInfo, image.data(), image.size() * sizeof(float),
                                                               imageShape, 4, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT,
                                                               &imageTensor)) {
        api->ReleaseMemoryInfo(memoryInfo);
        *error = statusMessage(api, status);
        return false;
    }
    OrtValue* shapeTensor = nullptr;
    if (!table->shapeInput.isEmpty()) {
        // The tensor's rank follows the model's declared input, so a rank-1 input gets [4] at once.
        const int64_t matrix[] = {1, 4};
        const int64_t vector[] = {4};
        const bool flat = table->shapeInputRank == 1;
        OrtStatus* status = api->CreateTensorWithDataAsOrtValue(
            memoryInfo, shapeValues.data(), sizeof(float) * 4, flat ? vector : matrix, flat ? 1 : 2,
            ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &shapeTensor);
        // If the declared rank is refused, the other one is tried, [1,4] in place of [4] or the
        // reverse. Only the second failure is reported.
        if (status) {
            api->ReleaseStatus(status);
            status = api->CreateTensorWithDataAsOrtValue(memoryInfo, shapeValues.data(), sizeof(float) * 4,
                                                         flat ? matrix : vector, flat ? 2 : 1,
                                                         ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &shapeTensor);
        }
        if (status) {
            api->ReleaseValue(imageTensor);
            api->ReleaseMemoryInfo(memoryInfo);
            *error = statusMessage(api, status);
            return false;
        }
    }

    // The arrays passed to Run hold bare pointers, so these byte arrays, and fetchBytes below,
    // must live until it returns.
    const QByteArray imageName = table->imageInput.toUtf8();
    const QByteArray shapeName = table->shapeInput.toUtf8();
    const char* inputNames[] = {imageName.constData(), shapeName.constData()};
    const OrtValue* inputs[] = {imageTensor, shapeTensor};
    // Without a shape input the count is 1, so the null second entries are not read.
    const size_t inputCount = shapeTensor ? 2 : 1;

    const QList<QString> fetch = table->fetchNames.isEmpty() ? table->outputNames.mid(0, 2) : table->fetchNames;
    QList<QByteArray> fetchBytes;
    std::vector<const char*> outputNames;
    for (const QString& name : fetch)
        fetchBytes.append(name.toUtf8());
    for (const QByteArray& name : std::as_const(fetchBytes))
        outputNames.push_back(name.constData());
    // Null entries ask the runtime to allocate the outputs itself; releaseOutputs gives them back
    // later.
    std::vector<OrtValue*> outputs(outputNames.size(), nullptr);

    OrtStatus* runStatus = api->Run(table->handle.session, nullptr, inputNames, inputs, inputCount,
                                    outputNames.data(), outputNames.size(), outputs.data());
    // The inputs are released before the status is looked at, so success and failure share the
    // same clean-up.
    api->ReleaseValue(imageTensor);
    if (shapeTensor)
        api->ReleaseValue(shapeTensor);
    api->ReleaseMemoryInfo(memoryInfo);
    auto releaseOutputs = [&] {
        for (OrtValue* value : outputs) {
            if (value)
                api->ReleaseValue(value);
        }
    };
    if (runStatus) {
        *error = statusMessage(api, runStatus);
        qWarning().noquote() << "[Screenshot] table ORT Run failed:" << *error;
        releaseOutputs();
        return false;
    }

    bool readable = false;
    // With two outputs the first is read as boxes and the second as structure; if the first is
    // refused, the second is not read and its shape is logged empty. A single output is taken as
    // the structure.
    if (outputs.size() >= 2)
        readable = readOutput(table->runtime, outputs[0], out.loc, out.locShape)
                   && readOutput(table->runtime, outputs[1], out.structure, out.structureShape);
    else if (outputs.size() == 1)
        readable = readOutput(table->runtime, outputs[0], out.structure, out.structureShape);
    qDebug().noquote() << "[Screenshot] table tensors locShape=" << shapeText(out.locShape)
                       << "structShape=" << shapeText(out.structureShape);
    releaseOutputs();
    if (!readable) {
        *error = QString::fromUtf8("表格结构输出无效");
        return false;
    }

    // Some exports list the structure output first; the box output's last dimension is 4 or 8.
    const auto last = [](const std::vector<int64_t>& shape) { return shape.back(); };
    // back() needs a non-empty shape, so the empty checks come first. For example, 1x300x50 read
    // as boxes and 1x300x8 read as structure are exchanged. If the first already ends in 4 or 8,
    // the order stays.
    if (!out.locShape.empty() && !out.structureShape.empty() && last(out.locShape) != 4 && last(out.locShape) != 8
        && (last(out.structureShape) == 4 || last(out.structureShape) == 8)) {
        std::swap(out.loc, out.structure);
        std::swap(out.locShape, out.structureShape);
        qDebug().noquote() << "[Screenshot] table tensors swapped locShape=" << shapeText(out.locShape)
                           << "structShape=" << shapeText(out.structureShape);
    }
    return true;
}

// Does one recognition with a table that ensure has made ready: scale and pad the image, run the
// model, check the output sizes, decode the grid, then add the text. A failed step returns a grid
// whose error says why.
TableGrid runRecognize(LoadedTable* table, const QImage& image)
{
    TableGrid result;
    result.ready = true;

    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // The matrix uses rgb's memory, so rgb must live until cvtColor has made its copy. The row
    // length is passed because QImage pads rows to four bytes: 5 pixels take 15 bytes but occupy
    // 16.
    const cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, rgb.bits(), size_t(rgb.bytesPerLine()));
    cv::Mat source;
    if (!view.empty())
        cv::cvtColor(view, source, cv::COLOR_RGB2BGR);
    if (source.empty()) {
        result.error = QString::fromUtf8("选区图像无效");
        return result;
    }

    const int height = source.rows;
    const int width = source.cols;
    int longest = std::max(height, width);
    if (longest < 2)
        longest = 1;
    const float scale = float(kInputSize) / float(longest);
    // The longer side becomes 488: a 976 by 300 image is scaled by 0.5 to 488 by 150. The lower
    // limit matters for very thin images: 2000 by 1 would otherwise round to a height of 0.
    const int scaledHeight = std::max(1, int(std::lround(height * scale)));
    const int scaledWidth = std::max(1, int(std::lround(width * scale)));

    // The scaled image sits in the top-left corner of the square input; the rest stays 0.
    std::vector<float> scaled;
    fillNchwNormalize(source, cv::Size(scaledWidth, scaledHeight), cv::Scalar(0.485, 0.456, 0.406),
                      cv::Scalar(0.229, 0.224, 0.225), scaled);
    const size_t plane = size_t(kInputSize) * kInputSize;
    const size_t scaledPlane = size_t(scaledWidth) * size_t(scaledHeight);
    std::vector<float> tensor(plane * 3, 0.0f);
    // Copied row by row because the row lengths differ, scaledWidth in the source and 488 in the
    // tensor. In the 488 by 150 example, rows 150 to 487 of each plane keep their zeros.
    for (size_t c = 0; c < 3; ++c) {
        for (int y = 0; y < scaledHeight; ++y) {
            const float* from = scaled.data() + c * scaledPlane + size_t(y) * size_t(scaledWidth);
            std::copy(from, from + scaledWidth, tensor.data() + c * plane + size_t(y) * kInputSize);
        }
    }
    // Original height and width, then the two ratios taken after rounding, so they can differ
    // slightly from scale. A 976 by 300 image gives 300, 976, 0.5, 0.5.
    std::array<float, 4> shapeValues{float(height), float(width), float(scaledHeight) / float(std::max(height, 1)),
                                     float(scaledWidth) / float(std::max(width, 1))};

    TableTensors tensors;
    QString runError;
    if (!runTableSession(table, tensor, shapeValues, tensors, &runError)) {
        result.error = runError.isEmpty() ? QString::fromUtf8("表格结构识别失败") : runError;
        return result;
    }

    const std::vector<int64_t>& structureShape = tensors.structureShape;
    const std::vector<int64_t>& locShape = tensors.locShape;
    // locDim starts at 4 so that a model without a box output reaches the decoder with 0 box rows
    // of a valid width.
    int64_t steps = 0, classes = 0, locSteps = 0, locDim = 4;
    // With three dimensions the first is skipped: 1x300x50 means 300 steps of 50 classes. With
    // two, 300x50 means the same.
    if (structureShape.size() >= 3) {
        steps = structureShape[1];
        classes = structureShape[2];
    } else if (structureShape.size() == 2) {
        steps = structureShape[0];
        classes = structureShape[1];
    }
    if (locShape.size() >= 3) {
        locSteps = locShape[1];
        locDim = locShape.back();
    } else if (locShape.size() == 2) {
        locSteps = locShape[0];
        locDim = locShape[1];
    }
    // Keeps the decoder within the data: 300 steps of 50 classes need at least 15000 floats.
    if (steps < 1 || classes < 2 || int64_t(tensors.structure.size()) < steps * classes) {
        result.error = QString::fromUtf8("未识别到表格");
        qWarning().noquote() << "[Screenshot] table decode aborted time=" << steps << "classes=" << classes
                             << "structSize=" << tensors.structure.size() << "dict=" << table->vocabulary.size();
        return result;
    }
    // The box output must hold every row the decoder may read.
    if (locDim < 4 || int64_t(tensors.loc.size()) < locSteps * locDim)
        locSteps = 0;

    QList<QString> tokens;
    // Replaces the whole result, the ready flag included. The sizes are capped at INT_MAX because
    // the decoder takes int.
    result = decodeSlaNetStructure(table->vocabulary, tensors.loc.empty() ? nullptr : tensors.loc.data(),
                                   int(std::min<int64_t>(locSteps, INT_MAX)), int(std::min<int64_t>(locDim, INT_MAX)),
                                   tensors.structure.data(), int(std::min<int64_t>(steps, INT_MAX)),
                                   int(std::min<int64_t>(classes, INT_MAX)), width, height, kInputSize, &tokens);
    qDebug().noquote() << "[Screenshot] table decode dict=" << table->vocabulary.size() << "tokens=" << joined(tokens)
                       << "rows=" << result.rows << "cols=" << result.cols << "cells=" << result.cells.size();
    // A grid that failed to decode has no use for text, so the OCR run is skipped.
    if (!result.error.isEmpty())
        return result;

    // Gets the original image and not the scaled copy, so its boxes are in the same pixels as the
    // width and height given to the decoder. If it finds no lines, the grid is still returned,
    // with empty cell texts.
    const OcrResult ocr = OcrEngine::instance()->recognize(image);
    QList<QRectF> boxes;
    QList<QString> texts;
    for (const OcrLine& line : ocr.lines) {
        boxes.append(line.box);
        texts.append(line.text);
    }
    assignTextBoxesToTableCells(&result, boxes, texts);
    return result;
}

} // namespace

// Worked out anew on each call, so ensure follows a change of the runtime root until loading has
// succeeded.
QString tableModelsDir()
{
    return QDir(ocrRuntimeRoot()).filePath(QStringLiteral("models"));
}

TableEngine* TableEngine::instance()
{
    static TableEngine engine;
    return &engine;
}

TableGrid TableEngine::recognize(const QImage& input) const
{
    // Converted before the lock: a large QImage conversion may wait for the global thread
    // pool, whose threads can all be waiting for this lock. Later conversions of the same
    // format are no-ops.
    const QImage image = input.isNull() ? QImage() : input.convertToFormat(QImage::Format_RGB888);
    QMutexLocker locker(&tableMutex());
    LoadedTable& table = loadedTable();
    if (!table.ensure()) {
        TableGrid grid;
        grid.ready = false;
        grid.error = table.error.isEmpty() ? notReadyText() : table.error;
        return grid;
    }
    // Tested after ensure, so missing resources are reported first even when the image is null
    // too. Here ready stays true, because only the input is at fault.
    if (image.isNull()) {
        qWarning() << "[Screenshot] table OCR aborted: image is null";
        TableGrid grid;
        grid.ready = true;
        grid.error = QString::fromUtf8("选区图像无效");
        return grid;
    }
    return runRecognize(&table, image);
}

// Not a cheap query: the first call may load the runtime and create the session, and each call
// waits for a recognition in progress.
bool TableEngine::resourcesReady() const
{
    QMutexLocker locker(&tableMutex());
    return loadedTable().ensure();
}

// Tries to load first, so the text describes the present state and not an old attempt. After a
// successful load error is empty and the general "not ready" text is returned, so ask
// resourcesReady whether the engine can be used.
QString TableEngine::resourceError() const
{
    QMutexLocker locker(&tableMutex());
    LoadedTable& table = loadedTable();
    table.ensure();
    return table.error.isEmpty() ? notReadyText() : table.error;
}
