#pragma once

#include "OnnxRuntimeApi.h"

#include <QString>

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

// What differs from engine to engine in the runtime binding: its log id and thread count, the texts
// it reports and logs. Texts are produced when a failure happens, in the UI language of that moment.
struct OrtEngineValues {
    // OutputEmpty: a model output without elements or of another element type than float.
    enum class Failure { LoadFailed, EntryMissing, GetApiInvalid, ApiMismatch, OutputEmpty };

    const char* logId = "";
    int intraOpThreads = 2;
    GraphOptimizationLevel optimization = ORT_ENABLE_ALL;
    QString (*failureText)(Failure failure) = nullptr;
    const char* loadFailedLog = "";       // followed by the failure text
    const char* teardownWithoutApiLog = ""; // a handle destroyed without ever being opened
    // Whether the intra-op threads spin while they wait for work. Spinning saves a wake-up per
    // operator on an idle machine; on a busy one the spinning threads take the processor from the
    // thread that has the work.
    bool spinning = true;
    // Whether the runtime plans one memory block per input shape and keeps the plan. For models
    // read at a new size nearly every run (text lines of every width) the plans only pile up.
    bool memoryPattern = true;
};

// One engine's binding to the loaded library. The library is never unloaded.
struct OrtRuntime {
    explicit OrtRuntime(const OrtEngineValues& engineValues) : values(engineValues) {}

    const OrtEngineValues& values;
    const OrtApi* api = nullptr; // non-null once the runtime is loaded
    void* module = nullptr;
};

// The library's file name inside the runtime root.
extern const char* const kOnnxRuntimeLibraryName;

// Loads the library from the runtime root and asks it for API version 20; only while api is null.
// On failure returns false with the engine's text for the step that failed, and logs it.
bool loadOrtRuntime(OrtRuntime& runtime, QString* error);

// One model's session, with the environment and options it was created with. Not copied or moved.
class OrtSessionHandle
{
public:
    explicit OrtSessionHandle(const OrtEngineValues& values);
    ~OrtSessionHandle();
    OrtSessionHandle(const OrtSessionHandle&) = delete;
    OrtSessionHandle& operator=(const OrtSessionHandle&) = delete;

    // True when the session is ready to run. A failing runtime call writes its message to *error;
    // a model whose first input or output has no name fails without a message.
    bool open(const OrtRuntime& runtime, const QString& modelPath, QString* error);

    // The first half of open(): environment, options, session and allocator, after releasing
    // whatever an earlier attempt left; the input and output names stay empty.
    bool create(const OrtRuntime& runtime, const QString& modelPath, QString* error);

    // Releases the session, its options and environment (and with them the memory the session
    // kept for its runs); open() makes a new one.
    void close();

    // For handles destroyed at process exit: by then the library's own static state is gone and
    // releasing into it crashes, so the objects are left to the end of the process instead.
    void abandonAtExit();

    const OrtEngineValues& values;
    const OrtApi* api = nullptr;
    OrtSession* session = nullptr;
    OrtEnv* env = nullptr;
    OrtSessionOptions* options = nullptr;
    OrtAllocator* allocator = nullptr; // the library's default allocator; never released
    QString inputName;
    QString outputName;

private:
    void release();
};

// The message of a failing status ("ORT error" when it has none); releases the status.
QString statusMessage(const OrtApi* api, OrtStatus* status);

// An output tensor of 32-bit floats, viewed in place: valid until the output value is released.
struct OrtFloatOutput {
    const float* data = nullptr;
    size_t count = 0;
    std::vector<int64_t> shape;
};

// Reads an output's dimensions and, when its elements are 32-bit floats, where they are. An output
// without elements, or of another element type (float16, int8, ...), is refused with the engine's
// text for an unusable output; it is never read as floats. shape holds the dimensions read.
bool readFloatOutput(const OrtRuntime& runtime, OrtValue* value, OrtFloatOutput& out, QString* error);

// Runs the session once on the first input with a float tensor of four dimensions that views
// input (no copy), and copies the first output's values and dimensions out. The output must hold
// 32-bit floats (readFloatOutput).
bool runSession(const OrtRuntime& runtime, const OrtSessionHandle& handle, const std::vector<float>& input,
                const std::vector<int64_t>& shape, std::vector<float>& output,
                std::vector<int64_t>& outputShape, QString* error);

// Runs the session once, feeding inputName a float tensor of four dimensions that views input
// (no copy), and hands the output named outputName to readOutput before releasing it. The input
// and output names must belong to the handle's model.
bool runSessionWithOutput(const OrtRuntime& runtime, const OrtSessionHandle& handle, const QString& inputName,
                          const QString& outputName, const std::vector<float>& input,
                          const std::vector<int64_t>& shape, const std::function<void(OrtValue*)>& readOutput,
                          QString* error);

// Resizes an 8-bit BGR image to size and writes it as one planar RGB batch (channel, row, column),
// each value scaled to [0, 1] and normalised by the channel's mean and standard deviation.
void fillNchwNormalize(const cv::Mat& bgr, const cv::Size& size, const cv::Scalar& mean,
                       const cv::Scalar& stdDev, std::vector<float>& out);
