/*
 * Translates PulseAudio sample specs into Qt formats and picks the spec to record in, using that
 * same translation to learn whether Qt can hold the device's samples.
 */
#include "WasapiFormatConfig.h"

#include <pulse/sample.h>

QAudioFormat WasapiFormatConfig::fromSampleSpec(const pa_sample_spec* spec)
{
    QAudioFormat format;
    if (!spec || spec->channels == 0 || spec->rate == 0)
        return format;
    format.setChannelCount(spec->channels);
    format.setSampleRate(int(spec->rate));
    switch (spec->format) {
    case PA_SAMPLE_U8: format.setSampleFormat(QAudioFormat::UInt8); break;
    case PA_SAMPLE_S16NE: format.setSampleFormat(QAudioFormat::Int16); break;
    case PA_SAMPLE_S32NE: format.setSampleFormat(QAudioFormat::Int32); break;
    case PA_SAMPLE_FLOAT32NE: format.setSampleFormat(QAudioFormat::Float); break;
    default: format.setSampleFormat(QAudioFormat::Unknown); break;
    }
    return format;
}

void WasapiFormatConfig::captureSpecFor(const pa_sample_spec* device, pa_sample_spec* capture)
{
    if (!capture)
        return;
    if (!device) {
        *capture = pa_sample_spec{PA_SAMPLE_INVALID, 0, 0};
        return;
    }
    *capture = *device;
    // A 24-bit stereo device at 48000 Hz is thus recorded as stereo float at 48000 Hz. Rate and
    // channels are kept even when they are zero, so the caller still has to check the result.
    if (fromSampleSpec(device).sampleFormat() == QAudioFormat::Unknown)
        capture->format = PA_SAMPLE_FLOAT32NE;
}
