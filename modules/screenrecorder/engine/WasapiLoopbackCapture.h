#pragma once

#include <QAudioFormat>
#include <QObject>

#include <memory>

// Records what the default playback device plays: PulseAudio's monitor source of the default
// sink, read on a capture thread of its own into a bounded byte ring that readPcm() empties.
// start(), readPcm() and stop() belong to the owner's thread.
class WasapiLoopbackCapture : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kRingCapacityBytes = 768000;
    // How long start() and isAvailable() wait for the sound server, and stop() for the thread.
    static constexpr int kServerTimeoutMs = 3000;
    static constexpr int kThreadStopTimeoutMs = 3000;

    explicit WasapiLoopbackCapture(QObject* parent = nullptr);
    ~WasapiLoopbackCapture() override;

    // A sound server is reachable (never started for the asking) and has a default sink.
    static bool isAvailable();
    bool start(QAudioFormat* format = nullptr);
    qint64 readPcm(char* destination, qint64 maxBytes);
    // Drops what was captured so far; the next read starts with what plays from now on.
    void discardCaptured();
    QAudioFormat format() const;
    bool isRunning() const;
    void stop();

private:
    struct State;
    std::unique_ptr<State> d;
};
