#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QMutex>

#include <functional>
#include <memory>

class RecorderAudioCapture;
class RecorderFfmpegEncoder;
class RecorderPcmMixer;

// The sound of a video recording: its sources (a microphone, the system's loopback, or a source a
// test hands in), read on a thread of their own so that a held GUI thread or a stalled grab
// never silences them, and mixed on the recording's clock into the encoder.
class RecorderSoundRoute
{
public:
    // Where on the recording's clock a block heard `capturedAgoMs` before now belongs.
    using Placement = std::function<qint64(qint64 capturedAgoMs)>;

    struct Sources
    {
        bool microphone = false;
        bool system = false;
        bool wasapiLoopback = false;
        bool systemFromCaller = false; // system audio comes from the caller (tests)
        QAudioDevice microphoneDevice;
        QAudioDevice loopbackDevice;

        bool microphoneUsable() const { return microphone && !microphoneDevice.isNull(); }
        bool systemUsable() const { return system && (wasapiLoopback || !loopbackDevice.isNull() || systemFromCaller); }
    };

    RecorderSoundRoute();
    ~RecorderSoundRoute();
    RecorderSoundRoute(const RecorderSoundRoute&) = delete;
    RecorderSoundRoute& operator=(const RecorderSoundRoute&) = delete;

    // See RecorderController::setSystemAudioSourceForTesting.
    void setTestSource(std::function<QByteArray()> read, const QAudioFormat& format);
    bool hasTestSource() const { return bool(m_testRead); }

    // The sources asked for, as this system has them. systemFromCaller: system audio is handed
    // in through accept() and counts as there.
    Sources find(bool microphone, bool system, bool systemFromCaller) const;
    // Mixes into `encoder` (mixing: some source will be taken) and opens the sources; they run
    // from now on, and what they deliver before restart() is dropped. Null, or the language key
    // of the source that did not start.
    const char* open(RecorderFfmpegEncoder* encoder, bool mixing, const Sources& sources, Placement placement);
    // A block of a source (microphone 0, system 1), taken while taking() is on.
    void accept(int source, const QByteArray& pcm, const QAudioFormat& format, qint64 capturedAgoMs);
    // The lock makes a change wait for a block being taken, so none lands after a pause's flush.
    void setTaking(bool on);
    // Hands over what the sources have captured up to now.
    void collectPending();
    // What the sources heard before now is not part of the recording.
    void restart();
    // The sound up to `ms` goes out; what a source holds beyond it is dropped.
    void pauseAt(qint64 ms);
    // What the sources heard during a pause goes before the sound is taken again.
    void resume();
    // No source hands in sound from here on.
    void closeSources();
    // The sound is filled up to `ms`, where the picture ends.
    void endAt(qint64 ms);
    // The mixer goes; the encoder is no longer written.
    void release();

    // The audio format a microphone or loopback input is opened with.
    static QAudioFormat inputFormat(const QAudioDevice& device);

private:
    bool openDevice(const QAudioDevice& device, int source);

    std::unique_ptr<RecorderAudioCapture> m_capture;
    std::unique_ptr<RecorderPcmMixer> m_mixer;
    RecorderFfmpegEncoder* m_encoder = nullptr;
    Placement m_placement;
    QMutex m_mutex;
    bool m_taking = false; // under m_mutex
    std::function<QByteArray()> m_testRead;
    QAudioFormat m_testFormat;
};
