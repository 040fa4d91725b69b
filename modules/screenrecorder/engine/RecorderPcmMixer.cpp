/*
 * Brings microphone and system audio to one float format and sums them into chunks for a single
 * output callback. A pushed block is resampled into its source's FIFO, and the FIFOs are then
 * drained by one of two policies: against the recording clock when the block carries a time, or by
 * fill level alone when it does not. The count of frames already sent is the shared timeline that
 * places late or missing audio, and reset() starts it again at zero. Pushing, flushing and
 * clearing run under one mutex, and so does the callback. The output has to be set first, since
 * without it nothing leaves the FIFOs.
 */
#include "RecorderPcmMixer.h"

#include "RecorderFfmpegApi.h"
#include "RecorderFfmpegRuntime.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kOutputFrameBytes = RecorderPcmMixer::kOutputChannels * int(sizeof(float));
// The drains advance the timeline by kChunkBytes / kOutputFrameBytes. A remainder would make that
// count drift and would cut a frame between its channels.
static_assert(RecorderPcmMixer::kChunkBytes % kOutputFrameBytes == 0, "a chunk holds whole frames");

RecorderFfmpegApi* ff()
{
    return RecorderFfmpegApi::instance();
}

// Zero marks a format that cannot be converted; ensureResampler() turns it away before anything
// divides by the frame size.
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

// Qt's interleaved formats line up with FFmpeg's packed ones, one step apart.
int toAvSampleFormat(QAudioFormat::SampleFormat format)
{
    // Qt counts UInt8, Int16, Int32, Float from 1 and FFmpeg counts U8, S16, S32, FLT from 0, so
    // Int16 (2) becomes S16 (1). Only valid for formats that bytesPerSample() accepts.
    return int(format) - 1;
}

} // namespace

RecorderPcmMixer::RecorderPcmMixer()
{
    // Must agree with the sample format, channels and rate ensureResampler() asks for, because the
    // callback is handed this format with every chunk.
    m_outputFormat.setSampleFormat(QAudioFormat::Float);
    m_outputFormat.setChannelCount(kOutputChannels);
    m_outputFormat.setSampleRate(kOutputRate);
}

RecorderPcmMixer::~RecorderPcmMixer()
{
    reset();
}

void RecorderPcmMixer::setOutput(Output output)
{
    m_output = std::move(output);
}

QAudioFormat RecorderPcmMixer::outputFormat() const
{
    return m_outputFormat;
}

// A negative recordedMs means the caller has no clock: the block is then neither padded nor
// trimmed to a time, and drainMixed() decides what leaves. Otherwise recordedMs is taken as the
// moment the block ends.
void RecorderPcmMixer::push(Source source, const QByteArray& pcm, const QAudioFormat& format, qint64 recordedMs)
{
    QMutexLocker locker(&m_mutex);
    // The source indexes m_sources, so it is checked before any use.
    if (source != Microphone && source != SystemAudio) {
        qWarning() << "[ScreenRecorder] pcm mixer push aborted: invalid source" << int(source);
        return;
    }
    SourceState& state = m_sources[source];
    if (recordedMs >= 0 && format.bytesPerFrame() > 0 && format.sampleRate() > 0) {
        // Where this source's audio ends once the block is in, against where the clock says.
        const qint64 incoming = qint64(pcm.size() / format.bytesPerFrame()) * kOutputRate / format.sampleRate();
        const qint64 tail = m_outputFrames + state.fifo.size() / kOutputFrameBytes + incoming;
        const qint64 due = recordedMs * kOutputRate / 1000;
        // With a tail at frame 10000 and the clock at 13000, 3000 frames of silence go in ahead of
        // the block, so its end lands on 13000. The cap keeps one long absence from asking for
        // more silence than the FIFO may hold.
        const qint64 gap = std::min<qint64>(due - tail, kFifoCapBytes / kOutputFrameBytes);
        if (gap > kLagToleranceFrames)
            state.fifo.append(QByteArray(int(gap * kOutputFrameBytes), '\0'));
    }
    appendResampled(state, pcm, format);
    if (recordedMs >= 0) {
        // Audio for time that has already gone out (a burst after a stall, a fast device clock)
        // would push this source late from here on: its oldest part is dropped instead.
        const qint64 ahead = m_outputFrames + state.fifo.size() / kOutputFrameBytes - recordedMs * kOutputRate / 1000;
        // With 9600 frames sent, 4800 queued and the clock at 12000, the source is 2400 ahead.
        // Frames already sent cannot be recalled, so at most the whole FIFO is dropped.
        if (ahead > kLeadToleranceFrames)
            state.fifo.remove(0, int(std::min<qint64>(ahead, state.fifo.size() / kOutputFrameBytes) * kOutputFrameBytes));
    }
    // The oldest audio goes first, which bounds memory when nothing drains, for instance while no
    // output is set.
    if (state.fifo.size() > kFifoCapBytes)
        state.fifo.remove(0, state.fifo.size() - kFifoCapBytes);
    if (recordedMs >= 0)
        drainOnClock(recordedMs * kOutputRate / 1000);
    else
        drainMixed();
}

