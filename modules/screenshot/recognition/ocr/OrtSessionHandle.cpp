/*
 * Binds ONNX Runtime at run time and runs one model's session on float image tensors.
 * loadOrtRuntime fills OrtRuntime::api, on which everything else depends; OrtSessionHandle then
 * builds environment, options and session from it, and runSession feeds the tensor that
 * fillNchwNormalize lays out. A run goes through runSessionWithOutput, which owns the tensors and
 * lends the output to a callback, where readFloatOutput views it. In the C API a null status means
 * success and a non-null one must be released, so each call passes through a small lambda that
 * either reports the status or drops it.
 */
#include "OrtSessionHandle.h"

#include "OcrRuntimeRoot.h"

#include <platform/DynamicLibrary.h>

#include <QDebug>
#include <QDir>
#include <QFile>

#include <opencv2/imgproc.hpp>

const char* const kOnnxRuntimeLibraryName = "libonnxruntime.so.1";

namespace {

// An engine that sets no failureText gets an empty message instead of a call through a null
// pointer.
QString failure(const OrtEngineValues& values, OrtEngineValues::Failure which)
{
    return values.failureText ? values.failureText(which) : QString();
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

// Each step needs the result of the one before: library, entry point, base table, versioned table.
// api is assigned only by the last step, so a failure at any step leaves it null and a later call
// tries again from the start.
bool loadOrtRuntime(OrtRuntime& runtime, QString* error)
{
    if (runtime.api)
        return true;
    using Failure = OrtEngineValues::Failure;
    const OrtEngineValues& values = runtime.values;
    // Always returns false, so a failing step can report, log and leave in one return statement.
    auto fail = [&](Failure which) {
        const QString text = failure(values, which);
        setError(error, text);
        qWarning().noquote() << values.loadFailedLog << text;
        return false;
    };

    const QString path = QDir(ocrRuntimeRoot()).filePath(QString::fromLatin1(kOnnxRuntimeLibraryName));
    const DynamicLibrary::LoadResult loaded = DynamicLibrary::load(path);
    runtime.module = loaded.handle;
    if (!loaded) {
        qDebug().noquote() << "[Screenshot] ONNX Runtime not loadable from" << path << ":" << loaded.error;
        return fail(Failure::LoadFailed);
    }
    const auto getApiBase = reinterpret_cast<OrtGetApiBaseFunction>(
        DynamicLibrary::resolve(loaded.handle, "OrtGetApiBase"));
    if (!getApiBase)
        return fail(Failure::EntryMissing);
    const OrtApiBase* base = getApiBase();
    if (!base || !base->GetApi)
        return fail(Failure::GetApiInvalid);
    // GetApi returns null when the library does not support the requested version, which is
    // reported as ApiMismatch.
    runtime.api = base->GetApi(kOrtApiVersion);
    if (!runtime.api)
        return fail(Failure::ApiMismatch);
    return true;
}

// The message is owned by the status, so it is copied into a QString before the status is
// released. The status must be non-null and must not be used afterwards.
QString statusMessage(const OrtApi* api, OrtStatus* status)
{
    const char* message = api->GetErrorMessage(status);
    const QString text = message ? QString::fromUtf8(message) : QStringLiteral("ORT error");
    api->ReleaseStatus(status);
    return text;
}

OrtSessionHandle::OrtSessionHandle(const OrtEngineValues& engineValues) : values(engineValues) {}

// api is set by create(), so a null api means there is nothing to release and no table to release
// it with.
OrtSessionHandle::~OrtSessionHandle()
{
    if (!api) {
        qWarning().noquote() << values.teardownWithoutApiLog;
        return;
    }
    release();
}

// Releases in the reverse of the order create() builds: session, options, environment. The null
// checks cover a create() that stopped halfway, and clearing the pointers makes a second call
// harmless. Requires a non-null api, which stays set.
void OrtSessionHandle::release()
{
    if (session)
        api->ReleaseSession(session);
    if (options)
        api->ReleaseSessionOptions(options);
    if (env)
        api->ReleaseEnv(env);
    session = nullptr;
    options = nullptr;
    env = nullptr;
    inputName.clear();
    outputName.clear();
}

void OrtSessionHandle::close()
{
    if (api)
        release();
}

// Only the pointers are dropped; api stays set, so the destructor takes its normal path and
// release() finds nothing to do.
void OrtSessionHandle::abandonAtExit()
{
    session = nullptr;
    options = nullptr;
    env = nullptr;
}

// Builds in dependency order and returns at the first failure. Objects made up to then stay in the
// members, to be released by the next create(), by close() or by the destructor.
bool OrtSessionHandle::create(const OrtRuntime& runtime, const QString& modelPath, QString* error)
{
    // Must come before api is replaced, because the old objects are released through the table
    // that made them.
    if (api && (session || options || env))
        release();
    // A null api returns false without writing *error; the runtime has to be loaded first.
    api = runtime.api;
    if (!api)
        return false;

    // Returns true on failure, after moving the status's message into *error and releasing it.
    auto failed = [&](OrtStatus* status) {
        if (!status)
            return false;
        setError(error, statusMessage(api, status));
        return true;
    };
    // For tuning calls: a refused setting leaves the session usable, but its status still has to
    // be released.
    auto ignore = [&](OrtStatus* status) {
        if (status)
            api->ReleaseStatus(status);
    };

    if (failed(api->CreateEnv(ORT_LOGGING_LEVEL_WARNING, values.logId, &env)))
        return false;
    if (failed(api->CreateSessionOptions(&options)))
        return false;
    // Options take effect when the session is created, so they are all set before CreateSession.
    ignore(api->SetIntraOpNumThreads(options, values.intraOpThreads));
    ignore(api->SetSessionGraphOptimizationLevel(options, values.optimization));
    if (!values.memoryPattern)
        ignore(api->DisableMemPattern(options));
    // An entry is written only to turn spinning off; otherwise the library's default stands.
    if (!values.spinning)
        ignore(api->AddSessionConfigEntry(options, "session.intra_op.allow_spinning", "0"));
    // The encoded path is a temporary that lives until the end of this full expression, long
    // enough for the call.
    if (failed(api->CreateSession(env, QFile::encodeName(modelPath).constData(), options, &session)))
        return false;
    return !failed(api->GetAllocatorWithDefaultOptions(&allocator));
}

// Completes create() by looking up the names of input 0 and output 0, which runSession later
// passes to Run.
bool OrtSessionHandle::open(const OrtRuntime& runtime, const QString& modelPath, QString* error)
{
    if (!create(runtime, modelPath, error))
        return false;
    auto failed = [&](OrtStatus* status) {
        if (!status)
            return false;
        setError(error, statusMessage(api, status));
        return true;
    };

    // The library allocates each name with the allocator passed in, so it must be freed by that
    // same allocator once copied.
    auto takeName = [&](char* raw) {
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (raw)
            allocator->Free(allocator, raw);
        return name;
    };
    char* rawInput = nullptr;
    if (failed(api->SessionGetInputName(session, 0, allocator, &rawInput)))
        return false;
    inputName = takeName(rawInput);
    char* rawOutput = nullptr;
    if (failed(api->SessionGetOutputName(session, 0, allocator, &rawOutput)))
        return false;
    outputName = takeName(rawOutput);
    return !inputName.isEmpty() && !outputName.isEmpty();
}

// Returns true once the run itself succeeded; whether the callback could use the output is for the
// callback to record, as runSession does.
bool runSessionWithOutput(const OrtRuntime& runtime, const OrtSessionHandle& handle, const QString& inputName,
                          const QString& outputName, const std::vector<float>& input,
                          const std::vector<int64_t>& shape, const std::function<void(OrtValue*)>& readOutput,
                          QString* error)
{
    const OrtApi* api = runtime.api;
    if (!api || !handle.session || shape.size() != 4) {
        setError(error, QStringLiteral("ORT error"));
        return false;
    }
    auto failed = [&](OrtStatus* status) {
        if (!status)
            return false;
        setError(error, statusMessage(api, status));
        return true;
    };

    // Describes where the input lies (CPU memory), not a buffer of its own.
    OrtMemoryInfo* memoryInfo = nullptr;
    if (failed(api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memoryInfo)))
        return false;
    // The size is passed in bytes: a 1x3x48x320 input has 46080 floats, so 184320 bytes. The
    // vector must stay alive and unresized until Run returns.
    OrtValue* inputTensor = nullptr;
    // The tensor is a view of the caller's vector; ONNX Runtime does not write to inputs.
    if (failed(api->CreateTensorWithDataAsOrtValue(memoryInfo, const_cast<float*>(input.data()),
                                                   input.size() * sizeof(float), shape.data(), shape.size(),
                                                   ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &inputTensor))) {
        api->ReleaseMemoryInfo(memoryInfo);
        return false;
    }

    // These byte arrays own the text behind the name pointers and must outlive the Run call.
    const QByteArray input8 = inputName.toUtf8();
    const QByteArray output8 = outputName.toUtf8();
    const char* inputNames[] = {input8.constData()};
    const char* outputNames[] = {output8.constData()};
    const OrtValue* inputs[] = {inputTensor};
    // Starts null so that Run allocates the output itself; this function then has to release it.
    OrtValue* outputTensor = nullptr;
    // The status is kept and examined only after the input tensor and memory info are released, so
    // both outcomes free them.
    OrtStatus* runStatus = api->Run(handle.session, nullptr, inputNames, inputs, 1, outputNames, 1, &outputTensor);
    api->ReleaseValue(inputTensor);
    api->ReleaseMemoryInfo(memoryInfo);
    if (failed(runStatus)) {
        if (outputTensor)
            api->ReleaseValue(outputTensor);
        return false;
    }
    if (readOutput)
        readOutput(outputTensor);
    api->ReleaseValue(outputTensor);
    return true;
}

// A failed query leaves its default (zero or UNDEFINED), which ends in the refusal below instead
// of a read of unknown data.
bool readFloatOutput(const OrtRuntime& runtime, OrtValue* value, OrtFloatOutput& out, QString* error)
{
    const OrtApi* api = runtime.api;
    out = OrtFloatOutput();
    if (!api || !value) {
        setError(error, failure(runtime.values, OrtEngineValues::Failure::OutputEmpty));
        return false;
    }
    OrtTensorTypeAndShapeInfo* info = nullptr;
    // Unlike the queries below, this one ends the read on failure, since they all need info.
    if (OrtStatus* status = api->GetTensorTypeAndShape(value, &info)) {
        setError(error, statusMessage(api, status));
        return false;
    }
    auto ignore = [&](OrtStatus* status) {
        if (status)
            api->ReleaseStatus(status);
    };
    size_t dimensionCount = 0;
    ignore(api->GetDimensionsCount(info, &dimensionCount));
    out.shape.assign(dimensionCount, 0);
    if (dimensionCount > 0)
        ignore(api->GetDimensions(info, out.shape.data(), dimensionCount));
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    ignore(api->GetTensorElementType(info, &type));
    size_t elementCount = 0;
    ignore(api->GetTensorShapeElementCount(info, &elementCount));
    // The type information is separate from the tensor, so it can go before the data pointer is
    // fetched.
    api->ReleaseTensorTypeAndShapeInfo(info);
    // Element counts are those of the output's own type: reading a half-precision or byte tensor
    // as floats would run past its data.
    void* data = nullptr;
    if (type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT && elementCount > 0)
        ignore(api->GetTensorMutableData(value, &data));
    // data stays null for a wrong type, for zero elements and for a failed call alike; only the
    // wrong type is logged as well. out.shape keeps the dimensions read.
    if (!data) {
        if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
            qWarning().noquote() << "[Screenshot] ONNX output refused: element type" << int(type) << "is not float";
        setError(error, failure(runtime.values, OrtEngineValues::Failure::OutputEmpty));
        return false;
    }
    out.data = static_cast<const float*>(data);
    out.count = elementCount;
    return true;
}

bool runSession(const OrtRuntime& runtime, const OrtSessionHandle& handle, const std::vector<float>& input,
                const std::vector<int64_t>& shape, std::vector<float>& output,
                std::vector<int64_t>& outputShape, QString* error)
{
    // The callback cannot return a result, so success and message travel through these two
    // captured variables.
    bool read = false;
    QString readError;
    // Copies inside the callback because the view dies when the output is released right after it.
    // If the read is refused, outputShape is still set but output keeps its old contents.
    auto copy = [&](OrtValue* outputTensor) {
        OrtFloatOutput view;
        read = readFloatOutput(runtime, outputTensor, view, &readError);
        outputShape = view.shape;
        if (read)
            output.assign(view.data, view.data + view.count);
    };
    if (!runSessionWithOutput(runtime, handle, handle.inputName, handle.outputName, input, shape, copy, error))
        return false;
    if (!read)
        setError(error, readError);
    return read;
}

// Channels are swapped to RGB before normalising, so mean[0] and stdDev[0] apply to red. With mean
// 0.5 and deviation 0.5, a byte of 255 becomes 1.0 and a byte of 0 becomes -1.0. Deviations must
// not be zero.
void fillNchwNormalize(const cv::Mat& bgr, const cv::Size& size, const cv::Scalar& mean,
                       const cv::Scalar& stdDev, std::vector<float>& out)
{
    cv::Mat resized;
    cv::resize(bgr, resized, size, 0, 0, cv::INTER_LINEAR);
    cv::Mat rgb;
    cv::cvtColor(resized, rgb, cv::COLOR_BGR2RGB);
    cv::Mat scaled;
    rgb.convertTo(scaled, CV_32FC3, 1.0 / 255.0);

    const int rows = scaled.rows;
    const int cols = scaled.cols;
    // Values per channel. In an image 4 wide and 2 high a plane is 8, so channel 2 at row 1,
    // column 3 lands at 2 * 8 + 7 = 23, the last of 24.
    const size_t plane = size_t(rows) * size_t(cols);
    out.assign(plane * 3, 0.0f);
    for (int y = 0; y < rows; ++y) {
        const cv::Vec3f* row = scaled.ptr<cv::Vec3f>(y);
        for (int x = 0; x < cols; ++x) {
            const size_t at = size_t(y) * size_t(cols) + size_t(x);
            for (int c = 0; c < 3; ++c)
                out[size_t(c) * plane + at] = float((double(row[x][c]) - mean[c]) / stdDev[c]);
        }
    }
}
