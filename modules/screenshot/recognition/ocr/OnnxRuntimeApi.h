#pragma once

// The part of the ONNX Runtime C API that the recognition engines call. The program never links
// ONNX Runtime and no distribution ships its header, so the function table is declared here: the
// library hands out a table of function pointers, and a slot is found by its position alone.
// Positions follow onnxruntime_c_api.h (API version 20, ONNX Runtime 1.20); slots the engines do
// not call are kept as anonymous placeholders so that the ones they call land where the library
// put them. tst_OrtApiBinding calls every typed slot on the real library.

#include <cstddef>
#include <cstdint>

extern "C" {

struct OrtEnv;
struct OrtStatus;
struct OrtMemoryInfo;
struct OrtSession;
struct OrtValue;
struct OrtRunOptions;
struct OrtTensorTypeAndShapeInfo;
struct OrtSessionOptions;
struct OrtModelMetadata;
struct OrtTypeInfo;

enum OrtLoggingLevel {
    ORT_LOGGING_LEVEL_VERBOSE = 0,
    ORT_LOGGING_LEVEL_INFO = 1,
    ORT_LOGGING_LEVEL_WARNING = 2,
    ORT_LOGGING_LEVEL_ERROR = 3,
    ORT_LOGGING_LEVEL_FATAL = 4,
};

enum GraphOptimizationLevel {
    ORT_DISABLE_ALL = 0,
    ORT_ENABLE_BASIC = 1,
    ORT_ENABLE_EXTENDED = 2,
    ORT_ENABLE_ALL = 99,
};

enum OrtAllocatorType {
    OrtInvalidAllocator = -1,
    OrtDeviceAllocator = 0,
    OrtArenaAllocator = 1,
};

enum OrtMemType {
    OrtMemTypeCPUInput = -2,
    OrtMemTypeCPUOutput = -1,
    OrtMemTypeDefault = 0,
};

// The element types the engines read; values are the ONNX TensorProto data types.
enum ONNXTensorElementDataType {
    ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED = 0,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT = 1,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32 = 6,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64 = 7,
};

struct OrtAllocator {
    uint32_t version;
    void* (*Alloc)(OrtAllocator* self, size_t size);
    void (*Free)(OrtAllocator* self, void* p);
    const OrtMemoryInfo* (*Info)(const OrtAllocator* self);
};

struct OrtApi;

struct OrtApiBase {
    const OrtApi* (*GetApi)(uint32_t version);
    const char* (*GetVersionString)();
};

// The library's one exported entry point ("OrtGetApiBase").
using OrtGetApiBaseFunction = const OrtApiBase* (*)();

// A slot the engines never call; only its size matters.
using OrtUnusedSlot = void (*)();

struct OrtApi {
    OrtUnusedSlot CreateStatus;                                                               // 0
    OrtUnusedSlot GetErrorCode;                                                               // 1
    const char* (*GetErrorMessage)(const OrtStatus* status);                                  // 2
    OrtStatus* (*CreateEnv)(OrtLoggingLevel level, const char* logId, OrtEnv** out);          // 3
    OrtUnusedSlot slots4to6[3]; // CreateEnvWithCustomLogger .. DisableTelemetryEvents
    // The model path is in the platform's file-name encoding (UTF-16 only on Windows).
    OrtStatus* (*CreateSession)(const OrtEnv* env, const char* modelPath,
                                const OrtSessionOptions* options, OrtSession** out);          // 7
    OrtUnusedSlot CreateSessionFromArray;                                                     // 8
    OrtStatus* (*Run)(OrtSession* session, const OrtRunOptions* runOptions,
                      const char* const* inputNames, const OrtValue* const* inputs, size_t inputCount,
                      const char* const* outputNames, size_t outputCount, OrtValue** outputs); // 9
    OrtStatus* (*CreateSessionOptions)(OrtSessionOptions** out);                              // 10
    OrtUnusedSlot slots11to16[6]; // SetOptimizedModelFilePath .. EnableMemPattern
    OrtStatus* (*DisableMemPattern)(OrtSessionOptions* options);                              // 17
    OrtUnusedSlot slots18to22[5]; // EnableCpuMemArena .. SetSessionLogSeverityLevel
    OrtStatus* (*SetSessionGraphOptimizationLevel)(OrtSessionOptions* options,
                                                   GraphOptimizationLevel level);             // 23
    OrtStatus* (*SetIntraOpNumThreads)(OrtSessionOptions* options, int threads);              // 24
    OrtUnusedSlot slots25to29[5]; // SetInterOpNumThreads .. RegisterCustomOpsLibrary
    OrtStatus* (*SessionGetInputCount)(const OrtSession* session, size_t* out);               // 30
    OrtStatus* (*SessionGetOutputCount)(const OrtSession* session, size_t* out);              // 31
    OrtUnusedSlot SessionGetOverridableInitializerCount;                                      // 32
    OrtStatus* (*SessionGetInputTypeInfo)(const OrtSession* session, size_t index,
                                          OrtTypeInfo** out);                                 // 33
    OrtUnusedSlot slots34to35[2]; // SessionGetOutputTypeInfo, SessionGetOverridableInitializerTypeInfo
    OrtStatus* (*SessionGetInputName)(const OrtSession* session, size_t index,
                                      OrtAllocator* allocator, char** out);                   // 36
    OrtStatus* (*SessionGetOutputName)(const OrtSession* session, size_t index,
                                       OrtAllocator* allocator, char** out);                  // 37
    OrtUnusedSlot slots38to48[11]; // SessionGetOverridableInitializerName .. CreateTensorAsOrtValue
    OrtStatus* (*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo* info, void* data, size_t dataBytes,
                                                 const int64_t* shape, size_t shapeCount,
                                                 ONNXTensorElementDataType type, OrtValue** out); // 49
    OrtUnusedSlot IsTensor;                                                                   // 50
    OrtStatus* (*GetTensorMutableData)(OrtValue* value, void** out);                          // 51
    OrtUnusedSlot slots52to54[3]; // FillStringTensor .. GetStringTensorContent
    // The result belongs to the type information; it is not released on its own.
    OrtStatus* (*CastTypeInfoToTensorInfo)(const OrtTypeInfo* info,
                                           const OrtTensorTypeAndShapeInfo** out);            // 55
    OrtUnusedSlot slots56to59[4]; // GetOnnxTypeFromTypeInfo .. SetDimensions
    OrtStatus* (*GetTensorElementType)(const OrtTensorTypeAndShapeInfo* info,
                                       ONNXTensorElementDataType* out);                       // 60
    OrtStatus* (*GetDimensionsCount)(const OrtTensorTypeAndShapeInfo* info, size_t* out);     // 61
    OrtStatus* (*GetDimensions)(const OrtTensorTypeAndShapeInfo* info, int64_t* values,
                                size_t count);                                                // 62
    OrtUnusedSlot GetSymbolicDimensions;                                                      // 63
    OrtStatus* (*GetTensorShapeElementCount)(const OrtTensorTypeAndShapeInfo* info, size_t* out); // 64
    OrtStatus* (*GetTensorTypeAndShape)(const OrtValue* value, OrtTensorTypeAndShapeInfo** out);  // 65
    OrtUnusedSlot slots66to68[3]; // GetTypeInfo .. CreateMemoryInfo
    OrtStatus* (*CreateCpuMemoryInfo)(OrtAllocatorType type, OrtMemType memType,
                                      OrtMemoryInfo** out);                                   // 69
    OrtUnusedSlot slots70to77[8]; // CompareMemoryInfo .. AllocatorGetInfo
    OrtStatus* (*GetAllocatorWithDefaultOptions)(OrtAllocator** out);                         // 78
    OrtUnusedSlot slots79to91[13]; // AddFreeDimensionOverride .. KernelContext_GetOutput
    void (*ReleaseEnv)(OrtEnv* env);                                                          // 92
    void (*ReleaseStatus)(OrtStatus* status);                                                 // 93
    void (*ReleaseMemoryInfo)(OrtMemoryInfo* info);                                           // 94
    void (*ReleaseSession)(OrtSession* session);                                              // 95
    void (*ReleaseValue)(OrtValue* value);                                                    // 96
    OrtUnusedSlot ReleaseRunOptions;                                                          // 97
    void (*ReleaseTypeInfo)(OrtTypeInfo* info);                                               // 98
    void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo* info);                   // 99
    void (*ReleaseSessionOptions)(OrtSessionOptions* options);                                // 100
    OrtUnusedSlot slots101to110[10]; // ReleaseCustomOpDomain .. SessionEndProfiling
    OrtStatus* (*SessionGetModelMetadata)(const OrtSession* session, OrtModelMetadata** out); // 111
    OrtUnusedSlot slots112to115[4]; // ModelMetadataGetProducerName .. ModelMetadataGetDescription
    // Sets *value to null when the key is absent.
    OrtStatus* (*ModelMetadataLookupCustomMetadataMap)(const OrtModelMetadata* metadata,
                                                       OrtAllocator* allocator, const char* key,
                                                       char** value);                         // 116
    OrtUnusedSlot ModelMetadataGetVersion;                                                    // 117
    void (*ReleaseModelMetadata)(OrtModelMetadata* metadata);                                 // 118
    OrtUnusedSlot slots119to129[11]; // CreateEnvWithGlobalThreadPools .. FillStringTensorElement
    OrtStatus* (*AddSessionConfigEntry)(OrtSessionOptions* options, const char* key,
                                        const char* value);                                   // 130
};

} // extern "C"

