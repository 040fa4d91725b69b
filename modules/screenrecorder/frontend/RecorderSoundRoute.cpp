/*
 * Carries sound from the capture sources to the encoder. find() describes the sources, open()
 * wires them up, and from then on each captured block goes from m_capture through accept() into
 * m_mixer, whose output writes to the encoder. Blocks arrive on the sound thread while the control
 * calls come from elsewhere, so m_mutex guards m_taking and the hand-over to the mixer. At the end
 * the order is closeSources(), endAt(), release(): the mixer may be filled up and dropped only
 * when no source can deliver into it.
 */
#include "RecorderSoundRoute.h"

#include "RecorderCapabilities.h"

#include <RecorderAudioCapture.h>
#include <RecorderFfmpegEncoder.h>
#include <RecorderPcmMixer.h>
#include <SystemAudioBufferFeeder.h>

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>

RecorderSoundRoute::RecorderSoundRoute() : m_capture(std::make_unique<RecorderAudioCapture>()) {}

// The capture goes first because its consumer calls accept(), which uses the mixer.
RecorderSoundRoute::~RecorderSoundRoute()
{
    m_capture.reset();
    m_mixer.reset();
}

// Has to come before find() and open(), which both look at m_testRead. An empty function counts as
// no test source.
void RecorderSoundRoute::setTestSource(std::function<QByteArray()> read, const QAudioFormat& format)
{
    m_testRead = std::move(read);
    m_testFormat = format;
}

// Only looks up devices and opens none. System audio prefers WASAPI loopback and falls back to a
// loopback input device; the search is skipped when the caller or a test source supplies that
// sound.
RecorderSoundRoute::Sources RecorderSoundRoute::find(bool microphone, bool system, bool systemFromCaller) const
{
    Sources sources;
    sources.microphone = microphone;
    sources.system = system;
    sources.systemFromCaller = systemFromCaller || hasTestSource();
    if (microphone)
        sources.microphoneDevice = RecorderCapabilities::defaultMicrophone();
    if (system && !sources.systemFromCaller) {
        if (SystemAudioBufferFeeder::isWasapiLoopbackAvailable())
            sources.wasapiLoopback = true;
        else
            sources.loopbackDevice = RecorderCapabilities::findSystemLoopbackInputDevice();
    }
    return sources;
}

// Without mixing there is neither mixer nor encoder here, and accept() drops what it gets. On
// failure, sources opened before the failing one keep running until closeSources().
const char* RecorderSoundRoute::open(RecorderFfmpegEncoder* encoder, bool mixing, const Sources& sources,
                                     Placement placement)
{
    m_placement = std::move(placement);
    const bool micUsable = sources.microphoneUsable();
    if (mixing) {
        // Every source goes through the mixer, which keeps it on the recording's clock: the
        // sound starts with the first frame, and a pause or the stop ends it with the picture.
        // The mixer and the encoder take the sound on the sound thread; both are closed only
        // after the sources are.
        m_encoder = encoder;
        m_mixer = std::make_unique<RecorderPcmMixer>();
        m_mixer->setOutput([this](const QByteArray& pcm, const QAudioFormat& format) {
            if (m_encoder)
                m_encoder->writeAudioPcm(pcm, format);
        });
        m_capture->setConsumer([this](int source, const QByteArray& pcm, const QAudioFormat& format,
                                      qint64 capturedAgoMs) { accept(source, pcm, format, capturedAgoMs); });
        if (micUsable && sources.system)
            qDebug() << "[ScreenRecorder] audio mix mode: microphone + system";
    }
    if (sources.system && m_testRead) {
        m_capture->openSource(m_testRead, m_testFormat, RecorderPcmMixer::SystemAudio);
    } else if (sources.system && sources.wasapiLoopback) {
        QAudioFormat format;
        if (!m_capture->openSystemLoopback(&format))
            return "ui.wasapiFailed";
        qDebug() << "[ScreenRecorder] FFmpeg audio via WASAPI loopback, rate:" << format.sampleRate()
                 << "channels:" << format.channelCount() << "sampleFormat:" << format.sampleFormat();
    } else if (sources.system && !sources.loopbackDevice.isNull() && !sources.microphone) {
        if (!openDevice(sources.loopbackDevice, RecorderPcmMixer::SystemAudio))
            return "ui.systemAudioFailed";
    }
    if (micUsable && !openDevice(sources.microphoneDevice, RecorderPcmMixer::Microphone))
        return "ui.micStartFailed";
    return nullptr;
}

