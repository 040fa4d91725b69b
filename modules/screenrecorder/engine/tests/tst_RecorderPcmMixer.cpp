#include "RecorderFfmpegApi.h"
#include "RecorderPcmMixer.h"

#include <QAudioFormat>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

// Mixing microphone and system audio: resampling of every input format, the sum and its
// clamp, sources that are silent, missing or stalled, and blocks of unequal sizes.
namespace {

QAudioFormat audioFormat(int rate, int channels, QAudioFormat::SampleFormat sampleFormat)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(sampleFormat);
    return format;
}

// Interleaved PCM with value(frame) in every channel, in the format's own encoding.
QByteArray pcm(const QAudioFormat& format, int frames, const std::function<double(qint64)>& value,
               qint64 firstFrame = 0)
{
    QByteArray bytes(frames * format.bytesPerFrame(), Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const double v = value(firstFrame + i);
        for (int c = 0; c < format.channelCount(); ++c) {
            char* sample = bytes.data() + i * format.bytesPerFrame() + c * format.bytesPerSample();
            switch (format.sampleFormat()) {
            case QAudioFormat::UInt8: *reinterpret_cast<quint8*>(sample) = quint8(std::lround(128 + v * 127)); break;
            case QAudioFormat::Int16: *reinterpret_cast<qint16*>(sample) = qint16(std::lround(v * 32767)); break;
            case QAudioFormat::Int32: *reinterpret_cast<qint32*>(sample) = qint32(std::llround(v * 2147483647.0)); break;
            default: *reinterpret_cast<float*>(sample) = float(v); break;
            }
        }
    }
    return bytes;
}

std::function<double(qint64)> constant(double v)
{
    return [v](qint64) { return v; };
}

QList<float> samples(const QByteArray& chunk)
{
    const float* data = reinterpret_cast<const float*>(chunk.constData());
    return QList<float>(data, data + chunk.size() / int(sizeof(float)));
}

struct Collector
{
    QList<QByteArray> chunks;
    QList<QAudioFormat> formats;
    RecorderPcmMixer::Output output()
    {
        return [this](const QByteArray& chunk, const QAudioFormat& format) {
            chunks << chunk;
            formats << format;
        };
    }
};

// Both sources hold a chunk at once: half of the microphone's first, so the system block waits.
void pushBoth(RecorderPcmMixer& mixer, const QByteArray& mic, const QByteArray& system, const QAudioFormat& format)
{
    const int half = mic.size() / 2;
    mixer.push(RecorderPcmMixer::Microphone, mic.left(half), format);
    mixer.push(RecorderPcmMixer::SystemAudio, system, format);
    mixer.push(RecorderPcmMixer::Microphone, mic.mid(half), format);
}

const QAudioFormat kFloat48Stereo = audioFormat(48000, 2, QAudioFormat::Float);

} // namespace

