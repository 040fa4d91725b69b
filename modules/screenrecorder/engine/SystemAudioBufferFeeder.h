#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;
class WasapiLoopbackCapture;

// Turns the loopback capture into a steady stream of 20 ms PCM chunks in the capture's format,
// handed to a consumer from a timer on the feeder's thread. A chunk always has its full length:
// what the capture has not delivered is silence. Order: prepare, setPcmConsumer, start, stop;
// prepare may be called again at any time.
class SystemAudioBufferFeeder : public QObject
{
    Q_OBJECT

public:
    // capturedAgoMs: how long ago the chunk's end was heard. A late tick (a busy thread) hands
    // over chunks of the past, and they belong there on the recording's timeline, not at now.
    using PcmConsumer = std::function<void(const QByteArray&, const QAudioFormat&, qint64 capturedAgoMs)>;

    static constexpr int kChunkIntervalMs = 20;

    explicit SystemAudioBufferFeeder(QObject* parent = nullptr);
    ~SystemAudioBufferFeeder() override;

    static bool isWasapiLoopbackAvailable();
    bool prepare(QAudioFormat* format = nullptr);
    void setPcmConsumer(PcmConsumer consumer);
    void start();
    // Delivery begins again from now: what was captured before is dropped and the chunks are
    // due from this moment, as when a recording's clock starts or resumes.
    void restartDelivery();
    QAudioFormat audioFormat() const;
    void stop();

    // Frames in one 20 ms chunk at a rate (at least 1), and the bytes of one chunk; 0 bytes
    // for a format the feeder cannot deliver.
    static int framesPerChunk(int sampleRate);
    static qint64 chunkBytes(const QAudioFormat& format);

public slots:
    void supplyAudioBuffer();

private:
    PcmConsumer m_pcmConsumer;
    QTimer* m_timer = nullptr;
    WasapiLoopbackCapture* m_capture = nullptr;
    QAudioFormat m_format;
    int m_framesPerChunk = 0;
    // Chunks are due by the clock, not by timer ticks: a late tick hands over all that are due.
    QElapsedTimer m_clock;
    qint64 m_chunksDelivered = 0;
    bool m_active = false;
};
