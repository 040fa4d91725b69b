#pragma once

#include <QAudioFormat>

struct pa_sample_spec;

// The system-audio stream's format: which Qt format a sound-server sample spec is, and which
// spec to record a playback device's monitor in.
class WasapiFormatConfig
{
public:
    // Unknown with 0 channels and 0 Hz for a null spec, no channels or no rate; Unknown sample
    // format for samples Qt has no format for (24-bit, A-law, other byte order).
    static QAudioFormat fromSampleSpec(const pa_sample_spec* spec);
    // The device's rate and channels, in its own sample format when Qt has one and otherwise in
    // 32-bit float: the server converts, so an unusual device format is no reason to fail.
    static void captureSpecFor(const pa_sample_spec* device, pa_sample_spec* capture);
};