class tst_RecorderPcmMixer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qunsetenv("OPALYN_FFMPEG_RUNTIME_DIR");
        QVERIFY(RecorderFfmpegApi::instance()->ensureReady());
    }

    void singleSourcePassesThroughUnclamped()
    {
        RecorderPcmMixer mixer;
        Collector out;
        mixer.setOutput(out.output());
        mixer.push(RecorderPcmMixer::Microphone, pcm(kFloat48Stereo, 960, constant(1.5)), kFloat48Stereo);
        QCOMPARE(out.chunks.size(), 1);
        QCOMPARE(out.chunks.first().size(), RecorderPcmMixer::kChunkBytes);
        QCOMPARE(out.formats.first(), kFloat48Stereo);
        QCOMPARE(samples(out.chunks.first()), QList<float>(1920, 1.5f));
    }

    void sumIsClamped_data()
    {
        QTest::addColumn<double>("mic");
        QTest::addColumn<double>("system");
        QTest::addColumn<float>("mixed");
        QTest::newRow("0.8 + 0.7 clipped to 1") << 0.8 << 0.7 << 1.0f;
        QTest::newRow("-0.9 + -0.6 clipped to -1") << -0.9 << -0.6 << -1.0f;
        QTest::newRow("0.25 + 0.5") << 0.25 << 0.5 << 0.75f;
        QTest::newRow("opposite values cancel") << 0.5 << -0.5 << 0.0f;
        QTest::newRow("system silent") << 0.3 << 0.0 << 0.3f;
        QTest::newRow("both at full scale") << 1.0 << 1.0 << 1.0f;
    }

    void sumIsClamped()
    {
        QFETCH(double, mic);
        QFETCH(double, system);
        QFETCH(float, mixed);
        RecorderPcmMixer mixer;
        Collector out;
        mixer.setOutput(out.output());
        pushBoth(mixer, pcm(kFloat48Stereo, 960, constant(mic)), pcm(kFloat48Stereo, 960, constant(system)),
                 kFloat48Stereo);
        QCOMPARE(out.chunks.size(), 1);
        for (float value : samples(out.chunks.first()))
            QVERIFY2(std::abs(value - mixed) < 1e-6f, qPrintable(QString::number(value)));
    }

    // Every input format comes out as 48 kHz stereo float at the same level.
    void inputFormatsAreResampled_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("sampleFormat");
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("tolerance");
        // Mono is spread to both sides at -3 dB by the resampler's default layouts.
        QTest::newRow("44.1 kHz stereo int16") << 44100 << 2 << int(QAudioFormat::Int16) << 0.5 << 0.5 << 0.01;
        QTest::newRow("16 kHz mono int16") << 16000 << 1 << int(QAudioFormat::Int16) << 0.5 << 0.5 * M_SQRT1_2
                                           << 0.01;
        QTest::newRow("8 kHz mono uint8") << 8000 << 1 << int(QAudioFormat::UInt8) << -0.5 << -0.5 * M_SQRT1_2
                                          << 0.02;
        QTest::newRow("96 kHz stereo int32") << 96000 << 2 << int(QAudioFormat::Int32) << 0.25 << 0.25 << 0.01;
        QTest::newRow("48 kHz stereo float") << 48000 << 2 << int(QAudioFormat::Float) << -0.75 << -0.75 << 1e-6;
        QTest::newRow("22.05 kHz mono float") << 22050 << 1 << int(QAudioFormat::Float) << 0.5 << 0.5 * M_SQRT1_2
                                              << 0.01;
    }

    void inputFormatsAreResampled()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, sampleFormat);
        QFETCH(double, level);
        QFETCH(double, expected);
        QFETCH(double, tolerance);
        const QAudioFormat format = audioFormat(rate, channels, QAudioFormat::SampleFormat(sampleFormat));
        RecorderPcmMixer mixer;
        Collector out;
        mixer.setOutput(out.output());
        // 210 ms in 10 ms blocks: ten whole chunks whatever the resampler holds back.
        const int block = rate / 100;
        for (int i = 0; i < 21; ++i)
            mixer.push(RecorderPcmMixer::SystemAudio, pcm(format, block, constant(level)), format);
        QCOMPARE(out.chunks.size(), 10);
        // Past the filter's first few samples the level holds in both channels.
        const QList<float> last = samples(out.chunks.last());
        for (int i = 0; i < last.size(); ++i)
            QVERIFY2(std::abs(last[i] - expected) <= tolerance, qPrintable(QStringLiteral("sample %1: %2")
                                                                               .arg(i)
                                                                               .arg(last[i])));
    }

    // Blocks of different lengths from both sources over one second make one second of mixed
    // output.
    void unequalBlocksMixOverTime()
    {
        const QAudioFormat mic = audioFormat(44100, 1, QAudioFormat::Int16);
        const QAudioFormat system = audioFormat(48000, 2, QAudioFormat::Float);
        RecorderPcmMixer mixer;
        Collector out;
        mixer.setOutput(out.output());
        // Microphone blocks of 7 ms; system audio in whole 20 ms chunks, as the loopback feeder
        // delivers it, so its FIFO is empty after every mix.
        const int micBlock = 309, systemBlock = 960;
        qint64 micFrames = 0, systemFrames = 0;
        while (micFrames < 44100 || systemFrames < 48000) {
            // A block arrives when its last sample has been captured; system audio 5 ms later,
            // as a timer's jitter delays it.
            const double micDue = double(micFrames + micBlock) / 44100;
            const double systemDue = double(systemFrames + systemBlock) / 48000 + 0.005;
            if (micFrames < 44100 && (micDue <= systemDue || systemFrames >= 48000)) {
                mixer.push(RecorderPcmMixer::Microphone, pcm(mic, micBlock, constant(0.25 / M_SQRT1_2)), mic);
                micFrames += micBlock;
            } else {
                mixer.push(RecorderPcmMixer::SystemAudio, pcm(system, systemBlock, constant(0.5)), system);
                systemFrames += systemBlock;
            }
        }
        QVERIFY2(out.chunks.size() >= 48 && out.chunks.size() <= 51, qPrintable(QString::number(out.chunks.size())));
        for (int c = 2; c < out.chunks.size(); ++c) {
            const QList<float> values = samples(out.chunks[c]);
            QVERIFY2(std::abs(values.first() - 0.75f) < 0.01f && std::abs(values.last() - 0.75f) < 0.01f,
                     qPrintable(QStringLiteral("chunk %1: %2 .. %3").arg(c).arg(values.first()).arg(values.last())));
        }
    }

    void missingSourceLeavesTheOtherAlone()
    {
        const QAudioFormat mic = audioFormat(44100, 2, QAudioFormat::Int16);
        RecorderPcmMixer mixer;
        Collector out;
        mixer.setOutput(out.output());
        for (int i = 0; i < 100; ++i) // one second
            mixer.push(RecorderPcmMixer::Microphone, pcm(mic, 441, constant(0.4)), mic);
        QVERIFY2(out.chunks.size() >= 49 && out.chunks.size() <= 50, qPrintable(QString::number(out.chunks.size())));
        QVERIFY(std::abs(samples(out.chunks.last()).first() - 0.4f) < 0.01f);
    }

    // System audio stops mid-recording with part of a chunk left: the microphone goes on alone
    // after a short backlog instead of waiting for ever while its FIFO cap throws audio away.
    void stalledSourceReleasesTheOther()
    {
        RecorderPcmMixer mixer;
        Collector out;
        mixer.setOutput(out.output());
        qint64 systemFrames = 0;
        for (int i = 0; i < 100; ++i) { // two seconds of microphone, system audio for the first 200 ms
            mixer.push(RecorderPcmMixer::Microphone, pcm(kFloat48Stereo, 960, constant(0.2)), kFloat48Stereo);
            if (i < 10) {
                mixer.push(RecorderPcmMixer::SystemAudio, pcm(kFloat48Stereo, 1000, constant(0.1)), kFloat48Stereo);
                systemFrames += 1000;
            }
        }
        const int backlog = RecorderPcmMixer::kStallBytes / RecorderPcmMixer::kChunkBytes;
        QVERIFY2(out.chunks.size() >= 100 - backlog - 1, qPrintable(QString::number(out.chunks.size())));
        QVERIFY(out.chunks.size() <= 100);
        QVERIFY(std::any_of(out.chunks.cbegin(), out.chunks.cend(), [](const QByteArray& chunk) {
            return std::abs(samples(chunk).first() - 0.3f) < 1e-6f; // mixed while both ran
        }));
        QVERIFY(std::abs(samples(out.chunks.last()).first() - 0.2f) < 1e-6f);
    }

    // A click heard by both sources at 1 s lands at 1 s in the mix (within 40 ms), from both, however the
    // microphone started: late, in small pieces, or stalled for a while.
    void sourcesStayOnTheRecordingClock_data()
    {
        QTest::addColumn<int>("micStartMs");  // the microphone delivers nothing before this
        QTest::addColumn<int>("micPieceMs");  // ... then this much per 20 ms tick until 400 ms
        QTest::addColumn<int>("micGapFromMs"); // and nothing for 300 ms from here (-1: no gap)
        QTest::newRow("both from the start") << 0 << 20 << -1;
        QTest::newRow("microphone 700 ms late") << 700 << 20 << -1;
        QTest::newRow("microphone in 5 ms pieces at first") << 0 << 5 << -1;
        QTest::newRow("microphone stalls for 300 ms") << 0 << 20 << 300;
    }
    void sourcesStayOnTheRecordingClock()
    {
        QFETCH(int, micStartMs);
        QFETCH(int, micPieceMs);
        QFETCH(int, micGapFromMs);
        RecorderPcmMixer mixer;
        Collector out;
        mixer.setOutput(out.output());
        constexpr int kClickMs = 1000;
        // Each source delivers, at tick t, the audio heard from its last delivery up to t.
        const auto click = [](qint64 firstFrame, int frames) {
            // 40 ms long: the two overlap (and sum past 0.7) only when they land within 40 ms.
            return pcm(kFloat48Stereo, frames,
                       [](qint64 f) { return f >= 48 * kClickMs && f < 48 * (kClickMs + 40) ? 0.5 : 0.0; }, firstFrame);
        };
        qint64 micHeard = micStartMs * 48;
        qint64 systemHeard = 0;
        for (int t = 20; t <= 2000; t += 20) {
            const QByteArray system = click(systemHeard, 960);
            systemHeard += 960;
            mixer.push(RecorderPcmMixer::SystemAudio, system, kFloat48Stereo, t);
            if (t <= micStartMs || (micGapFromMs >= 0 && t > micGapFromMs && t <= micGapFromMs + 300))
                continue;
            const int frames = t < 400 ? std::min<qint64>(micPieceMs * 48, t * 48 - micHeard) : t * 48 - micHeard;
            if (frames <= 0)
                continue;
            mixer.push(RecorderPcmMixer::Microphone, click(micHeard, frames), kFloat48Stereo, t);
            micHeard += frames;
        }
        QList<float> all;
        for (const QByteArray& chunk : std::as_const(out.chunks))
            all += samples(chunk);
        const int loudFrame = int(std::find_if(all.cbegin(), all.cend(), [](float v) { return v > 0.7f; }) - all.cbegin()) / 2;
        QVERIFY2(loudFrame < all.size() / 2, "the two clicks never met in the mix");
        QVERIFY2(std::abs(loudFrame - 48 * kClickMs) <= 48 * 40, qPrintable(QString::number(loudFrame / 48.0)));
    }

    void clearedFifoHoldsOnlyLaterAudio()
    {
        const QAudioFormat mic = audioFormat(44100, 1, QAudioFormat::Int16);
        RecorderPcmMixer mixer;
        Collector out;
        mixer.setOutput(out.output());
        const auto tone = [](qint64 frame) { return 0.8 * std::sin(2.0 * M_PI * 1000.0 * frame / 44100); };
        mixer.push(RecorderPcmMixer::Microphone, pcm(mic, 3000, tone), mic);
        mixer.push(RecorderPcmMixer::SystemAudio, pcm(kFloat48Stereo, 500, tone), kFloat48Stereo);
        const int before = int(out.chunks.size());
        mixer.clearSourceFifo(RecorderPcmMixer::Microphone);
        mixer.clearSourceFifo(RecorderPcmMixer::SystemAudio);
        mixer.push(RecorderPcmMixer::Microphone, pcm(mic, 2000, constant(0.0)), mic);
        mixer.push(RecorderPcmMixer::SystemAudio, pcm(kFloat48Stereo, 2000, constant(0.0)), kFloat48Stereo);
        QVERIFY(out.chunks.size() > before);
        QCOMPARE(samples(out.chunks[before]), QList<float>(1920, 0.0f));
    }

    void withoutOutputOnlyTheNewestSecondIsKept()
    {
        RecorderPcmMixer mixer;
        const auto ramp = [](qint64 frame) { return double(frame) / 96000; };
        for (int i = 0; i < 100; ++i) { // two seconds
            QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] drainMixed without output, skip");
            mixer.push(RecorderPcmMixer::Microphone, pcm(kFloat48Stereo, 960, ramp, i * 960), kFloat48Stereo);
        }
        Collector out;
        mixer.setOutput(out.output());
        mixer.push(RecorderPcmMixer::Microphone, pcm(kFloat48Stereo, 960, ramp, 96000), kFloat48Stereo);
        QCOMPARE(out.chunks.size(), RecorderPcmMixer::kFifoCapBytes / RecorderPcmMixer::kChunkBytes);
        QCOMPARE(samples(out.chunks.first()).first(), float(48960.0 / 96000));
        QCOMPARE(samples(out.chunks.last()).last(), float(96959.0 / 96000));
    }

    void unusableInputChangesNothing_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("sampleFormat");
        QTest::addColumn<QString>("warning");
        QTest::newRow("source 2") << 2 << 48000 << 2 << int(QAudioFormat::Float)
                                  << "[ScreenRecorder] pcm mixer push aborted: invalid source 2";
        QTest::newRow("unknown sample format") << 0 << 48000 << 2 << int(QAudioFormat::Unknown)
                                               << "[ScreenRecorder] pcm mixer unsupported format rate: 48000 ch: 2 "
                                                  "sampleFormat: 0";
        QTest::newRow("rate 0") << 1 << 0 << 2 << int(QAudioFormat::Int16)
                                << "[ScreenRecorder] pcm mixer unsupported format rate: 0 ch: 2 sampleFormat: 2";
        QTest::newRow("no channels") << 0 << 44100 << 0 << int(QAudioFormat::Int16)
                                     << "[ScreenRecorder] pcm mixer unsupported format rate: 44100 ch: 0 "
                                        "sampleFormat: 2";
    }

    void unusableInputChangesNothing()
    {
        QFETCH(int, source);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, sampleFormat);
        QFETCH(QString, warning);
        RecorderPcmMixer mixer;
        Collector out;
        mixer.setOutput(out.output());
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        mixer.push(RecorderPcmMixer::Source(source), QByteArray(RecorderPcmMixer::kChunkBytes * 2, '\0'),
                   audioFormat(rate, channels, QAudioFormat::SampleFormat(sampleFormat)));
        QVERIFY(out.chunks.isEmpty());
        // The other source was not held back by anything: it still passes alone.
        mixer.push(RecorderPcmMixer::Microphone, pcm(kFloat48Stereo, 960, constant(0.5)), kFloat48Stereo);
        QCOMPARE(out.chunks.size(), 1);
    }

    void resetForgetsBothSources()
    {
        RecorderPcmMixer mixer;
        Collector out;
        mixer.setOutput(out.output());
        mixer.push(RecorderPcmMixer::SystemAudio, pcm(kFloat48Stereo, 100, constant(0.5)), kFloat48Stereo);
        mixer.reset();
        // Nothing of the system audio is left, so the microphone passes alone.
        mixer.push(RecorderPcmMixer::Microphone, pcm(kFloat48Stereo, 960, constant(0.25)), kFloat48Stereo);
        QCOMPARE(out.chunks.size(), 1);
        QCOMPARE(samples(out.chunks.first()), QList<float>(1920, 0.25f));
    }
};

QTEST_GUILESS_MAIN(tst_RecorderPcmMixer)
#include "tst_RecorderPcmMixer.moc"
