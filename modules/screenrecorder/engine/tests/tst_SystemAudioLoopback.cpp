// System audio without a sound server (as on a build machine): availability and start fail
// quietly and at once, the feeder delivers nothing. Plus the pure parts: the bounded ring,
// the format mapping and the chunk sizes.

#include "LoopbackPcmRing.h"
#include "SystemAudioBufferFeeder.h"
#include "WasapiFormatConfig.h"
#include "WasapiLoopbackCapture.h"

#include <QTemporaryDir>
#include <QTest>

#include <pulse/sample.h>

class tst_SystemAudioLoopback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ringKeepsNewestWholeFrames_data();
    void ringKeepsNewestWholeFrames();
    void ringTakeEdgeCases();
    void formatFromSampleSpec_data();
    void formatFromSampleSpec();
    void captureSpec_data();
    void captureSpec();
    void chunkSize_data();
    void chunkSize();
    void noServerIsUnavailable();
    void noServerStartFails();
    void noServerFeederDeliversNothing();
    void readWithoutCapture();

private:
    // Only lends its path to the server address; nothing is created inside, so no socket exists
    // there.
    QTemporaryDir m_dir;
};

void tst_SystemAudioLoopback::initTestCase()
{
    // A server address where nothing listens, whatever this machine runs.
    QVERIFY(m_dir.isValid());
    // Set before any test runs, because the PulseAudio client library takes its server address
    // from this variable in preference to its defaults.
    qputenv("PULSE_SERVER", "unix:" + m_dir.filePath(QStringLiteral("no-server")).toLocal8Bit());
}

void tst_SystemAudioLoopback::ringKeepsNewestWholeFrames_data()
{
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<int>("frameBytes");
    QTest::addColumn<QList<int>>("appends");
    QTest::addColumn<QByteArray>("kept");
    QTest::newRow("fits") << qint64(8) << 2 << QList<int>{4, 4} << QByteArray("abcdefgh");
    // Ten bytes go into room for eight, so the oldest frame, "ab", is dropped.
    QTest::newRow("oldest dropped") << qint64(8) << 2 << QList<int>{6, 4} << QByteArray("cdefghij");
    QTest::newRow("three-byte frames") << qint64(9) << 3 << QList<int>{6, 6} << QByteArray("defghijkl");
    // Only 8 of the 10 bytes are usable with 4-byte frames. Keeping the last 10 of the 12 bytes
    // would start at "c", in the middle of a frame, and shift every later sample.
    QTest::newRow("capacity not a frame multiple") << qint64(10) << 4 << QList<int>{8, 4} << QByteArray("efghijkl");
    // The second append alone is larger than the ring, so the first is lost and only its own last
    // six bytes remain.
    QTest::newRow("one append past capacity") << qint64(6) << 2 << QList<int>{2, 10} << QByteArray("gh" "ijkl");
}

// Bytes are consecutive letters across all appends, so the result shows exactly which ones
// survived and in which order.
void tst_SystemAudioLoopback::ringKeepsNewestWholeFrames()
{
    QFETCH(qint64, capacity);
    QFETCH(int, frameBytes);
    QFETCH(QList<int>, appends);
    QFETCH(QByteArray, kept);
    LoopbackPcmRing ring(capacity, frameBytes);
    char next = 'a';
    for (int n : appends) {
        QByteArray bytes;
        for (int i = 0; i < n; ++i)
            bytes.append(next++);
        ring.append(bytes.constData(), bytes.size());
    }
    // Larger than the content of every row, so a single take must empty the ring.
    QByteArray out(64, '\0');
    out.resize(ring.take(out.data(), out.size()));
    QCOMPARE(out, kept);
    QCOMPARE(ring.size(), 0);
}

void tst_SystemAudioLoopback::ringTakeEdgeCases()
{
    LoopbackPcmRing ring(WasapiLoopbackCapture::kRingCapacityBytes, 8);
    ring.append("0123456789abcdef", 16);
    char buffer[16] = {};
    // A null target or a zero length returns 0 and must not consume anything, which the size check
    // below confirms.
    QCOMPARE(ring.take(nullptr, 4), 0);
    QCOMPARE(ring.take(buffer, 0), 0);
    QCOMPARE(ring.size(), 16);
    QCOMPARE(ring.take(buffer, 8), 8);
    QCOMPARE(QByteArray(buffer, 8), QByteArray("01234567"));
    // Asks for 16 bytes with 8 left: take returns what there is and does not wait for more.
    QCOMPARE(ring.take(buffer, 16), 8);
    QCOMPARE(QByteArray(buffer, 8), QByteArray("89abcdef"));

    // A reader that stops reading keeps only the newest 768,000 bytes.
    const QByteArray second(48000 * 8 / 10, 'x');
    // Each append is 38,400 bytes, a tenth of a second at 48,000 frames of 8 bytes. Thirty of them
    // offer 1,152,000 bytes, well past the capacity.
    for (int i = 0; i < 30; ++i)
        ring.append(second.constData(), second.size());
    QCOMPARE(ring.size(), WasapiLoopbackCapture::kRingCapacityBytes);
}

