// System audio through a private PulseAudio server that the test starts with a null sink as
// its default: a tone played into the sink comes back from the feeder, in the sink's format
// or, where Qt has no format for the sink's samples, as float. Skipped where the server
// program is not installed.

#include "SystemAudioBufferFeeder.h"
#include "WasapiLoopbackCapture.h"

#include <support/PulseNullSinkServer.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <cmath>

namespace {

constexpr int kToneHz = 1000;
constexpr double kToneAmplitude = 0.5;

// Interleaved samples of one chunk as floats in -1..1.
QList<float> samplesOf(const QByteArray& chunk, const QAudioFormat& format)
{
    QList<float> out;
    const char* p = chunk.constData();
    const int n = int(chunk.size()) / format.bytesPerSample();
    for (int i = 0; i < n; ++i) {
        switch (format.sampleFormat()) {
        case QAudioFormat::Int16: out << qFromUnaligned<qint16>(p + 2 * i) / 32768.0f; break;
        case QAudioFormat::Int32: out << float(qFromUnaligned<qint32>(p + 4 * i) / 2147483648.0); break;
        case QAudioFormat::Float: out << qFromUnaligned<float>(p + 4 * i); break;
        case QAudioFormat::UInt8: out << (quint8(p[i]) - 128) / 128.0f; break;
        default: break;
        }
    }
    return out;
}

// The frequency of the first channel over the stretch where it carries sound; 0 for silence.
double toneFrequency(const QList<float>& samples, int channels, int rate, float* peak)
{
    int first = -1;
    int last = -1;
    int crossings = 0;
    float previous = 0;
    *peak = 0;
    for (int frame = 0; frame * channels < samples.size(); ++frame) {
        const float s = samples.at(frame * channels);
        *peak = std::max(*peak, std::abs(s));
        if (std::abs(s) < 0.05f)
            continue;
        if (first < 0)
            first = frame;
        else if ((s > 0) != (previous > 0))
            ++crossings;
        last = frame;
        previous = s;
    }
    if (first < 0 || last - first < rate / 200)
        return 0;
    return crossings / 2.0 / (double(last - first) / rate);
}

} // namespace

class tst_SystemAudioLoopbackPulse : public QObject
{
    Q_OBJECT

private slots:
    void toneComesBackFromTheMonitor_data();
    void toneComesBackFromTheMonitor();
};

void tst_SystemAudioLoopbackPulse::toneComesBackFromTheMonitor_data()
{
    QTest::addColumn<QString>("sinkFormat");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QAudioFormat::SampleFormat>("sampleFormat");
    QTest::newRow("s16 48k stereo") << "s16le" << 48000 << 2 << QAudioFormat::Int16;
    QTest::newRow("float 44.1k stereo") << "float32le" << 44100 << 2 << QAudioFormat::Float;
    QTest::newRow("s24 48k mono, read as float") << "s24le" << 48000 << 1 << QAudioFormat::Float;
    QTest::newRow("u8 22.05k stereo") << "u8" << 22050 << 2 << QAudioFormat::UInt8;
}

void tst_SystemAudioLoopbackPulse::toneComesBackFromTheMonitor()
{
    QFETCH(QString, sinkFormat);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QAudioFormat::SampleFormat, sampleFormat);

    PulseNullSinkServer server;
    const QString error = server.start(QStringLiteral("lmtest"),
                                       QStringLiteral("format=%1 rate=%2 channels=%3").arg(sinkFormat).arg(rate).arg(channels));
    if (!error.isEmpty())
        QSKIP(qPrintable(error));
    qputenv("PULSE_SERVER", server.address().toLocal8Bit());
    QTRY_VERIFY2_WITH_TIMEOUT(SystemAudioBufferFeeder::isWasapiLoopbackAvailable(), qPrintable(server.log()), 20000);

    SystemAudioBufferFeeder feeder;
    QList<QByteArray> chunks;
    QAudioFormat chunkFormat;
    feeder.setPcmConsumer([&](const QByteArray& chunk, const QAudioFormat& format, qint64) {
        chunks.append(chunk);
        chunkFormat = format;
    });
    QAudioFormat format;
    QVERIFY(feeder.prepare(&format));
    QCOMPARE(format.sampleRate(), rate);
    QCOMPARE(format.channelCount(), channels);
    QCOMPARE(format.sampleFormat(), sampleFormat);
    QCOMPARE(feeder.audioFormat(), format);

    // A second start on a running capture is refused and leaves it running.
    {
        WasapiLoopbackCapture capture;
        QVERIFY(capture.start());
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] PulseAudio loopback already running; refusing duplicate start");
        QVERIFY(!capture.start());
        QVERIFY(capture.isRunning());
    }

    feeder.start();
    // Nothing plays yet: full-length chunks of silence (the mid value for unsigned samples).
    const char silence = sampleFormat == QAudioFormat::UInt8 ? char(0x80) : '\0';
    QTRY_VERIFY_WITH_TIMEOUT(chunks.size() >= 3, 20000);
    // A GUI thread busy for 600 ms does not cost sound: the next tick hands over every chunk
    // the time asks for (20 ms each), not just one.
    {
        const qsizetype before = chunks.size();
        QThread::msleep(600);
        QTest::qWait(60);
        QVERIFY2(chunks.size() - before >= 600 / SystemAudioBufferFeeder::kChunkIntervalMs,
                 qPrintable(QString::number(chunks.size() - before)));
    }
    QCOMPARE(chunkFormat, format);
    for (const QByteArray& chunk : std::as_const(chunks)) {
        QCOMPARE(chunk.size(), SystemAudioBufferFeeder::chunkBytes(format));
        QCOMPARE(chunk, QByteArray(chunk.size(), silence));
    }

    // Ten seconds of a 1 kHz tone at half scale, 16-bit stereo 48 kHz; the server converts.
    QByteArray tone;
    for (int i = 0; i < 48000 * 10; ++i) {
        const auto s = qint16(std::lround(kToneAmplitude * 32767 * std::sin(2 * M_PI * kToneHz * i / 48000.0)));
        char frame[4];
        qToLittleEndian(s, frame);
        qToLittleEndian(s, frame + 2);
        tone.append(frame, 4);
    }
    QProcess player;
    player.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--raw"),
                                           QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                           QStringLiteral("--channels=2"), QStringLiteral("--device=lmtest")});
    if (!player.waitForStarted(5000))
        QSKIP("pacat is not installed (scripts/setup installs it)");
    player.write(tone);

    const auto heardTone = [&] {
        for (const QByteArray& chunk : std::as_const(chunks)) {
            float peak = 0;
            const double hz = toneFrequency(samplesOf(chunk, format), channels, rate, &peak);
            if (hz > kToneHz * 0.9 && hz < kToneHz * 1.1 && peak > kToneAmplitude * 0.8 && peak < kToneAmplitude * 1.2)
                return true;
        }
        chunks.clear();
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(heardTone(), qPrintable(server.log()), 30000);

    player.kill();
    player.waitForFinished(2000);

    // The server goes away mid-recording: the feeder goes on with silence and still stops.
    server.stop();
    chunks.clear();
    const auto silentChunksArrive = [&] {
        return chunks.size() >= 3 && chunks.constLast() == QByteArray(chunks.constLast().size(), silence);
    };
    QTRY_VERIFY_WITH_TIMEOUT(silentChunksArrive(), 20000);
    feeder.stop();
    QCOMPARE(feeder.audioFormat(), QAudioFormat());
}

QTEST_MAIN(tst_SystemAudioLoopbackPulse)
#include "tst_SystemAudioLoopbackPulse.moc"
