/*
 * Paces captured system sound into equal chunks for one consumer. prepare() opens the loopback
 * capture and fixes the format; start() then runs a timer whose ticks reach supplyAudioBuffer(),
 * which works out from the clock how many chunks are due, fills each from the capture and hands it
 * on. m_clock and m_chunksDelivered belong together, so start() and restartDelivery() reset both.
 * stop() frees the timer and the capture but keeps the consumer, so prepare() and start() can
 * follow without setting it again.
 */
#include "SystemAudioBufferFeeder.h"

#include "WasapiLoopbackCapture.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

namespace {

// The range test leans on the order of Qt's enumerators: Unknown comes before UInt8 and is turned
// away.
bool isDeliverable(const QAudioFormat& format)
{
    return format.sampleRate() > 0 && format.channelCount() > 0
        && format.sampleFormat() >= QAudioFormat::UInt8 && format.sampleFormat() <= QAudioFormat::Float;
}

} // namespace

SystemAudioBufferFeeder::SystemAudioBufferFeeder(QObject* parent) : QObject(parent) {}

SystemAudioBufferFeeder::~SystemAudioBufferFeeder()
{
    stop();
    delete m_capture;
    m_capture = nullptr;
    m_pcmConsumer = nullptr;
}

bool SystemAudioBufferFeeder::isWasapiLoopbackAvailable()
{
    return WasapiLoopbackCapture::isAvailable();
}

// The rate is divided by 50 and rounded down: 48000 Hz gives 960 frames, 44100 Hz gives 882 and
// 11025 Hz gives 220.
int SystemAudioBufferFeeder::framesPerChunk(int sampleRate)
{
    return std::max(1, sampleRate / (1000 / kChunkIntervalMs));
}

qint64 SystemAudioBufferFeeder::chunkBytes(const QAudioFormat& format)
{
    if (!isDeliverable(format))
        return 0;
    return qint64(framesPerChunk(format.sampleRate())) * format.channelCount() * format.bytesPerSample();
}

bool SystemAudioBufferFeeder::prepare(QAudioFormat* format)
{
    stop();
    delete m_capture;
    m_capture = new WasapiLoopbackCapture(this);
    QAudioFormat started;
    if (m_capture->start(&started) && isDeliverable(started)) {
        m_format = started;
        m_framesPerChunk = framesPerChunk(started.sampleRate());
        m_active = true;
        if (format)
            *format = started;
        return true;
    }
    qWarning() << "[ScreenRecorder] SystemAudioBufferFeeder::prepare system loopback start failed";
    delete m_capture;
    m_capture = nullptr;
    return false;
}

void SystemAudioBufferFeeder::setPcmConsumer(PcmConsumer consumer)
{
    m_pcmConsumer = std::move(consumer);
}

void SystemAudioBufferFeeder::start()
{
    if (!m_active) {
        qWarning() << "[ScreenRecorder] SystemAudioBufferFeeder::start: not active";
        return;
    }
    // Without a consumer no timer is made, so setPcmConsumer() has to come first. A second call
    // while the timer exists leaves the running clock alone.
    if (m_pcmConsumer && !m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &SystemAudioBufferFeeder::supplyAudioBuffer);
        m_clock.start();
        m_chunksDelivered = 0;
        m_timer->start(kChunkIntervalMs);
    }
}

void SystemAudioBufferFeeder::restartDelivery()
{
    if (!m_active || !m_capture)
        return;
    m_capture->discardCaptured();
    m_clock.restart();
    m_chunksDelivered = 0;
}

void SystemAudioBufferFeeder::supplyAudioBuffer()
{
    if (!m_active || !m_capture || !isDeliverable(m_format) || m_framesPerChunk <= 0)
        return;
    if (!m_pcmConsumer) {
        qWarning() << "[ScreenRecorder] SystemAudioBufferFeeder: buffer input is null";
        return;
    }
    // A busy GUI thread runs this timer late; one chunk per tick would then lose the time in
    // between and leave the recording's sound shorter than its picture. A stall of more than a
    // few seconds is given up rather than filled with a burst.
    constexpr qint64 kMostChunksAtOnce = 250;
    // The chunk now under way counts as due: at 100 ms with 2 delivered, due is 6, so 4 chunks go
    // out with ages of 40, 20, 0 and 0 ms.
    const qint64 due = (m_clock.isValid() ? m_clock.elapsed() / kChunkIntervalMs : 0) + 1;
    qint64 chunks = due - m_chunksDelivered;
    if (chunks > kMostChunksAtOnce) {
        // With none delivered after 10000 ms, 501 are due: the count jumps to 251 and the latest
        // 250 chunks, 5 seconds, follow.
        m_chunksDelivered = due - kMostChunksAtOnce;
        chunks = kMostChunksAtOnce;
    }
    const qint64 elapsed = m_clock.isValid() ? m_clock.elapsed() : 0;
    for (qint64 i = 0; i < chunks; ++i) {
        const qint64 agoMs = std::max<qint64>(0, elapsed - (m_chunksDelivered + 1) * kChunkIntervalMs);
        QByteArray chunk(qsizetype(m_framesPerChunk) * m_format.channelCount() * m_format.bytesPerSample(), '\0');
        const qint64 filled = m_capture->readPcm(chunk.data(), chunk.size());
        // What the ring lacks is silence, which for unsigned 8-bit samples is the mid value.
        if (m_format.sampleFormat() == QAudioFormat::UInt8)
            std::fill(chunk.begin() + filled, chunk.end(), char(0x80));
        ++m_chunksDelivered;
        m_pcmConsumer(chunk, m_format, agoMs);
        if (!m_active || !m_capture)
            return; // the consumer stopped the feeder
    }
}

QAudioFormat SystemAudioBufferFeeder::audioFormat() const
{
    return m_format;
}

void SystemAudioBufferFeeder::stop()
{
    if (m_timer) {
        m_timer->stop();
        // The consumer may call stop() from inside this timer's own timeout signal, so the timer
        // has to outlive the call.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (m_capture) {
        m_capture->stop();
        delete m_capture;
        m_capture = nullptr;
    }
    m_active = false;
    m_framesPerChunk = 0;
    m_format = QAudioFormat();
}
