/*
 * Turns a capture mode and a file format into the muxer, encoder and extension names of one
 * output. The two animated modes are settled in forCapture, and the rest falls through to
 * forToolbarVideoFormat, the one branch that sets audio. Video encoder names other than GIF's are
 * asked of RecorderFfmpegProbe on each call.
 */
#include "RecorderFormatProfile.h"

#include "RecorderFfmpegProbe.h"

#include <QMediaFormat>

namespace {

// Plain copies of the controller's enum values: a renumbering there has to be repeated here.
constexpr int kCaptureModeGif = 1;
constexpr int kCaptureModeWebP = 2;

} // namespace

RecorderFormatProfile RecorderFormatProfile::forCapture(int captureMode, int videoFileFormat)
{
    RecorderFormatProfile profile;
    if (captureMode == kCaptureModeGif) {
        profile.kind = Gif;
        profile.muxerName = "gif";
        profile.videoEncoderName = "gif";
        profile.fileExtension = QStringLiteral("gif");
        return profile;
    }
    if (captureMode == kCaptureModeWebP) {
        profile.kind = WebP;
        profile.muxerName = "webp";
        profile.videoEncoderName = RecorderFfmpegProbe::resolveAnimatedWebpEncoderName();
        profile.fileExtension = QStringLiteral("webp");
        return profile;
    }
    // Any other mode value, not only 0, is treated as video.
    return forToolbarVideoFormat(videoFileFormat);
}

RecorderFormatProfile RecorderFormatProfile::forToolbarVideoFormat(int videoFileFormat)
{
    RecorderFormatProfile profile;
    const bool matroska = videoFileFormat == QMediaFormat::Matroska;
    profile.kind = matroska ? Mkv : WebM;
    profile.muxerName = matroska ? "matroska" : "webm";
    profile.videoEncoderName = RecorderFfmpegProbe::resolveVp8EncoderName();
    profile.audioEncoderName = "libopus";
    profile.hasAudio = true;
    profile.fileExtension = matroska ? QStringLiteral("mkv") : QStringLiteral("webm");
    return profile;
}