// Called with m_mutex held. Each pass moves m_outputFrames on by a chunk, so the overdue test ends
// the loop even when silence is being sent.
void RecorderPcmMixer::drainOnClock(qint64 dueFrames)
{
    if (!m_output) {
        qWarning() << "[ScreenRecorder] drainMixed without output, skip";
        return;
    }
    // References, not copies: emitMixed() shortens these FIFOs and the next pass has to see their
    // new sizes.
    const QByteArray& mic = m_sources[Microphone].fifo;
    const QByteArray& system = m_sources[SystemAudio].fifo;
    constexpr qint64 kChunkFrames = kChunkBytes / kOutputFrameBytes;
    for (;;) {
        // A chunk goes out once both sources cover it, or once the clock is past it by more
        // than the wait: a source missing then is silent in it.
        const bool both = mic.size() >= kChunkBytes && system.size() >= kChunkBytes;
        // Measured from the end of the next chunk. If a chunk were 1000 frames and the wait 500,
        // the first chunk would be overdue once the clock reached frame 1500.
        const bool overdue = dueFrames - (m_outputFrames + kChunkFrames) >= kOverdueFrames;
        // With both FIFOs empty nothing is sent however late it is; the silence is made up by the
        // padding in push() or by flushTo().
        if (!both && (!overdue || (mic.isEmpty() && system.isEmpty())))
            return;
        emitMixed(kChunkFrames);
    }
}

// Expects m_mutex held and m_output set, which both callers see to. A FIFO shorter than the
// request gives what it has, and the zeroed chunk leaves the rest of it silent.
void RecorderPcmMixer::emitMixed(qint64 frames)
{
    const int bytes = int(frames * kOutputFrameBytes);
    QByteArray chunk(bytes, '\0');
    float* out = reinterpret_cast<float*>(chunk.data());
    for (Source source : {Microphone, SystemAudio}) {
        QByteArray& fifo = m_sources[source].fifo;
        const int taken = std::min<int>(int(fifo.size()), bytes);
        const float* in = reinterpret_cast<const float*>(fifo.constData());
        for (int i = 0; i < taken / int(sizeof(float)); ++i)
            out[i] += in[i];
        fifo.remove(0, taken);
    }
    // Clamped only after both sources are in: 0.8 + 0.7 gives 1.5 and goes out as 1.0.
    for (int i = 0; i < bytes / int(sizeof(float)); ++i)
        out[i] = std::max(std::min(out[i], 1.0f), -1.0f);
    m_outputFrames += frames;
    m_output(chunk, m_outputFormat);
}

