/*
 * Captures the default sink's monitor through PulseAudio's asynchronous API, driven by hand on
 * whichever thread holds the connection. start() connects, looks up the sink and opens a corked
 * record stream, all on the caller's thread, then hands the session to a capture thread that
 * uncorks it and moves the sound into a ring. readPcm() and discardCaptured() touch only that
 * ring, not the connection. stop() clears the running flag and joins the thread; the session and
 * ring are freed with the last holder of their shared pointer.
 */
#include "WasapiLoopbackCapture.h"

#include "LoopbackPcmRing.h"
#include "WasapiFormatConfig.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>

#include <atomic>
#include <functional>

#include <pulse/pulseaudio.h>

namespace {

// One connection to the sound server on a main loop we iterate ourselves, so a dead or absent
// server costs a bounded wait and never a thread of libpulse's own. Used by one thread at a
// time: the starting thread, then the capture thread, then whoever frees it after the join.
struct PulseSession {
    pa_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    // Freed in reverse order of creation: the stream lives on the context, and the context uses
    // the main loop's API until it is gone. Each part may be null after a connect that failed
    // midway.
    ~PulseSession()
    {
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (mainloop)
            pa_mainloop_free(mainloop);
    }

    QString lastError() const
    {
        return context ? QString::fromUtf8(pa_strerror(pa_context_errno(context))) : QStringLiteral("no context");
    }

    // One round of the main loop, with the timeout in microseconds. PulseAudio's callbacks run
    // inside the dispatch step, so they arrive on the calling thread and need no lock.
    bool iterate(int timeoutUs)
    {
        return pa_mainloop_prepare(mainloop, timeoutUs) >= 0 && pa_mainloop_poll(mainloop) >= 0
            && pa_mainloop_dispatch(mainloop) >= 0;
    }

    // The condition is tested before the deadline, so one that already holds succeeds even when
    // the time is up. Rounds of at most 10 ms keep the overrun past the deadline small.
    bool iterateUntil(const std::function<bool()>& done, const QDeadlineTimer& deadline)
    {
        while (!done()) {
            if (deadline.hasExpired() || !iterate(10000))
                return false;
        }
        return true;
    }

    // Takes over the operation's reference, and takes null as a request that could not be sent.
    // True means only that the operation is no longer running, not that the server had an answer,
    // so callers also check what the callback stored.
    bool finish(pa_operation* operation, const QDeadlineTimer& deadline)
    {
        if (!operation)
            return false;
        const bool done = iterateUntil(
            [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, deadline);
        // The callbacks write to a local variable of the caller; without the cancel, a late reply
        // could write there after the caller has returned.
        if (!done)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return done;
    }

    // Never spawns a server: without one (as on a build machine) this fails at once.
    bool connect(const QDeadlineTimer& deadline, QString* error)
    {
        mainloop = pa_mainloop_new();
        context = mainloop ? pa_context_new(pa_mainloop_get_api(mainloop), "LMScreen") : nullptr;
        if (!context) {
            *error = QStringLiteral("out of memory");
            return false;
        }
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            *error = lastError();
            return false;
        }
        // A failed or terminated context ends the wait as well, so a refused connection does not
        // use up the whole deadline. The state is read again below to tell success from failure.
        const bool ready = iterateUntil(
            [this] {
                const pa_context_state_t state = pa_context_get_state(context);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            deadline);
        if (!ready || pa_context_get_state(context) != PA_CONTEXT_READY) {
            *error = ready ? lastError() : QStringLiteral("timed out");
            return false;
        }
        return true;
    }

    struct SinkInfo {
        QByteArray name;
        QByteArray monitorSource;
        pa_sample_spec spec{PA_SAMPLE_INVALID, 0, 0};
    };

    // Two requests in turn: the server's info gives the default sink's name, and that name gives
    // its monitor source and sample spec. Both must come back non-empty before the shared
    // deadline.
    std::optional<SinkInfo> defaultSink(const QDeadlineTimer& deadline)
    {
        SinkInfo sink;
        auto onServer = [](pa_context*, const pa_server_info* info, void* userdata) {
            if (info && info->default_sink_name)
                static_cast<SinkInfo*>(userdata)->name = info->default_sink_name;
        };
        if (!finish(pa_context_get_server_info(context, onServer, &sink), deadline) || sink.name.isEmpty())
            return std::nullopt;
        // Called once for the sink and once more with eol set to end the list; that last call
        // carries no info. The strings are copied into byte arrays because PulseAudio's info is
        // valid only during the callback.
        auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            if (eol || !info)
                return;
            auto* out = static_cast<SinkInfo*>(userdata);
            out->spec = info->sample_spec;
            out->monitorSource = info->monitor_source_name ? info->monitor_source_name : "";
        };
        if (!finish(pa_context_get_sink_info_by_name(context, sink.name.constData(), onSink, &sink), deadline)
            || sink.monitorSource.isEmpty())
            return std::nullopt;
        return sink;
    }
};

// Shared by the capture and its thread, so a thread that outlives the stop wait still has
// everything it touches.
struct CaptureShared {
    CaptureShared(std::unique_ptr<PulseSession> s, int frameBytes)
        : session(std::move(s)), ring(WasapiLoopbackCapture::kRingCapacityBytes, frameBytes)
    {
    }
    std::unique_ptr<PulseSession> session;
    LoopbackPcmRing ring;
    // Set by start() and cleared by stop(); the thread only reads it. It therefore stays true when
    // the thread ends by itself after losing the server, and stop() is still needed to clean up.
    std::atomic<bool> running{false};
};

class WasapiCaptureThread : public QThread
{
public:
    explicit WasapiCaptureThread(std::shared_ptr<CaptureShared> shared) : m_shared(std::move(shared)) {}

protected:
    // From here on this thread alone iterates the session. Its result is the ring's content: no
    // signal or error reaches the owner when the loop ends early, only a warning if the uncork
    // request fails.
    void run() override
    {
        PulseSession* session = m_shared->session.get();
        if (!session || !session->stream)
            return;
        pa_operation* uncork = pa_stream_cork(session->stream, 0, nullptr, nullptr);
        if (!uncork) {
            qWarning().noquote() << "[ScreenRecorder] PulseAudio loopback start failed:" << session->lastError();
            return;
        }
        pa_operation_unref(uncork);
        // Waits on the server's socket at most 10 ms, so a stop is seen promptly.
        while (m_shared->running.load()) {
            if (!session->iterate(10000))
                break;
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(session->stream)))
                break; // the server or the sink went away; the reader gets silence from now on
            // Empties the stream's queue each round, since one round can bring several fragments.
            // Each successful peek with bytes is paired with a drop, for holes too; without it the
            // next peek would return the same fragment. An empty queue gives 0 bytes and must not
            // be dropped.
            while (pa_stream_readable_size(session->stream) > 0) {
                const void* data = nullptr;
                size_t bytes = 0;
                if (pa_stream_peek(session->stream, &data, &bytes) < 0 || bytes == 0)
                    break;
                if (data) // a hole (null data) is a gap, which the reader pads with silence
                    m_shared->ring.append(static_cast<const char*>(data), qint64(bytes));
                pa_stream_drop(session->stream);
            }
        }
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(session->stream))) {
            if (pa_operation* cork = pa_stream_cork(session->stream, 1, nullptr, nullptr))
                pa_operation_unref(cork);
        }
    }