void tst_SystemAudioLoopback::formatFromSampleSpec_data()
{
    QTest::addColumn<int>("paFormat");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QAudioFormat::SampleFormat>("sampleFormat");
    QTest::addColumn<int>("expectedRate");
    QTest::addColumn<int>("expectedChannels");
    QTest::newRow("float 48k stereo") << int(PA_SAMPLE_FLOAT32NE) << 48000 << 2 << QAudioFormat::Float << 48000 << 2;
    QTest::newRow("s16 44.1k stereo") << int(PA_SAMPLE_S16NE) << 44100 << 2 << QAudioFormat::Int16 << 44100 << 2;
    QTest::newRow("s32 96k 6ch") << int(PA_SAMPLE_S32NE) << 96000 << 6 << QAudioFormat::Int32 << 96000 << 6;
    QTest::newRow("u8 8k mono") << int(PA_SAMPLE_U8) << 8000 << 1 << QAudioFormat::UInt8 << 8000 << 1;
    // QAudioFormat has no 24-bit sample type, so the sample format is Unknown while rate and
    // channel count are still carried over.
    QTest::newRow("s24 48k stereo") << int(PA_SAMPLE_S24NE) << 48000 << 2 << QAudioFormat::Unknown << 48000 << 2;
    QTest::newRow("s24 in 32 bits") << int(PA_SAMPLE_S24_32NE) << 48000 << 2 << QAudioFormat::Unknown << 48000 << 2;
    // RE is the byte order opposite to this machine's; mapping it to Int16 would turn the samples
    // into noise.
    QTest::newRow("other byte order") << int(PA_SAMPLE_S16RE) << 48000 << 2 << QAudioFormat::Unknown << 48000 << 2;
    // A spec without channels or without a rate yields an entirely empty format: the valid 48000
    // is not passed on either.
    QTest::newRow("no channels") << int(PA_SAMPLE_FLOAT32NE) << 48000 << 0 << QAudioFormat::Unknown << 0 << 0;
    QTest::newRow("no rate") << int(PA_SAMPLE_FLOAT32NE) << 0 << 2 << QAudioFormat::Unknown << 0 << 0;
}

void tst_SystemAudioLoopback::formatFromSampleSpec()
{
    QFETCH(int, paFormat);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QAudioFormat::SampleFormat, sampleFormat);
    QFETCH(int, expectedRate);
    QFETCH(int, expectedChannels);
    const pa_sample_spec spec{pa_sample_format_t(paFormat), quint32(rate), quint8(channels)};
    const QAudioFormat format = WasapiFormatConfig::fromSampleSpec(&spec);
    QCOMPARE(format.sampleFormat(), sampleFormat);
    QCOMPARE(format.sampleRate(), expectedRate);
    QCOMPARE(format.channelCount(), expectedChannels);
    // A null spec is allowed and gives a default-constructed format.
    QCOMPARE(WasapiFormatConfig::fromSampleSpec(nullptr), QAudioFormat());
}

void tst_SystemAudioLoopback::captureSpec_data()
{
    QTest::addColumn<int>("deviceFormat");
    QTest::addColumn<int>("captureFormat");
    QTest::newRow("float kept") << int(PA_SAMPLE_FLOAT32NE) << int(PA_SAMPLE_FLOAT32NE);
    QTest::newRow("s16 kept") << int(PA_SAMPLE_S16NE) << int(PA_SAMPLE_S16NE);
    // Formats that QAudioFormat cannot express are requested as float instead, leaving the
    // conversion to the sound server.
    QTest::newRow("s24 read as float") << int(PA_SAMPLE_S24NE) << int(PA_SAMPLE_FLOAT32NE);
    QTest::newRow("s24 in 32 bits read as float") << int(PA_SAMPLE_S24_32NE) << int(PA_SAMPLE_FLOAT32NE);
    QTest::newRow("a-law read as float") << int(PA_SAMPLE_ALAW) << int(PA_SAMPLE_FLOAT32NE);
}

void tst_SystemAudioLoopback::captureSpec()
{
    QFETCH(int, deviceFormat);
    QFETCH(int, captureFormat);
    const pa_sample_spec device{pa_sample_format_t(deviceFormat), 44100, 6};
    // Zeroed first, so the rate and channel count checked below can only come from the call.
    pa_sample_spec capture{};
    WasapiFormatConfig::captureSpecFor(&device, &capture);
    QCOMPARE(int(capture.format), captureFormat);
    QCOMPARE(capture.rate, 44100u);
    QCOMPARE(int(capture.channels), 6);
}

