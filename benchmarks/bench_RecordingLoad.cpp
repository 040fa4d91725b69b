// A long full-screen recording under load: 1920 x 1080 at 30 fps with system audio (a private
// PulseAudio null sink's monitor) on a private Xvfb while a window animates at 60 Hz. Prints
// the frames written against the frames the wall time asks for, the longest gap between frame
// time stamps, and the file's duration against the wall time. Run it on two cores with
// `taskset -c 0,1 bench_RecordingLoad [seconds]`.

#include "RecordedFile.h"
#include "RecordingBenchDesktop.h"
#include "RecorderController.h"

#include <RecorderFfmpegEncoder.h>
#include <RecorderFfmpegRuntime.h>
#include <RecorderFormatProfile.h>
#include <RecorderVideoEncodeWorker.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdio>

namespace {

// Used for the recording, for the gap limit and frame count derived from it, and for the encodes
// and frame pairing of the picture comparison.
constexpr int kFps = 30;
const QSize kScreen(1920, 1080);

// Something that changes every frame, as a video or a scrolling page does.
class Animation : public QWidget
{
public:
    // A 16 ms timer asks for about 60 repaints a second, twice the recorded rate, so that a new
    // picture is there for each recorded frame.
    Animation()
    {
        connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_timer.start(16);
        m_clock.start();
    }

protected:
    // Colour and positions follow the elapsed time, not the number of paints, so a skipped paint
    // makes the picture jump rather than slow down. The hue goes round in 7.2 s; the circles move
    // one pixel every 3 ms, about 11 pixels per recorded frame, and wrap at the right edge.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const qint64 t = m_clock.elapsed();
        p.fillRect(rect(), QColor::fromHsv(int(t / 20 % 360), 120, 200));
        p.setBrush(Qt::black);
        for (int i = 0; i < 12; ++i)
            p.drawEllipse(QPoint(int((t / 3 + i * 160) % width()), 90 * i), 40, 40);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// The recording child's whole run: records for the given seconds, then reads the finished file
// back and prints its figures. Returns 1 if the libraries are not found, the recording does not
// start, an error was reported or the file cannot be read; lost frames are printed but do not
// change the result.
int record(int argc, char** argv, int seconds)
{
    QApplication app(argc, argv);
    if (!RecorderFfmpegRuntime::ensureBundleLoaded()) {
        std::printf("FFmpeg libraries not found\n");
        return 1;
    }
    // Declared before the controller, so the folder is deleted only after the controller is gone.
    QTemporaryDir dir;
    // LM_BENCH_KEEP_FILE=1 leaves the recording for a look with other tools.
    dir.setAutoRemove(!qEnvironmentVariableIsSet("LM_BENCH_KEEP_FILE"));
    RecorderController controller;
    RecorderController::StartOptions options;
    options.region = QRect(QPoint(0, 0), kScreen);
    options.outputPath = dir.filePath(QStringLiteral("load.webm"));
    options.captureMicrophone = false;
    options.captureSystemAudio = true;
    // comparePictures passes the same number to RecorderFormatProfile::forCapture, so both modes
    // use one format.
    options.videoFileFormat = 6;
    options.frameRate = kFps;
    options.inputHintMode = RecorderController::None;
    QElapsedTimer wall;
    // Fires once the event loop below runs. The wall clock starts only after startRecording has
    // returned true, so the start-up is not counted, and the stop timer is set from that same
    // moment. A failed start leaves the loop with 1, which ends record before the clock is read.
    QTimer::singleShot(500, &app, [&] {
        if (!controller.startRecording(options)) {
            std::printf("the recording did not start\n");
            app.exit(1);
            return;
        }
        wall.start();
        QTimer::singleShot(seconds * 1000, &app, [&] {
            controller.stopRecording();
            app.exit(0);
        });
    });
    QString error;
    // Connected before the loop runs, so errors during the start are caught too. The last message
    // is kept, and having one fails the run even when the file is readable.
    QObject::connect(&controller, &RecorderController::errorOccurred, [&error](const QString& m) { error = m; });
    if (app.exec() != 0)
        return 1;
    // Read after the loop has ended, so the time spent in stopRecording is part of the wall time.
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    const RecordedFile file = RecordedFile::read(options.outputPath);
    if (!file.opened || !error.isEmpty()) {
        std::printf("no readable file: %s\n", qPrintable(error));
        return 1;
    }
    const RecorderController::VideoOutputStats stats = controller.lastVideoOutputStats();
    qint64 longestGap = 0;
    int late = 0;
    QStringList lateAt;
    for (int i = 1; i < file.videoPtsMs.size(); ++i) {
        const qint64 gap = file.videoPtsMs.at(i) - file.videoPtsMs.at(i - 1);
        longestGap = std::max(longestGap, gap);
        // The limit is 3000 / 60 = 50 ms, one and a half frame intervals. Ordinary gaps of 33 or
        // 34 ms pass, while a single lost frame leaves about 67 ms and counts. The first 12 places
        // are kept for printing; late counts them all.
        if (gap > 1000 * 3 / (2 * kFps)) {
            ++late;
            if (lateAt.size() < 12)
                lateAt << QStringLiteral("%1 s (%2 ms)").arg(file.videoPtsMs.at(i - 1) / 1000.0, 0, 'f', 2).arg(gap);
        }
    }
    // Rounded down: 60.02 s asks for 1800 frames, not 1800.6.
    const int expected = int(wallSeconds * kFps);
    if (!dir.autoRemove())
        std::printf("file kept: %s\n", qPrintable(options.outputPath));
    // The deviation is negative when the file is shorter than the wall time: 59.4 s against 60 s
    // prints -1.00 %.
    std::printf("wall %.2f s, file %.2f s (%.2f %% off), audio %.2f s\n", wallSeconds, file.durationSeconds,
                100.0 * (file.durationSeconds - wallSeconds) / wallSeconds, file.audioSeconds);
    // The missing count stops at 0 when the file has more frames than asked for; the kept share
    // may then pass 100 %.
    std::printf("frames: %d in the file, %d asked for by the wall time (%d missing, %.1f %% kept), %d captured, "
                "%d encoded\n",
                int(file.videoPtsMs.size()), expected, std::max(0, expected - int(file.videoPtsMs.size())),
                expected > 0 ? 100.0 * file.videoPtsMs.size() / expected : 0.0, stats.uniqueCapture,
                stats.outputFrames);
    std::printf("time stamps: first frame at %lld ms, longest gap %lld ms, %d gaps over 1.5 frame intervals\n",
                file.videoPtsMs.isEmpty() ? -1LL : file.videoPtsMs.first(), longestGap, late);
    if (!lateAt.isEmpty())
        std::printf("first gaps at: %s\n", qPrintable(lateAt.join(QStringLiteral(", "))));
    return 0;
}

// The picture depends on index alone. The circles move 24 pixels per frame and the gradient's
// first colour 7 degrees of hue, so neighbouring frames differ, and the small text gives the
// encoder fine edges to keep.
QImage syntheticFrame(int index)
{
    QImage image(kScreen, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, kScreen.width(), kScreen.height());
    gradient.setColorAt(0, QColor::fromHsv(index * 7 % 360, 140, 210));
    gradient.setColorAt(1, QColor(230, 200, 120));
    p.fillRect(image.rect(), gradient);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        p.setBrush(QColor::fromHsv(i * 30, 220, 230));
        p.drawEllipse(QPoint((index * 24 + i * 160) % kScreen.width(), 90 * i + 45), 40, 40);
    }
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(20);
    p.setFont(font);
    for (int line = 0; line < 20; ++line)
        p.drawText(40, 30 + line * 52, QStringLiteral("Frame %1, line %2: the quick brown fox").arg(index).arg(line));
    return image;
}

// "PSNR y:... average:..." of ffmpeg's psnr filter; frames are paired in order.
QString ffmpegPsnr(const QString& file, const QString& reference, const QList<QImage>* rawReference)
{
    // Input 0 is the encoded file, input 1 the reference: a second file, or raw frames through
    // standard input when rawReference is set. Raw frames have no header, so pixel format, size
    // and rate must stand before their -i, as ffmpeg applies options to the input that follows
    // them.
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), file};
    if (rawReference)
        args << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt") << QStringLiteral("bgra")
             << QStringLiteral("-s") << QStringLiteral("%1x%2").arg(kScreen.width()).arg(kScreen.height())
             << QStringLiteral("-r") << QString::number(kFps) << QStringLiteral("-i") << QStringLiteral("-");
    else
        args << QStringLiteral("-i") << reference;
    // setpts gives frame N of both inputs the time N / 30 s, frame 3 for instance 0.1 s, so that
    // the recorded time stamps do not decide which frames are compared. The null output writes no
    // file.
    args << QStringLiteral("-lavfi")
         << QStringLiteral("[0:v]setpts=N/(%1*TB)[a];[1:v]setpts=N/(%1*TB)[b];[a][b]psnr").arg(kFps)
         << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForStarted(10000))
        return QStringLiteral("ffmpeg did not start");
    if (rawReference) {
        // An RGB32 image lies in memory as B, G, R and a filler byte on little-endian machines,
        // which matches bgra. A row of 1920 pixels is 7680 bytes without padding, so the image's
        // bytes are exactly one raw frame.
        for (const QImage& image : *rawReference) {
            ffmpeg.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
            ffmpeg.waitForBytesWritten(-1);
        }
    }
    // The end of input tells ffmpeg that the last raw frame has come; otherwise it would wait for
    // more.
    ffmpeg.closeWriteChannel();
    ffmpeg.waitForFinished(120000);
    // ffmpeg logs the filter's summary to standard error.
    const QString output = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("PSNR (y:.*)")).match(output);
    return match.hasMatch() ? match.captured(1).trimmed() : QStringLiteral("no PSNR line");
}

