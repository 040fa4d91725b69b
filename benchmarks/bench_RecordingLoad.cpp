// A long full-screen recording under load: 1920 x 1080 at 30 fps with system audio (a private
// PulseAudio null sink's monitor) on a private Xvfb while a window animates at 60 Hz. Prints
// the frames written against the frames the wall time asks for, the longest gap between frame
// time stamps, and the file's duration against the wall time. Run it on two cores with
// `taskset -c 0,1 bench_RecordingLoad [seconds]`.

#include "RecordedFile.h"
#include "RecorderController.h"

#include <RecorderFfmpegRuntime.h>
#include <support/PulseNullSinkServer.h>
#include <support/XvfbSession.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int kFps = 30;
const QSize kScreen(1920, 1080);

// Something that changes every frame, as a video or a scrolling page does.
class Animation : public QWidget
{
public:
    Animation()
    {
        connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_timer.start(16);
        m_clock.start();
    }

protected:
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

// The moving picture runs in a process of its own, as the recorded application would.
int animate(int argc, char** argv)
{
    QApplication app(argc, argv);
    Animation animation;
    animation.setGeometry(QRect(QPoint(0, 0), kScreen));
    animation.show();
    return app.exec();
}

int record(int argc, char** argv, int seconds)
{
    QApplication app(argc, argv);
    if (!RecorderFfmpegRuntime::ensureBundleLoaded()) {
        std::printf("FFmpeg libraries not found\n");
        return 1;
    }
    QTemporaryDir dir;
    RecorderController controller;
    RecorderController::StartOptions options;
    options.region = QRect(QPoint(0, 0), kScreen);
    options.outputPath = dir.filePath(QStringLiteral("load.webm"));
    options.captureMicrophone = false;
    options.captureSystemAudio = true;
    options.videoFileFormat = 6;
    options.frameRate = kFps;
    options.inputHintMode = RecorderController::None;
    QElapsedTimer wall;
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
    QObject::connect(&controller, &RecorderController::errorOccurred, [&error](const QString& m) { error = m; });
    if (app.exec() != 0)
        return 1;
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
        if (gap > 1000 * 3 / (2 * kFps)) {
            ++late;
            if (lateAt.size() < 12)
                lateAt << QStringLiteral("%1 s (%2 ms)").arg(file.videoPtsMs.at(i - 1) / 1000.0, 0, 'f', 2).arg(gap);
        }
    }
    const int expected = int(wallSeconds * kFps);
    std::printf("wall %.2f s, file %.2f s (%.2f %% off), audio %.2f s\n", wallSeconds, file.durationSeconds,
                100.0 * (file.durationSeconds - wallSeconds) / wallSeconds, file.audioSeconds);
    std::printf("frames: %d in the file, %d asked for by the wall time (%d missing), %d captured, %d submitted\n",
                int(file.videoPtsMs.size()), expected, std::max(0, expected - int(file.videoPtsMs.size())),
                stats.uniqueCapture, stats.outputFrames);
    std::printf("time stamps: longest gap %lld ms, %d gaps over 1.5 frame intervals\n", longestGap, late);
    if (!lateAt.isEmpty())
        std::printf("first gaps at: %s\n", qPrintable(lateAt.join(QStringLiteral(", "))));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    if (qEnvironmentVariableIsSet("LM_BENCH_ANIMATION_CHILD"))
        return animate(argc, argv);
    if (qEnvironmentVariableIsSet("LM_BENCH_RECORDING_CHILD"))
        return record(argc, argv, seconds);

    // The parent sets up the private desktop and sound server and runs the recording in a child.
    QCoreApplication app(argc, argv);
    XvfbSession x(kScreen.width(), kScreen.height());
    if (!x.start(false)) {
        std::printf("Xvfb: %s\n", qPrintable(x.errorString()));
        return 1;
    }
    PulseNullSinkServer sound;
    const QString soundError = sound.start(QStringLiteral("bench"));
    if (!soundError.isEmpty()) {
        std::printf("%s\n", qPrintable(soundError));
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LM_BENCH_RECORDING_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PULSE_SERVER"), sound.address());
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    QProcessEnvironment animationEnv = env;
    animationEnv.remove(QStringLiteral("LM_BENCH_RECORDING_CHILD"));
    animationEnv.insert(QStringLiteral("LM_BENCH_ANIMATION_CHILD"), QStringLiteral("1"));
    QProcess animation;
    animation.setProcessEnvironment(animationEnv);
    animation.start(QCoreApplication::applicationFilePath(), {});
    animation.waitForStarted(5000);
    QThread::sleep(1);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::number(seconds)});
    child.waitForFinished(seconds * 1000 + 120000);
    std::printf("%d processors available to this run\n", QThread::idealThreadCount());
    animation.terminate();
    animation.waitForFinished(5000);
    return child.exitCode();
}
