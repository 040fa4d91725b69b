#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QMutex>

#include <functional>

struct SwrContext;

// Mixes the microphone and system audio into one stream for the encoder: each source is
// resampled to 48 kHz stereo float into a FIFO of its own, and whole 20 ms chunks are summed,
// clamped to [-1, 1] and handed to the output.
class RecorderPcmMixer
{
public:
    enum Source { Microphone = 0, SystemAudio = 1 };
    using Output = std::function<void(const QByteArray&, const QAudioFormat&)>;

    static constexpr int kOutputRate = 48000;
    static constexpr int kOutputChannels = 2;
    static constexpr int kChunkBytes = 7680;      // 960 frames, 20 ms
    static constexpr int kFifoCapBytes = 384000;  // 1 s
    // A FIFO this full while the other holds less than a chunk: the other has stalled, and this
    // one goes out alone.
    static constexpr int kStallBytes = 10 * kChunkBytes;
    // How far a source may lag the recording's clock before silence fills the gap.
    static constexpr int kLagToleranceFrames = kOutputRate * 30 / 1000;
    // How far it may run ahead of it (timer jitter) before its oldest audio is dropped.
    static constexpr int kLeadToleranceFrames = kOutputRate * 60 / 1000;
    // How long a chunk waits for a source that has not delivered its part.
    static constexpr int kOverdueFrames = kOutputRate * 60 / 1000;

    struct SourceState
    {
        SwrContext* resampler = nullptr;
        int inputRate = 0;
        int inputChannels = 0;
        int inputSampleFormat = 0;
        QByteArray fifo;
    };

    RecorderPcmMixer();
    ~RecorderPcmMixer();
    RecorderPcmMixer(const RecorderPcmMixer&) = delete;
    RecorderPcmMixer& operator=(const RecorderPcmMixer&) = delete;

    // Takes no lock: set it before the first push.
    void setOutput(Output output);
    // The output runs inside push with the mixer's lock held; it must not call back into the mixer.
    // With recordedMs (the recording's time when the block arrived, pauses left out) each source
    // is kept on the recording's clock: one that fell behind (a late start, a stall, a slow
    // device) gets silence up to now, so the sources mix at the moment they were heard instead
    // of one running late for the rest of the recording.
    void push(Source source, const QByteArray& pcm, const QAudioFormat& format, qint64 recordedMs = -1);
    // Hands out everything up to recordedMs on the recording's clock, the sources' missing parts
    // as silence, the last chunk cut at that time: where a pause or the end of the recording
    // falls, the sound ends with the picture. What a source holds beyond stays in its FIFO.
    void flushTo(qint64 recordedMs);
    void clearSourceFifo(Source source);
    void reset();

    QAudioFormat outputFormat() const;

private:
    bool ensureResampler(SourceState& state, const QAudioFormat& format);
    void appendResampled(SourceState& state, const QByteArray& pcm, const QAudioFormat& format);
    void drainMixed();
    void drainOnClock(qint64 dueFrames);
    // Sums the sources' next frames (silence where a FIFO runs short), clamps and hands them out.
    void emitMixed(qint64 frames);

    QMutex m_mutex;
    Output m_output;
    SourceState m_sources[2];
    QAudioFormat m_outputFormat;
    qint64 m_outputFrames = 0; // frames handed to the output since the start
};