// Encodes the same frames in three ways and prints how close the results are. Returns 0 whatever
// the figures say; judging them is left to the reader.
int comparePictures(int argc, char** argv, int frames)
{
    // Must be set before QApplication, which chooses its platform when it is built; with offscreen
    // no X server is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!RecorderFfmpegRuntime::ensureBundleLoaded()) {
        std::printf("FFmpeg libraries not found\n");
        return 1;
    }
    // The frames are drawn once and kept, as all three encodes and the raw reference use them.
    // Each takes about 8.3 MB, so 60 frames need about 500 MB.
    QList<QImage> source;
    for (int i = 0; i < frames; ++i)
        source.append(syntheticFrame(i));
    QTemporaryDir dir;
    const RecorderFormatProfile profile = RecorderFormatProfile::forCapture(0, 6);

    // As recordings were encoded before: the conversion inside each encode call. Twice: VP8's
    // real-time mode adapts its effort to the time each frame takes, so two runs differ a little.
    const QString direct = dir.filePath(QStringLiteral("direct.webm"));
    const QString directAgain = dir.filePath(QStringLiteral("direct-again.webm"));
    for (const QString& path : {direct, directAgain}) {
        RecorderFfmpegEncoder encoder;
        encoder.open(profile, path, kFps, kScreen.width(), kScreen.height(), false, RecorderFfmpegEncoder::High);
        for (int i = 0; i < frames; ++i)
            encoder.writeVideoFrame(source.at(i), i);
        encoder.closeAndFinalize();
    }
    // Through the worker, converted on its own thread; a hand-moved clock gives frame i slot i.
    const QString threaded = dir.filePath(QStringLiteral("threaded.webm"));
    {
        // The encoder and the clock are declared before the worker that is handed them, so they
        // are destroyed after it.
        RecorderFfmpegEncoder encoder;
        encoder.open(profile, threaded, kFps, kScreen.width(), kScreen.height(), false, RecorderFfmpegEncoder::High);
        constexpr qint64 kStart = 1'700'000'000'000;
        // Atomic, so that the worker may read it on another thread while the loop below moves it.
        std::atomic<qint64> clock{kStart};
        RecorderVideoEncodeWorker worker;
        worker.configure(&encoder, kFps);
        worker.resetPipelineState();
        worker.setClock([&clock] { return clock.load(); });
        worker.startConversionThread();
        worker.startEncoding();
        for (int i = 0; i < frames; ++i) {
            // Rounded up, so that the time never falls just short of its slot: frame 1 is set to
            // 34 ms, which is 1.02 frame intervals, where 33 ms would be 0.99 and still in slot 0.
            clock = kStart + (i * 1000 + kFps - 1) / kFps;
            worker.submitCaptureFrame(source.at(i));
            // The next frame is submitted only when this one is counted as output, so the clock
            // does not move on too early. No event loop runs here, so calls queued for the worker
            // are delivered by hand; the short sleep leaves the processor to the conversion
            // thread.
            while (worker.outputFrameCount() < i + 1) {
                QCoreApplication::sendPostedEvents(&worker, QEvent::MetaCall);
                QThread::usleep(200);
            }
        }
        // The worker is stopped before the file is finished, as it writes through this encoder.
        worker.stopEncoding();
        encoder.closeAndFinalize();
    }
    std::printf("%d frames of %dx%d\n", frames, kScreen.width(), kScreen.height());
    std::printf("conversion in the encode call:  %s\n", qPrintable(ffmpegPsnr(direct, {}, &source)));
    std::printf("conversion on its own thread:   %s\n", qPrintable(ffmpegPsnr(threaded, {}, &source)));
    // This figure is to be read beside the next one, which shows how far two equal in-call runs
    // differ by themselves.
    std::printf("threaded against in-call:        %s\n", qPrintable(ffmpegPsnr(threaded, direct, nullptr)));
    std::printf("in-call against in-call again:   %s\n", qPrintable(ffmpegPsnr(directAgain, direct, nullptr)));
    return 0;
}

} // namespace

