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
    void push(Source source, const QByteArray& pcm, const QAudioFormat& format);
    void clearSourceFifo(Source source);
    void reset();

    QAudioFormat outputFormat() const;

private:
    bool ensureResampler(SourceState& state, const QAudioFormat& format);
    void appendResampled(SourceState& state, const QByteArray& pcm, const QAudioFormat& format);
    void drainMixed();

    QMutex m_mutex;
    Output m_output;
    SourceState m_sources[2];
    QAudioFormat m_outputFormat;
};
