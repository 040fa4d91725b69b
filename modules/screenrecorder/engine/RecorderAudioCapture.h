#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>

#include <functional>
#include <memory>

class QThread;

// The recording's sound sources on a thread of their own: the system-audio loopback (through
// SystemAudioBufferFeeder), an audio input device (microphone or loopback device) and, for
// tests, any PCM source. They are read every 20 ms there and their blocks handed to the
// consumer on that thread, so a held GUI thread or a stalled grab never leaves a source unread
// (a device overruns its small buffer within tens of milliseconds) and the sound goes on while
// the picture stalls.
//
// Every operation runs on the sound thread and returns once it has: when close() or
// setConsumer() returns, no consumer call is running or will come from what was open before.
class RecorderAudioCapture
{
public:
    // source: the mixer's numbering (microphone 0, system 1). capturedAgoMs: how long ago the
    // block's end was heard; blocks of the loopback arrive in steady 20 ms chunks, which may lag
    // a little behind.
    using Consumer = std::function<void(int source, const QByteArray& pcm, const QAudioFormat& format,
                                        qint64 capturedAgoMs)>;
    // Returns what a source has captured since the last read; empty when nothing.
    using PcmRead = std::function<QByteArray()>;

    RecorderAudioCapture();
    ~RecorderAudioCapture();
    RecorderAudioCapture(const RecorderAudioCapture&) = delete;
    RecorderAudioCapture& operator=(const RecorderAudioCapture&) = delete;

    void setConsumer(Consumer consumer);
    // The default playback device's monitor; false when it could not be opened.
    bool openSystemLoopback(QAudioFormat* format);
    // An input device in this format; false when it did not start.
    bool openDevice(const QAudioDevice& device, const QAudioFormat& format, int source);
    // Any source, read every 20 ms like a device (tests stand in for the sound server with it).
    void openSource(PcmRead read, const QAudioFormat& format, int source);
    // What was captured before now is dropped, and delivery goes on from now: a recording's
    // clock starts or resumes.
    void restartDelivery();
    // Hands over what every source holds now (before a pause or the stop).
    void collectPending();
    // Closes every source; the thread stays for the next recording.
    void close();
    bool isOpen() const;

private:
    class Reader;
    void ensureThread();
    void runOnThread(const std::function<void()>& work) const;

    std::unique_ptr<QThread> m_thread;
    Reader* m_reader = nullptr; // lives on m_thread, deleted there when it finishes
    bool m_open = false;
};