// One program plays four parts: the picture comparison, the animated window, the recording and the
// parent that starts the last two. The part is chosen before an application object exists, as each
// part makes its own and Qt allows one per process.
int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--psnr") == 0)
        return comparePictures(argc, argv, argc > 2 ? std::max(1, atoi(argv[2])) : 60);
    // Text that is not a number, or a value below 1, gives 1 second; no argument gives 60.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    if (qEnvironmentVariableIsSet("LM_BENCH_ANIMATION_CHILD"))
        return RecordingBenchDesktop::runPicture(argc, argv, kScreen, [] { return std::make_unique<Animation>(); });
    if (qEnvironmentVariableIsSet("LM_BENCH_RECORDING_CHILD"))
        return record(argc, argv, seconds);

    // The parent sets up the private desktop and sound server and runs the recording in a child.
    QCoreApplication app(argc, argv);
    // Declared before the child process object, so the desktop outlives it.
    RecordingBenchDesktop desktop(kScreen);
    if (!desktop.start())
        return 1;
    desktop.showPicture(QStringLiteral("LM_BENCH_ANIMATION_CHILD"));
    QProcessEnvironment env = desktop.childEnvironment();
    env.insert(QStringLiteral("LM_BENCH_RECORDING_CHILD"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::number(seconds)});
    // Two minutes beyond the recording time leave room for starting, stopping and reading the
    // file: 60 s waits at most 180 s.
    child.waitForFinished(seconds * 1000 + 120000);
    std::printf("%d processors available to this run\n", QThread::idealThreadCount());
    return child.exitCode();
}