// Brings the output to exactly recordedMs, with silence where the FIFOs run out. Does nothing when
// that much has already been sent, and audio queued beyond the target stays in the FIFOs.
void RecorderPcmMixer::flushTo(qint64 recordedMs)
{
    QMutexLocker locker(&m_mutex);
    if (!m_output) {
        qWarning() << "[ScreenRecorder] drainMixed without output, skip";
        return;
    }
    constexpr qint64 kChunkFrames = kChunkBytes / kOutputFrameBytes;
    const qint64 target = recordedMs * kOutputRate / 1000;
    // The last piece may be shorter than a chunk: with chunks of 1000 frames and 2300 to go, it
    // sends 1000, 1000 and 300.
    while (m_outputFrames < target)
        emitMixed(std::min(kChunkFrames, target - m_outputFrames));
}

// m_outputFrames is left alone, so the timeline goes on and only this source's waiting audio is
// lost.
void RecorderPcmMixer::clearSourceFifo(Source source)
{
    QMutexLocker locker(&m_mutex);
    if (source != Microphone && source != SystemAudio)
        return;
    SourceState& state = m_sources[source];
    state.fifo.clear();
    // The resampler keeps a few samples back; re-initialising drops them, so audio from before
    // a pause does not lead the next chunk.
    if (state.resampler && ff()->swr_init(state.resampler) < 0) {
        // swr_free also nulls the pointer, so the next block builds a new resampler.
        ff()->swr_free(&state.resampler);
        state.inputRate = state.inputChannels = state.inputSampleFormat = 0;
    }
}

void RecorderPcmMixer::reset()
{
    QMutexLocker locker(&m_mutex);
    m_outputFrames = 0;
    for (SourceState& state : m_sources) {
        // A resampler exists only after the FFmpeg bundle was loaded, so a mixer that never
        // converted anything makes no FFmpeg call here.
        if (state.resampler)
            ff()->swr_free(&state.resampler);
        state.fifo.clear();
        state.inputRate = state.inputChannels = state.inputSampleFormat = 0;
    }
}

// Keeps the source's resampler while rate, channel count and sample format all stay the same,
// since it carries samples from one block to the next. A change in any of them replaces it.
bool RecorderPcmMixer::ensureResampler(SourceState& state, const QAudioFormat& format)
{
    const QAudioFormat::SampleFormat sampleFormat = format.sampleFormat();
    if (bytesPerSample(sampleFormat) == 0 || format.sampleRate() <= 0 || format.channelCount() <= 0) {
        qWarning() << "[ScreenRecorder] pcm mixer unsupported format rate:" << format.sampleRate()
                   << "ch:" << format.channelCount() << "sampleFormat:" << int(sampleFormat);
        return false;
    }
    const int avFormat = toAvSampleFormat(sampleFormat);
    if (state.resampler) {
        if (state.inputRate == format.sampleRate() && state.inputChannels == format.channelCount()
            && state.inputSampleFormat == avFormat)
            return true;
        ff()->swr_free(&state.resampler);
    }
    if (!RecorderFfmpegRuntime::ensureBundleLoaded()) {
        qWarning() << "[ScreenRecorder] pcm mixer aborted: FFmpeg bundle not loaded";
        return false;
    }
    AVChannelLayout outLayout{}, inLayout{};
    ff()->av_channel_layout_default(&outLayout, kOutputChannels);
    ff()->av_channel_layout_default(&inLayout, format.channelCount());
    // Built in a local, so the state only ever receives a context that has been initialised.
    SwrContext* context = nullptr;
    const int made = ff()->swr_alloc_set_opts2(&context, &outLayout, AV_SAMPLE_FMT_FLT, kOutputRate, &inLayout,
                                               AVSampleFormat(avFormat), format.sampleRate(), 0, nullptr);
    if (made < 0 || !context || ff()->swr_init(context) < 0) {
        qWarning() << "[ScreenRecorder] pcm mixer swr_init failed";
        if (context)
            ff()->swr_free(&context);
        state.inputRate = state.inputChannels = state.inputSampleFormat = 0;
        return false;
    }
    state.resampler = context;
    state.inputRate = format.sampleRate();
    state.inputChannels = format.channelCount();
    state.inputSampleFormat = avFormat;
    return true;
}

