/*
 * Collects PCM from the sources on one time-critical thread and passes it to one consumer. Public
 * calls create the thread when first needed and run their work on the Reader there, waiting for it
 * to finish. Inside the Reader, devices and read functions are polled by a shared timer, while the
 * system-audio feeder pushes its own chunks; both ways end in m_consumer. m_open is kept on the
 * calling side and says whether there is a source to act on.
 */
#include "RecorderAudioCapture.h"

#include "SystemAudioBufferFeeder.h"

#include <QAudioSource>
#include <QDebug>
#include <QIODevice>
#include <QThread>
#include <QTimer>

#include <vector>

namespace {

constexpr int kPullMs = 20;
constexpr int kSystemAudioSource = 1;

} // namespace

// Everything here is touched on the sound thread only.
class RecorderAudioCapture::Reader : public QObject
{
public:
    // One polled source. The read function of a device uses plain pointers into it, so the device
    // is owned here and lives as long as the entry; it is null for a source given only as a
    // function.
    struct Pull {
        PcmRead read;
        QAudioFormat format;
        int source = 0;
        std::unique_ptr<QAudioSource> device;
    };

    ~Reader() override { close(); }

    void pullAll()
    {
        for (const Pull& pull : m_pulls) {
            // Read even without a consumer, so that a source does not fill up. Pulled blocks are
            // reported with age 0, as ending now.
            const QByteArray pcm = pull.read();
            if (!pcm.isEmpty() && m_consumer)
                m_consumer(pull.source, pcm, pull.format, 0);
        }
    }

    void addPull(Pull pull)
    {
        m_pulls.push_back(std::move(pull));
        if (!m_pullTimer) {
            // Created on first use, on the sound thread, so that it fires there. All polled
            // sources share it.
            m_pullTimer = new QTimer(this);
            m_pullTimer->setTimerType(Qt::PreciseTimer);
            connect(m_pullTimer, &QTimer::timeout, this, [this] { pullAll(); });
        }
        m_pullTimer->start(kPullMs);
    }

    bool openSystemLoopback(QAudioFormat* format)
    {
        if (!m_feeder)
            m_feeder = new SystemAudioBufferFeeder(this);
        if (!m_feeder->prepare(format))
            return false;
        // Set before start(), so the first chunk already finds it. m_consumer is looked up for
        // each chunk, so a later setConsumer() takes effect without reopening.
        m_feeder->setPcmConsumer([this](const QByteArray& pcm, const QAudioFormat& chunkFormat, qint64 agoMs) {
            if (m_consumer)
                m_consumer(kSystemAudioSource, pcm, chunkFormat, agoMs);
        });
        m_feeder->start();
        return true;
    }

    bool openDevice(const QAudioDevice& device, const QAudioFormat& format, int source)
    {
        auto input = std::make_unique<QAudioSource>(device, format);
        // The duration is in microseconds: 40 ms, two pull periods. For 48000 Hz stereo with
        // 16-bit samples that is 1920 frames, or 7680 bytes.
        input->setBufferSize(format.bytesForDuration(40000));
        QIODevice* io = input->start();
        if (!io || input->error() != QAudio::NoError) {
            qWarning() << "[ScreenRecorder] audio input start failed, error:" << input->error()
                       << "rate:" << format.sampleRate() << "ch:" << format.channelCount()
                       << "sampleFormat:" << format.sampleFormat();
            return false;
        }
        QAudioSource* raw = input.get();
        // The raw pointer was taken before the move and stays valid, since moving the unique_ptr
        // does not move the device. A stopped device yields an empty block without its stream
        // being read.
        addPull({[io, raw] { return raw->state() == QAudio::StoppedState ? QByteArray() : io->readAll(); }, format,
                 source, std::move(input)});
        return true;
    }

    void restartDelivery()
    {
        if (m_feeder)
            m_feeder->restartDelivery();
        // The results are thrown away on purpose: reading empties the backlog.
        for (const Pull& pull : m_pulls)
            pull.read();
    }

    void collectPending()
    {
        if (m_feeder)
            m_feeder->supplyAudioBuffer();
        pullAll();
    }

    void close()
    {
        // Stopped before the devices, so no pull can reach a closed one. The feeder object and the
        // timer are kept and used again by the next open.
        if (m_pullTimer)
            m_pullTimer->stop();
        if (m_feeder) {
            m_feeder->stop();
            m_feeder->setPcmConsumer({});
        }
        for (Pull& pull : m_pulls) {
            if (pull.device)
                pull.device->stop();
        }
        m_pulls.clear();
    }

    Consumer m_consumer;

private:
    SystemAudioBufferFeeder* m_feeder = nullptr;
    QTimer* m_pullTimer = nullptr;
    std::vector<Pull> m_pulls;
};

RecorderAudioCapture::RecorderAudioCapture() = default;

RecorderAudioCapture::~RecorderAudioCapture()
{
    if (!m_thread)
        return;
    // The Reader's timer belongs to the sound thread and must be stopped there, so the Reader is
    // deleted there too. The thread must then have ended before its QThread is destroyed.
    runOnThread([this] {
        delete m_reader;
        m_reader = nullptr;
    });
    m_thread->quit();
    m_thread->wait();
}

void RecorderAudioCapture::ensureThread()
{
    if (m_thread)
        return;
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("RecorderAudioCapture"));
    m_reader = new Reader;
    m_reader->moveToThread(m_thread.get());
    m_thread->start(QThread::TimeCriticalPriority);
}

void RecorderAudioCapture::runOnThread(const std::function<void()>& work) const
{
    // A blocking call to the own thread would deadlock, as when the consumer itself calls in here.
    // Because the caller waits, the work may capture its locals by reference.
    if (QThread::currentThread() == m_thread.get())
        work();
    else
        QMetaObject::invokeMethod(m_reader, work, Qt::BlockingQueuedConnection);
}

void RecorderAudioCapture::setConsumer(Consumer consumer)
{
    ensureThread();
    runOnThread([this, &consumer] { m_reader->m_consumer = std::move(consumer); });
}

bool RecorderAudioCapture::openSystemLoopback(QAudioFormat* format)
{
    ensureThread();
    bool opened = false;
    runOnThread([this, format, &opened] { opened = m_reader->openSystemLoopback(format); });
    // A failed open does not hide a source that opened earlier; only close() clears the flag.
    m_open = m_open || opened;
    return opened;
}

bool RecorderAudioCapture::openDevice(const QAudioDevice& device, const QAudioFormat& format, int source)
{
    ensureThread();
    bool opened = false;
    runOnThread([&] { opened = m_reader->openDevice(device, format, source); });
    m_open = m_open || opened;
    return opened;
}

void RecorderAudioCapture::openSource(PcmRead read, const QAudioFormat& format, int source)
{
    ensureThread();
    runOnThread([&] { m_reader->addPull({std::move(read), format, source, nullptr}); });
    m_open = true;
}

void RecorderAudioCapture::restartDelivery()
{
    // An open source implies that the thread and the Reader exist.
    if (m_open)
        runOnThread([this] { m_reader->restartDelivery(); });
}

void RecorderAudioCapture::collectPending()
{
    if (m_open)
        runOnThread([this] { m_reader->collectPending(); });
}

void RecorderAudioCapture::close()
{
    if (m_thread)
        runOnThread([this] { m_reader->close(); });
    m_open = false;
}

bool RecorderAudioCapture::isOpen() const
{
    return m_open;
}
