// Stand-ins for a broken ONNX Runtime library, one per build of this file (FAKE_ORT_MODE):
// 0 exports no entry point, 1 an entry point that returns no API base, 2 an API base that
// offers no API version at all.
#include "OnnxRuntimeApi.h"

#define FAKE_ORT_EXPORT extern "C" __attribute__((visibility("default")))

#if FAKE_ORT_MODE == 0
FAKE_ORT_EXPORT int FakeOrtNothingHere()
{
    return 0;
}
#elif FAKE_ORT_MODE == 1
FAKE_ORT_EXPORT const OrtApiBase* OrtGetApiBase()
{
    return nullptr;
}
#else
namespace {
const OrtApi* noApi(uint32_t)
{
    return nullptr;
}
const char* version()
{
    return "0.0.0";
}
const OrtApiBase kBase{&noApi, &version};
} // namespace

FAKE_ORT_EXPORT const OrtApiBase* OrtGetApiBase()
{
    return &kBase;
}
#endif