// The source number tags the blocks for the mixer and picks the wording of the log; the opening is
// the same for both kinds.
bool RecorderSoundRoute::openDevice(const QAudioDevice& device, int source)
{
    const char* what = source == RecorderPcmMixer::Microphone ? "microphone" : "Qt loopback device";
    const QAudioFormat format = inputFormat(device);
    if (!m_capture->openDevice(device, format, source)) {
        qWarning() << "[ScreenRecorder]" << what << "QAudioSource start failed";
        return false;
    }
    qDebug() << "[ScreenRecorder] FFmpeg audio via" << what << device.description() << "rate:" << format.sampleRate()
             << "ch:" << format.channelCount() << "sampleFormat:" << format.sampleFormat();
    return true;
}

// Runs on the sound thread for captured blocks. The placement function is called with m_mutex
// held, and a QMutex is not recursive, so it must not call back into accept(), setTaking() or
// release().
void RecorderSoundRoute::accept(int source, const QByteArray& pcm, const QAudioFormat& format, qint64 capturedAgoMs)
{
    QMutexLocker locker(&m_mutex);
    if (!m_taking || !m_encoder || !m_mixer || !m_placement)
        return;
    // Placed where it was heard: a block handed over late (a grab or the GUI thread held up the
    // delivery) fills the time it was heard in, instead of leaving it silent.
    m_mixer->push(RecorderPcmMixer::Source(source), pcm, format, m_placement(std::max<qint64>(0, capturedAgoMs)));
}

void RecorderSoundRoute::setTaking(bool on)
{
    QMutexLocker locker(&m_mutex);
    m_taking = on;
}

void RecorderSoundRoute::collectPending()
{
    m_capture->collectPending();
}

void RecorderSoundRoute::restart()
{
    m_capture->restartDelivery();
    if (m_mixer)
        m_mixer->reset();
}

// Takes no lock itself, so setTaking(false) has to come first; otherwise a block could still be
// pushed between the flush and the clearing.
void RecorderSoundRoute::pauseAt(qint64 ms)
{
    if (!m_mixer)
        return;
    m_mixer->flushTo(ms);
    m_mixer->clearSourceFifo(RecorderPcmMixer::Microphone);
    m_mixer->clearSourceFifo(RecorderPcmMixer::SystemAudio);
}

// Clears only the two source queues, where restart() resets the whole mixer: the recording goes on
// from where the pause left it.
void RecorderSoundRoute::resume()
{
    m_capture->restartDelivery();
    if (m_mixer) {
        m_mixer->clearSourceFifo(RecorderPcmMixer::Microphone);
        m_mixer->clearSourceFifo(RecorderPcmMixer::SystemAudio);
    }
}

void RecorderSoundRoute::closeSources()
{
    m_capture->close();
}

// Comes after closeSources() and before release(); without a mixer there is nothing to fill.
void RecorderSoundRoute::endAt(qint64 ms)
{
    if (m_mixer)
        m_mixer->flushTo(ms);
}

void RecorderSoundRoute::release()
{
    QMutexLocker locker(&m_mutex);
    // The arrow calls the mixer's own reset(); the dot two lines down destroys the mixer. The
    // encoder pointer is cleared last, so output written during either still finds it.
    if (m_mixer)
        m_mixer->reset();
    m_mixer.reset();
    m_encoder = nullptr;
}

// Takes the device's preferred format with at most two channels, so 6 channels at 48000 Hz become
// 2 at 48000 Hz. If that format lacks a rate, channels or a sample type, mono at 48000 Hz is tried
// as Int16 and then as Float. When the device supports neither, the preferred format is returned
// as it is, and opening the device decides.
QAudioFormat RecorderSoundRoute::inputFormat(const QAudioDevice& device)
{
    QAudioFormat preferred = device.preferredFormat();
    QAudioFormat capped = preferred;
    if (capped.channelCount() > 2) {
        capped.setChannelCount(2);
        // A speaker layout meant for more channels would not match a count of two.
        capped.setChannelConfig(QAudioFormat::ChannelConfigUnknown);
    }
    if (capped.sampleRate() > 0 && capped.channelCount() > 0 && capped.sampleFormat() != QAudioFormat::Unknown)
        return capped;
    QAudioFormat mono16;
    mono16.setSampleRate(48000);
    mono16.setChannelCount(1);
    mono16.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(mono16))
        return mono16;
    QAudioFormat monoFloat = mono16;
    monoFloat.setSampleFormat(QAudioFormat::Float);
    if (device.isFormatSupported(monoFloat))
        return monoFloat;
    return preferred;
}
