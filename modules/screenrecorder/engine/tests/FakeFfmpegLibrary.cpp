// Stand-ins for one FFmpeg library: only the version query, so binding fails on the next symbol
// (FAKE_MAJOR equal to the headers') or on the version itself (another major).
extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/version.h>
}

extern "C" __attribute__((visibility("default"))) unsigned FAKE_VERSION_FUNCTION()
{
    return AV_VERSION_INT(FAKE_MAJOR, 0, 100);
}