private:
    std::shared_ptr<CaptureShared> m_shared;
};

int bytesPerSample(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8: return 1;
    case QAudioFormat::Int16: return 2;
    case QAudioFormat::Int32:
    case QAudioFormat::Float: return 4;
    default: return 0;
    }
}

} // namespace

// A null shared pointer means not started or stopped. The thread is a plain pointer because stop()
// decides whether to delete it at once or let it delete itself.
struct WasapiLoopbackCapture::State {
    QAudioFormat format;
    std::shared_ptr<CaptureShared> shared;
    WasapiCaptureThread* thread = nullptr;
};

WasapiLoopbackCapture::WasapiLoopbackCapture(QObject* parent) : QObject(parent), d(std::make_unique<State>()) {}

WasapiLoopbackCapture::~WasapiLoopbackCapture()
{
    stop();
}

// Makes a full trial connection and throws it away on return. Both steps share one deadline, so
// the caller is blocked for about 3 seconds at worst.
bool WasapiLoopbackCapture::isAvailable()
{
    const QDeadlineTimer deadline(kServerTimeoutMs);
    PulseSession session;
    QString error;
    return session.connect(deadline, &error) && session.defaultSink(deadline).has_value();
}

bool WasapiLoopbackCapture::isRunning() const
{
    return d->shared && d->shared->running.load();
}

