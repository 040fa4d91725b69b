/*
 * Answers what can be recorded here by asking Qt for its device lists at each call and the FFmpeg
 * probe for its formats; nothing is kept between calls. The microphone and loopback searches read
 * the same list of inputs from opposite sides: one skips the monitors of outputs, the other looks
 * for the system's sound. The loopback search is split into gathering plain candidates and
 * choosing among them, so the choice itself touches no device.
 */
#include "RecorderCapabilities.h"

#include "RecorderFfmpegProbe.h"
#include "SystemAudioBufferFeeder.h"

#include <QCameraDevice>
#include <QMediaDevices>

bool RecorderCapabilities::isMicrophoneCaptureAvailable()
{
    return !defaultMicrophone().isNull();
}

bool RecorderCapabilities::isMonitorSource(const QByteArray& deviceId)
{
    // PulseAudio names the source that carries an output's sound "<sink>.monitor".
    return deviceId.endsWith(".monitor");
}

QAudioDevice RecorderCapabilities::defaultMicrophone()
{
    const QAudioDevice preferred = QMediaDevices::defaultAudioInput();
    if (!preferred.isNull() && !isMonitorSource(preferred.id()))
        return preferred;
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        if (!device.isNull() && !isMonitorSource(device.id()))
            return device;
    }
    return QAudioDevice();
}

bool RecorderCapabilities::isCameraCaptureAvailable()
{
    // Only the value 1 turns a switch on: an unset or non-numeric variable reads as 0, and the
    // real device list decides.
    if (qEnvironmentVariableIntValue("OPALYN_RECORDER_FAKE_CAMERA") == 1
        || qEnvironmentVariableIntValue("OPALYN_RECORDER_FAKE_CAPTURE") == 1)
        return true;
    return !QMediaDevices::videoInputs().isEmpty();
}

bool RecorderCapabilities::isSystemAudioCaptureAvailable()
{
    if (!findSystemLoopbackInputDevice().isNull())
        return true;
    return SystemAudioBufferFeeder::isWasapiLoopbackAvailable();
}

bool RecorderCapabilities::isAnimatedCaptureMode(int mode)
{
    return mode == 1 || mode == 2;
}

bool RecorderCapabilities::isVideoFileFormatEncodable(int videoFileFormat)
{
    return RecorderFfmpegProbe::isVideoFileFormatAvailable(videoFileFormat);
}

bool RecorderCapabilities::isBundledFfmpegAvailable()
{
    return RecorderFfmpegProbe::isBundleReady();
}

bool RecorderCapabilities::isFfmpegAvailableInPath()
{
    return isBundledFfmpegAvailable();
}

QAudioDevice RecorderCapabilities::findSystemLoopbackInputDevice()
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    const QAudioDevice defaultInput = QMediaDevices::defaultAudioInput();
    QList<LoopbackCandidate> candidates;
    candidates.reserve(inputs.size());
    for (const QAudioDevice& device : inputs) {
        // Unusable devices are entered too, only marked, so positions match `inputs` one to one
        // and the index chosen below is valid for that list.
        candidates.append({device.description(), !device.isNull() && device.mode() == QAudioDevice::Input,
                           !defaultInput.isNull() && device.id() == defaultInput.id()});
    }
    const int index = chooseLoopbackInput(candidates);
    return index < 0 ? QAudioDevice() : inputs.at(index);
}

int RecorderCapabilities::chooseLoopbackInput(const QList<LoopbackCandidate>& candidates)
{
    static const QStringList kLoopbackNames = {QStringLiteral("stereo mix"), QStringLiteral("立体声混音"),
                                               QStringLiteral("loopback"), QStringLiteral("what u hear")};
    // A known name wins over list order: with "Line output/input" at 0 and "Stereo Mix" at 1, this
    // pass returns 1 before the second pass sees either.
    for (int i = 0; i < candidates.size(); ++i) {
        if (!candidates.at(i).usable)
            continue;
        const QString description = candidates.at(i).description.toLower();
        for (const QString& name : kLoopbackNames) {
            if (description.contains(name))
                return i;
        }
    }
    // Some drivers name their loopback "output ... input"; both words, never either alone.
    for (int i = 0; i < candidates.size(); ++i) {
        const LoopbackCandidate& candidate = candidates.at(i);
        // The default input can be chosen by name in the first pass only. Here it is skipped, so a
        // default headset called "Input/Output" is not taken for the system's sound.
        if (!candidate.usable || candidate.isDefault)
            continue;
        const QString description = candidate.description.toLower();
        if (description.contains(QStringLiteral("output")) && description.contains(QStringLiteral("input")))
            return i;
    }
    return -1;
}