void tst_SystemAudioLoopback::chunkSize_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QAudioFormat::SampleFormat>("sampleFormat");
    QTest::addColumn<int>("frames");
    QTest::addColumn<qint64>("bytes");
    // 960 frames are 20 ms at 48 kHz; with 2 channels of 4 bytes that makes 960 * 8 = 7680 bytes.
    QTest::newRow("48k stereo float") << 48000 << 2 << QAudioFormat::Float << 960 << qint64(7680);
    QTest::newRow("44.1k stereo s16") << 44100 << 2 << QAudioFormat::Int16 << 882 << qint64(3528);
    // 20 ms at 99 Hz is 1.98 frames, rounded down to 1 so that a chunk holds whole frames only.
    QTest::newRow("99 Hz mono s32") << 99 << 1 << QAudioFormat::Int32 << 1 << qint64(4);
    QTest::newRow("8k mono u8") << 8000 << 1 << QAudioFormat::UInt8 << 160 << qint64(160);
    // An unknown sample format has zero bytes per sample, so the byte size is 0 although the frame
    // count, which depends on the rate alone, is still 960.
    QTest::newRow("unknown samples") << 48000 << 2 << QAudioFormat::Unknown << 960 << qint64(0);
}

void tst_SystemAudioLoopback::chunkSize()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QAudioFormat::SampleFormat, sampleFormat);
    QFETCH(int, frames);
    QFETCH(qint64, bytes);
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(sampleFormat);
    QCOMPARE(SystemAudioBufferFeeder::framesPerChunk(rate), frames);
    QCOMPARE(SystemAudioBufferFeeder::chunkBytes(format), bytes);
}

void tst_SystemAudioLoopback::noServerIsUnavailable()
{
    QVERIFY(!SystemAudioBufferFeeder::isWasapiLoopbackAvailable());
    QVERIFY(!WasapiLoopbackCapture::isAvailable());
}

void tst_SystemAudioLoopback::noServerStartFails()
{
    WasapiLoopbackCapture capture;
    QAudioFormat format;
    // The pattern is open at the end because the reason for the failure follows the colon. The
    // test also fails if this warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[ScreenRecorder\\] PulseAudio connect failed: ")));
    QVERIFY(!capture.start(&format));
    QVERIFY(!capture.isRunning());
    // A failed start must not leave a half-filled format with the caller.
    QCOMPARE(format, QAudioFormat());
    char buffer[8];
    // Reading and stopping after a failed start must both work, since a caller may clean up
    // without checking how far the start got.
    QCOMPARE(capture.readPcm(buffer, sizeof buffer), 0);
    capture.stop();
}

void tst_SystemAudioLoopback::noServerFeederDeliversNothing()
{
    SystemAudioBufferFeeder feeder;
    int chunks = 0;
    feeder.setPcmConsumer([&chunks](const QByteArray&, const QAudioFormat&, qint64) { ++chunks; });
    QAudioFormat format;
    // Two warnings are expected from one prepare: the capture reports the failed connection, then
    // the feeder reports that its loopback did not start.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[ScreenRecorder\\] PulseAudio connect failed: ")));
    QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] SystemAudioBufferFeeder::prepare system loopback start failed");
    QVERIFY(!feeder.prepare(&format));
    QCOMPARE(format, QAudioFormat());
    QCOMPARE(feeder.audioFormat(), QAudioFormat());
    QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] SystemAudioBufferFeeder::start: not active");
    // After the failed prepare this only warns. Supplying a buffer by hand afterwards must not
    // reach the consumer either.
    feeder.start();
    feeder.supplyAudioBuffer();
    // Runs the event loop for five chunk intervals, so a timer left running by the refused start
    // would have time to deliver a chunk and raise the count.
    QTest::qWait(5 * SystemAudioBufferFeeder::kChunkIntervalMs);
    QCOMPARE(chunks, 0);
    feeder.stop();
}

// The capture is never started here, unlike in noServerStartFails: reads return 0 with or without
// a buffer, and stop has nothing to undo.
void tst_SystemAudioLoopback::readWithoutCapture()
{
    WasapiLoopbackCapture capture;
    char buffer[4];
    QCOMPARE(capture.readPcm(buffer, 4), 0);
    QCOMPARE(capture.readPcm(nullptr, 4), 0);
    QVERIFY(!capture.isRunning());
    capture.stop();
}

QTEST_MAIN(tst_SystemAudioLoopback)
#include "tst_SystemAudioLoopback.moc"
