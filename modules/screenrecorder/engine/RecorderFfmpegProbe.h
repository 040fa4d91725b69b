#pragma once

#include <QString>

// Whether the loaded FFmpeg can write a format, asked before a recording starts. Stateless:
// every query looks again.
class RecorderFfmpegProbe
{
public:
    static bool isBundleReady();
    // A quick search of the bundled avcodec library's bytes for the name, then a real lookup.
    static bool isEncoderAvailable(const char* name);
    static bool isEncoderRuntimeAvailable(const char* name);
    static bool isVideoFileFormatAvailable(int videoFileFormat);
    static bool isVideoFileFormatRuntimeEncodable(int videoFileFormat);
    static bool isAnimatedGifAvailable();
    static const char* resolveAnimatedWebpEncoderName();
    static bool isAnimatedWebpAvailable();
    static const char* resolveVp8EncoderName();
    // Seconds, or -1.0 when the file cannot be read or carries no duration.
    static double probeContainerDurationSec(const QString& path);
};