// Blocks the caller while it connects, finds the sink and opens the stream, all three waits under
// one deadline. Until the session is moved into the shared state it belongs to this function, so
// each early return closes the connection and leaves nothing to undo.
bool WasapiLoopbackCapture::start(QAudioFormat* format)
{
    if (isRunning()) {
        qWarning() << "[ScreenRecorder] PulseAudio loopback already running; refusing duplicate start";
        return false;
    }
    stop();

    const QDeadlineTimer deadline(kServerTimeoutMs);
    auto session = std::make_unique<PulseSession>();
    QString error;
    if (!session->connect(deadline, &error)) {
        qWarning().noquote() << "[ScreenRecorder] PulseAudio connect failed:" << error;
        return false;
    }
    const std::optional<PulseSession::SinkInfo> sink = session->defaultSink(deadline);
    if (!sink) {
        qWarning().noquote() << "[ScreenRecorder] PulseAudio default sink missing:" << session->lastError();
        return false;
    }
    pa_sample_spec spec;
    WasapiFormatConfig::captureSpecFor(&sink->spec, &spec);
    const QAudioFormat streamFormat = WasapiFormatConfig::fromSampleSpec(&spec);
    // The validity check catches what the format choice lets through, such as a sink reporting no
    // channels or a rate out of PulseAudio's range.
    if (!pa_sample_spec_valid(&spec) || streamFormat.sampleFormat() == QAudioFormat::Unknown) {
        qWarning().noquote() << "[ScreenRecorder] PulseAudio unsupported sink format:"
                             << pa_sample_format_to_string(sink->spec.format) << "rate:" << sink->spec.rate
                             << "channels:" << sink->spec.channels;
        return false;
    }

    session->stream = pa_stream_new(session->context, "LMScreen system audio", &spec, nullptr);
    if (!session->stream) {
        qWarning().noquote() << "[ScreenRecorder] PulseAudio record stream failed:" << session->lastError();
        return false;
    }
    // Fragments of 10 ms keep the ring close to what is playing; started corked, the capture
    // thread starts the flow.
    pa_buffer_attr attributes;
    attributes.maxlength = quint32(-1);
    // For stereo float at 48000 Hz this is 480 frames of 8 bytes, 3840 bytes. The fields set to -1
    // are left to the server.
    attributes.fragsize = quint32(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &spec));
    attributes.tlength = attributes.prebuf = attributes.minreq = quint32(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    pa_stream* stream = session->stream;
    // Names the monitor source explicitly, as a null device would record the default source, which
    // may be a microphone.
    if (pa_stream_connect_record(stream, sink->monitorSource.constData(), &attributes, flags) < 0
        || !session->iterateUntil(
            [stream] {
                const pa_stream_state_t state = pa_stream_get_state(stream);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            },
            deadline)
        || pa_stream_get_state(stream) != PA_STREAM_READY) {
        qWarning().noquote() << "[ScreenRecorder] PulseAudio record stream failed:" << session->lastError();
        return false;
    }

    // Stereo float has 8 bytes per frame, so the ring's 768000 bytes hold 96000 frames, 2 seconds
    // at 48000 Hz.
    const int frameBytes = bytesPerSample(streamFormat.sampleFormat()) * streamFormat.channelCount();
    d->format = streamFormat;
    d->shared = std::make_shared<CaptureShared>(std::move(session), frameBytes);
    // Must be set before the thread starts, or its loop could see false and end at once.
    d->shared->running = true;
    d->thread = new WasapiCaptureThread(d->shared);
    d->thread->start(QThread::InheritPriority);

    if (format)
        *format = streamFormat;
    qDebug().noquote() << "[ScreenRecorder] PulseAudio loopback started, rate:" << streamFormat.sampleRate()
                       << "channels:" << streamFormat.channelCount()
                       << "sampleFormat:" << int(streamFormat.sampleFormat())
                       << "source:" << QString::fromUtf8(sink->monitorSource);
    return true;
}

// Returns the number of bytes written, and 0 for a null destination, an empty request or a capture
// that is not started. The rest of the buffer is left untouched; the caller fills it.
qint64 WasapiLoopbackCapture::readPcm(char* destination, qint64 maxBytes)
{
    if (!destination || maxBytes < 1 || !d->shared)
        return 0;
    return d->shared->ring.take(destination, maxBytes);
}

void WasapiLoopbackCapture::discardCaptured()
{
    if (d->shared)
        d->shared->ring.clear();
}

// Only start() writes this, so it still holds the last format after stop().
QAudioFormat WasapiLoopbackCapture::format() const
{
    return d->format;
}

void WasapiLoopbackCapture::stop()
{
    if (d->thread) {
        // Cleared before the wait: the thread tests it between rounds of at most 10 ms and would
        // otherwise run until the wait timed out.
        d->shared->running = false;
        if (d->thread->wait(QDeadlineTimer(kThreadStopTimeoutMs))) {
            delete d->thread; // ended: frees its share of the connection now, not at some later event
        } else {
            // The thread holds its own share of the session and the ring; it frees them when
            // it ends, never while it still runs.
            qWarning() << "[ScreenRecorder] PulseAudio loopback thread did not end in time; it is left to finish";
            QObject::connect(d->thread, &QThread::finished, d->thread, &QObject::deleteLater);
            // The thread may have ended between the timed-out wait and the connect above, in which
            // case its finished signal was missed. Asking twice for deleteLater() does no harm.
            if (d->thread->isFinished())
                d->thread->deleteLater();
        }
        d->thread = nullptr;
    }
    // Frees the stream and the connection now, unless an unfinished thread still holds them.
    d->shared.reset();
}