// The placeholder arrays above must add up to the positions written beside the typed slots.
#define LM_ORT_SLOT(name, index) static_assert(offsetof(OrtApi, name) == (index) * sizeof(void*), #name)
LM_ORT_SLOT(GetErrorMessage, 2);
LM_ORT_SLOT(CreateEnv, 3);
LM_ORT_SLOT(CreateSession, 7);
LM_ORT_SLOT(Run, 9);
LM_ORT_SLOT(CreateSessionOptions, 10);
LM_ORT_SLOT(SetSessionGraphOptimizationLevel, 23);
LM_ORT_SLOT(SetIntraOpNumThreads, 24);
LM_ORT_SLOT(SessionGetInputCount, 30);
LM_ORT_SLOT(SessionGetOutputCount, 31);
LM_ORT_SLOT(SessionGetInputTypeInfo, 33);
LM_ORT_SLOT(SessionGetInputName, 36);
LM_ORT_SLOT(SessionGetOutputName, 37);
LM_ORT_SLOT(CreateTensorWithDataAsOrtValue, 49);
LM_ORT_SLOT(GetTensorMutableData, 51);
LM_ORT_SLOT(CastTypeInfoToTensorInfo, 55);
LM_ORT_SLOT(GetTensorElementType, 60);
LM_ORT_SLOT(GetDimensionsCount, 61);
LM_ORT_SLOT(GetDimensions, 62);
LM_ORT_SLOT(GetTensorShapeElementCount, 64);
LM_ORT_SLOT(GetTensorTypeAndShape, 65);
LM_ORT_SLOT(CreateCpuMemoryInfo, 69);
LM_ORT_SLOT(GetAllocatorWithDefaultOptions, 78);
LM_ORT_SLOT(ReleaseEnv, 92);
LM_ORT_SLOT(ReleaseStatus, 93);
LM_ORT_SLOT(ReleaseMemoryInfo, 94);
LM_ORT_SLOT(ReleaseSession, 95);
LM_ORT_SLOT(ReleaseValue, 96);
LM_ORT_SLOT(ReleaseTypeInfo, 98);
LM_ORT_SLOT(ReleaseTensorTypeAndShapeInfo, 99);
LM_ORT_SLOT(ReleaseSessionOptions, 100);
LM_ORT_SLOT(SessionGetModelMetadata, 111);
LM_ORT_SLOT(ModelMetadataLookupCustomMetadataMap, 116);
LM_ORT_SLOT(ReleaseModelMetadata, 118);
LM_ORT_SLOT(AddSessionConfigEntry, 130);
LM_ORT_SLOT(DisableMemPattern, 17);
#undef LM_ORT_SLOT

// The version every engine asks the library for.
constexpr uint32_t kOrtApiVersion = 20;