// When no resampler can be had the block is dropped; on the clocked path a later push() finds the
// source short and pads the gap.
void RecorderPcmMixer::appendResampled(SourceState& state, const QByteArray& pcm, const QAudioFormat& format)
{
    if (pcm.isEmpty() || !ensureResampler(state, format))
        return;
    const int inFrameBytes = format.channelCount() * bytesPerSample(format.sampleFormat());
    const qint64 inFrames = pcm.size() / inFrameBytes; // a trailing partial frame is ignored
    const int rate = format.sampleRate() < 2 ? 1 : format.sampleRate();
    // Converted one second of input at a time, so the output room stays small for any block.
    const qint64 sliceFrames = std::max(rate, 1);
    QByteArray converted;
    for (qint64 done = 0; done < inFrames;) {
        const qint64 frames = std::min(sliceFrames, inFrames - done);
        const qint64 capacity = frames * kOutputRate / rate;
        // The 64 extra frames leave room for rounding and for samples held back from earlier
        // calls. What still does not fit is kept by swr_convert for the next one.
        converted.resize(int((capacity + 64) * kOutputFrameBytes));
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(converted.data())};
        const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(pcm.constData()) + done * inFrameBytes};
        const int count = ff()->swr_convert(state.resampler, outPlanes, int(capacity + 64), inPlanes, int(frames));
        // The count is in frames per channel, hence the multiplication. A negative count is an
        // error: that slice adds nothing and the loop goes on.
        if (count > 0)
            state.fifo.append(converted.constData(), count * kOutputFrameBytes);
        done += frames;
    }
}

void RecorderPcmMixer::drainMixed()
{
    if (!m_output) {
        qWarning() << "[ScreenRecorder] drainMixed without output, skip";
        return;
    }
    QByteArray& mic = m_sources[Microphone].fifo;
    QByteArray& system = m_sources[SystemAudio].fifo;
    if (mic.isEmpty() && system.isEmpty())
        return;
    // The sizes on entry decide: a source with an empty FIFO is left out and the other passes
    // alone; with both holding audio, chunks leave only while both have one.
    enum Mode { Mixed, MicrophoneOnly, SystemOnly };
    // Fixed for the whole call, so a source that runs empty during the loop does not switch the
    // other to passing alone until the next push.
    const Mode mode = !mic.isEmpty() && !system.isEmpty() ? Mixed : !mic.isEmpty() ? MicrophoneOnly : SystemOnly;
    constexpr int kFloats = kChunkBytes / int(sizeof(float));
    for (;;) {
        // May start uninitialised because each path that reaches the output fills the whole chunk.
        QByteArray chunk(kChunkBytes, Qt::Uninitialized);
        QByteArray* alone = nullptr;
        if (mode == Mixed && mic.size() >= kChunkBytes && system.size() >= kChunkBytes) {
            const float* a = reinterpret_cast<const float*>(mic.constData());
            const float* b = reinterpret_cast<const float*>(system.constData());
            float* out = reinterpret_cast<float*>(chunk.data());
            for (int i = 0; i < kFloats; ++i)
                out[i] = std::max(std::min(a[i] + b[i], 1.0f), -1.0f);
            mic.remove(0, kChunkBytes);
            system.remove(0, kChunkBytes);
        } else if (mode == Mixed) {
            // A partner that stopped with part of a chunk left would hold this source back for
            // good, and the FIFO cap would then throw all of its audio away.
            if (mic.size() >= kStallBytes && system.size() < kChunkBytes)
                alone = &mic;
            else if (system.size() >= kStallBytes && mic.size() < kChunkBytes)
                alone = &system;
            else
                return;
        } else {
            alone = mode == MicrophoneOnly ? &mic : &system;
            if (alone->size() < kChunkBytes)
                return;
        }
        if (alone) {
            // Nothing is summed here, so the samples go out as they are.
            std::memcpy(chunk.data(), alone->constData(), kChunkBytes);
            alone->remove(0, kChunkBytes);
        }
        m_outputFrames += kChunkBytes / kOutputFrameBytes;
        m_output(chunk, m_outputFormat);
    }
}
