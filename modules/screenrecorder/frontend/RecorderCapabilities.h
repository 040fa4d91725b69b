#pragma once

#include <QAudioDevice>
#include <QList>
#include <QString>

// What the recorder can record on this machine. Stateless; GUI thread.
class RecorderCapabilities
{
public:
    RecorderCapabilities() = delete;

    static bool isMicrophoneCaptureAvailable();
    // The microphone to record: the default input unless it is the monitor of an output (the
    // system's sound), else the first input that is not; null when there is none.
    static QAudioDevice defaultMicrophone();
    static bool isMonitorSource(const QByteArray& deviceId);
    // Also true when the engine's fake camera or fake capture switch is 1.
    static bool isCameraCaptureAvailable();
    static bool isSystemAudioCaptureAvailable();
    static bool isAnimatedCaptureMode(int mode);
    static bool isVideoFileFormatEncodable(int videoFileFormat);
    static bool isBundledFfmpegAvailable();
    // The same check as the bundle: there is no search of the system path.
    static bool isFfmpegAvailableInPath();

    // The input device that carries the system's sound; null when none is found.
    static QAudioDevice findSystemLoopbackInputDevice();

    // One listed input device, as the loopback search sees it.
    struct LoopbackCandidate {
        QString description;
        bool usable = false;    // not null and an input device
        bool isDefault = false; // the default input device
    };
    // Index of the loopback device among `candidates`, or -1.
    static int chooseLoopbackInput(const QList<LoopbackCandidate>& candidates);
};
