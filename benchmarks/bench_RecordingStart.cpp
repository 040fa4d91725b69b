// When a recording begins, as a user sees it: the recorder's own countdown runs over a full
// 1920 x 1080 selection at 30 fps with system audio, while a clock ticks in the selection (its
// time painted as black and white blocks) and a sine plays through a private PulseAudio null
// sink. From the end of the countdown, it prints the time to the first frame in the file (read
// off the clock in that frame) and to the file's first audible sound, as the median of the runs;
// then the lengths of picture and sound in files with one and with three pauses, the time from
// each Resume click to the first frame after it in those files (read off its clock), and the
// silence in the sound while the picture stalls for 600 ms mid-recording while the sine plays
// on: another X client holds the server (system audio, and the microphone, which hears the
// sink), or the recorder's GUI thread is held (as opening a capture holds it). Asserts nothing.
//
//   taskset -c 6,7 bench_RecordingStart [--runs 10] [--before BINARY] [--no-stalls]
//
// With --before, BINARY (this benchmark built from the code to compare with) takes turns with
// this one on the same desktop, clock and sound, and both columns print.

#include "BenchmarkRun.h"
#include "RecordedFile.h"
#include "RecordingBenchDesktop.h"
#include "RecorderController.h"
#include "RecorderToolBarWidget.h"
#include "RecorderWindowAdmin.h"

#include <support/X11OtherClient.h>

#include <RecorderFfmpegRuntime.h>

#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <thread>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QSize kScreen(1920, 1080);
constexpr int kFps = 30;
// The clock's blocks: two markers (white, black), then the milliseconds since the run's base
// time in 32 bits, most significant first.
constexpr int kBlock = 28;
constexpr int kBits = 32;
const QPoint kClockOrigin(40, 40);

qint64 baseTime()
{
    return qEnvironmentVariable("LM_BENCH_BASE_MS").toLongLong();
}

// Repainted every few milliseconds, as a video or a clock application would.
class ClockWindow : public QWidget
{
public:
    ClockWindow()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::repaint));
        m_timer.start(4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const qint64 now = QDateTime::currentMSecsSinceEpoch() - baseTime();
        p.fillRect(rect(), QColor(90, 120, 150));
        p.fillRect(QRect(kClockOrigin - QPoint(8, 8), QSize((kBits + 2) * kBlock + 16, kBlock + 16)), Qt::gray);
        for (int i = 0; i < kBits + 2; ++i) {
            const bool white = i == 0 || (i >= 2 && ((now >> (kBits - 1 - (i - 2))) & 1));
            p.fillRect(QRect(kClockOrigin + QPoint(i * kBlock, 0), QSize(kBlock, kBlock)), white ? Qt::white : Qt::black);
        }
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(40);
        p.setFont(font);
        p.drawText(kClockOrigin + QPoint(0, kBlock + 60), QStringLiteral("%1 ms").arg(now));
    }

private:
    QTimer m_timer;
};

// The clock's time in a picture of the whole screen, or -1 when the blocks cannot be read.
qint64 readClock(const QImage& image)
{
    auto white = [&image](int i) {
        const QPoint centre = kClockOrigin + QPoint(i * kBlock + kBlock / 2, kBlock / 2);
        if (!image.rect().contains(centre))
            return -1;
        return qGray(image.pixel(centre)) > 128 ? 1 : 0;
    };
    if (white(0) != 1 || white(1) != 0)
        return -1;
    qint64 value = 0;
    for (int i = 0; i < kBits; ++i) {
        const int bit = white(i + 2);
        if (bit < 0)
            return -1;
        value = (value << 1) | bit;
    }
    return value;
}

struct Outcome {
    double firstFrameMs = NAN;
    double firstSoundMs = NAN;
    double videoEndMs = NAN;
    double audioEndMs = NAN;
    double longestQuietMs = NAN;
    std::vector<double> resumeMs; // each Resume click to the first frame after it
    int resumesWithoutFrame = 0;  // no frame at all before the next pause or the stop
};

constexpr int kStallMs = 600;

// What stalls the picture mid-recording, and which source records the sine.
struct StallCase {
    const char* label;
    bool holdGuiThread; // else another X client holds the server
    bool microphone;    // else system audio
};
const StallCase kStallCases[] = {
    {"server held, system audio", false, false},
    {"server held, microphone", false, true},
    {"GUI thread held, system audio", true, false},
    {"GUI thread held, microphone", true, true},
};

// One recording through the recorder's own countdown; prints one RESULT line. With stallMs,
// another X client holds the server (or this process its GUI thread) that long, from 0.6 s
// into the recording.
int runRecording(int argc, char** argv, int pauses, int stallMs, bool holdGuiThread, bool microphone)
{
    QApplication app(argc, argv);
    if (!RecorderFfmpegRuntime::ensureBundleLoaded()) {
        std::printf("FFmpeg libraries not found\n");
        return 1;
    }
    QTemporaryDir dir;
    RecorderWindowAdmin admin(nullptr);
    RecorderController::StartOptions options;
    options.region = QRect(QPoint(0, 0), kScreen);
    options.outputPath = dir.filePath(QStringLiteral("start.webm"));

    // The countdown's end is its timer's last tick: seen before the admin handles it.
    struct TickWatch : QObject {
        RecorderWindowAdmin* admin = nullptr;
        qint64 countdownEndMs = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Timer && countdownEndMs == 0 && admin->countdownRemaining() == 1)
                countdownEndMs = QDateTime::currentMSecsSinceEpoch();
            return false;
        }
    } watch;
    watch.admin = &admin;
    for (QTimer* timer : admin.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        timer->installEventFilter(&watch);

    QTimer::singleShot(300, &app, [&] {
        admin.beginCountdown(options);
        RecorderToolBarWidget* bar = admin.toolBar();
        bar->setVideoFileFormat(6);
        bar->setVideoFrameRate(kFps);
        bar->setInputHintMode(0);
        bar->setAudioAvailability(true, microphone);
        bar->setAudioSelection(!microphone, microphone);
    });
    // Recorded for 1.5 s, or 1.2 s and then each pause of 0.8 s followed by 0.8 s of recording.
    QTimer poll;
    int step = 0;
    qint64 nextAt = 0;
    std::thread holder;
    bool stalled = false;
    QList<qint64> pausedAt, resumedAt;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!watch.countdownEndMs || admin.controller()->state() == RecorderController::Idle)
            return;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (stallMs > 0 && !stalled && now >= watch.countdownEndMs + 600) {
            stalled = true;
            if (holdGuiThread)
                QThread::msleep(stallMs);
            else
                holder = std::thread([stallMs] { X11OtherClient().holdServer(stallMs); });
        }
        if (nextAt == 0)
            nextAt = watch.countdownEndMs + (stallMs > 0 ? 600 + stallMs + 900 : pauses ? 1200 : 1500);
        if (now < nextAt)
            return;
        if (step < 2 * pauses) {
            (step % 2 ? resumedAt : pausedAt) << QDateTime::currentMSecsSinceEpoch();
            admin.onTogglePauseResume();
            ++step;
            nextAt = now + 800;
            return;
        }
        poll.stop();
        admin.onStopRecording();
        QTimer::singleShot(200, &app, [&app] { app.quit(); });
    });
    poll.start(5);
    QTimer::singleShot(30000, &app, [&app] { app.exit(1); });
    const int exitCode = app.exec();
    if (holder.joinable())
        holder.join();
    if (exitCode != 0) {
        std::printf("RESULT failed\n");
        return 1;
    }
    QList<qint64> frameClocks;
    const RecordedFile file = RecordedFile::read(options.outputPath, [&frameClocks](const QImage& frame) {
        frameClocks << readClock(frame);
    });
    const qint64 clock = file.opened ? readClock(file.firstFrame) : -1;
    if (clock < 0 || file.videoPtsMs.isEmpty()) {
        std::printf("RESULT unreadable\n");
        return 1;
    }
    // The first frame shows the clock at clockWall; file times map onto the wall clock from there.
    const qint64 clockWall = baseTime() + clock;
    const qint64 fileZeroWall = clockWall - file.videoPtsMs.first();
    // After a pause, the first frame showing a time past the pause's middle is Resume's first;
    // "none" when no frame came before the next pause (or the stop).
    QStringList resumes;
    for (int i = 0; i < resumedAt.size(); ++i) {
        const qint64 middle = (pausedAt.at(i) + resumedAt.at(i)) / 2;
        const qint64 end = i + 1 < pausedAt.size() ? pausedAt.at(i + 1) : std::numeric_limits<qint64>::max();
        QString resume = QStringLiteral("none");
        for (const qint64 shown : std::as_const(frameClocks)) {
            if (shown >= 0 && baseTime() + shown > middle) {
                if (baseTime() + shown < end)
                    resume = QString::number(baseTime() + shown - resumedAt.at(i));
                break;
            }
        }
        resumes << resume;
    }
    std::printf("RESULT %lld %lld %lld %lld %lld %s\n", clockWall - watch.countdownEndMs,
                !file.audible ? -1000000LL : fileZeroWall + file.firstAudibleMs - watch.countdownEndMs,
                file.videoEndMs, file.audioEndMs, file.longestQuietMs,
                resumes.isEmpty() ? "-" : qPrintable(resumes.join(QLatin1Char(','))));
    return 0;
}

// A child run of binary; its RESULT line as figures.
Outcome runChild(const QString& binary, const QProcessEnvironment& env, int pauses, int stallMs = 0,
                 const StallCase& stall = kStallCases[0])
{
    QProcess child;
    child.setProcessEnvironment(env);
    QStringList arguments{QStringLiteral("--pauses"), QString::number(pauses), QStringLiteral("--stall"),
                          QString::number(stallMs)};
    if (stall.holdGuiThread)
        arguments << QStringLiteral("--hold-gui-thread");
    if (stall.microphone)
        arguments << QStringLiteral("--microphone");
    child.start(binary, arguments);
    child.waitForFinished(60000);
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    Outcome outcome;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() >= 5 && parts.first() == QLatin1String("RESULT") && parts.at(1) != QLatin1String("failed")) {
            outcome.firstFrameMs = parts.at(1).toDouble();
            const double sound = parts.at(2).toDouble();
            outcome.firstSoundMs = sound <= -1000000 ? NAN : sound;
            outcome.videoEndMs = parts.at(3).toDouble();
            outcome.audioEndMs = parts.at(4).toDouble();
            if (parts.size() >= 6)
                outcome.longestQuietMs = parts.at(5).toDouble();
            if (parts.size() >= 7 && parts.at(6) != QLatin1String("-"))
                for (const QString& value : parts.at(6).split(QLatin1Char(','))) {
                    if (value == QLatin1String("none"))
                        ++outcome.resumesWithoutFrame;
                    else
                        outcome.resumeMs.push_back(value.toDouble());
                }
        } else if (parts.size() >= 2 && parts.first() == QLatin1String("RESULT")) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(binary), qPrintable(line));
        }
    }
    return outcome;
}

QString spreadText(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }), values.end());
    if (values.empty())
        return QStringLiteral("no reading");
    const BenchmarkRun::Spread spread(values);
    return QStringLiteral("median %1 ms (%2 .. %3, %4 runs)")
        .arg(spread.median(), 0, 'f', 0)
        .arg(spread.min(), 0, 'f', 0)
        .arg(spread.max(), 0, 'f', 0)
        .arg(spread.count());
}

// Plays a sine into the sink for as long as the benchmark runs: pacat reads it from a pipe.
class SinePlayer
{
public:
    bool start(const QString& server)
    {
        qputenv("PULSE_SERVER", server.toLocal8Bit());
        std::signal(SIGPIPE, SIG_IGN); // a write after pacat has gone fails instead
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        char* const args[] = {const_cast<char*>("pacat"), const_cast<char*>("--raw"),
                              const_cast<char*>("--format=s16le"), const_cast<char*>("--rate=48000"),
                              const_cast<char*>("--channels=2"), const_cast<char*>("--latency-msec=20"), nullptr};
        const int spawned = posix_spawnp(&m_pid, "pacat", &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        if (spawned != 0) {
            close(fds[1]);
            return false;
        }
        m_fd = fds[1];
        m_thread = std::thread([this] {
            std::vector<qint16> block(48000 / 50 * 2);
            qint64 sample = 0;
            while (!m_stop) {
                for (size_t i = 0; i < block.size(); i += 2, ++sample)
                    block[i] = block[i + 1] = qint16(10000 * std::sin(2 * M_PI * 440 * double(sample) / 48000));
                const ssize_t bytes = ssize_t(block.size() * sizeof(qint16));
                if (write(m_fd, block.data(), size_t(bytes)) != bytes)
                    return;
            }
        });
        return true;
    }
    ~SinePlayer()
    {
        m_stop = true;
        if (m_pid > 0) {
            kill(m_pid, SIGTERM); // a blocked write then fails
            waitpid(m_pid, nullptr, 0);
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("LM_BENCH_CLOCK_CHILD"))
        return RecordingBenchDesktop::runPicture(argc, argv, kScreen, [] { return std::make_unique<ClockWindow>(); });
    BenchmarkRun run(argc, argv);
    if (qEnvironmentVariableIsSet("LM_BENCH_RECORDING_CHILD"))
        return runRecording(argc, argv, int(run.number(QStringLiteral("--pauses"), 0)),
                            int(run.number(QStringLiteral("--stall"), 0)), run.flag(QStringLiteral("--hold-gui-thread")),
                            run.flag(QStringLiteral("--microphone")));

    QCoreApplication app(argc, argv);
    const int runs = run.runs(10);
    RecordingBenchDesktop desktop(kScreen);
    if (!desktop.start())
        return 1;
    SinePlayer sine;
    if (!sine.start(desktop.soundAddress())) {
        std::printf("pacat did not start\n");
        return 1;
    }
    QTemporaryDir home;
    qputenv("LM_BENCH_BASE_MS", QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
    QProcessEnvironment env = desktop.childEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // The recorder warns of the missing bus at every step.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;default.warning=false"));
    desktop.showPicture(QStringLiteral("LM_BENCH_CLOCK_CHILD"));
    env.insert(QStringLiteral("LM_BENCH_RECORDING_CHILD"), QStringLiteral("1"));

    struct Side {
        QString label;
        QString binary;
        std::vector<double> frame, sound, resume;
        int resumesWithoutFrame = 0;
        std::vector<double> endGap[2];
        struct Stall {
            std::vector<double> quiet, frame, sound;
        } stalls[std::size(kStallCases)];
    };
    std::vector<Side> sides;
    if (run.flag(QStringLiteral("--before")))
        sides.push_back({QStringLiteral("before"), run.value(QStringLiteral("--before")), {}, {}, {}, 0, {}, {}});
    sides.push_back({QStringLiteral("after"), QCoreApplication::applicationFilePath(), {}, {}, {}, 0, {}, {}});

    for (int i = 0; i < runs; ++i) {
        for (Side& side : sides) {
            const Outcome outcome = runChild(side.binary, env, 0);
            side.frame.push_back(outcome.firstFrameMs);
            side.sound.push_back(outcome.firstSoundMs);
        }
    }
    const int pauseRuns = std::max(1, runs / 3);
    const int pauseCounts[2] = {1, 3};
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < pauseRuns; ++i) {
            for (Side& side : sides) {
                const Outcome outcome = runChild(side.binary, env, pauseCounts[p]);
                side.endGap[p].push_back(std::abs(outcome.audioEndMs - outcome.videoEndMs));
                side.resume.insert(side.resume.end(), outcome.resumeMs.begin(), outcome.resumeMs.end());
                side.resumesWithoutFrame += outcome.resumesWithoutFrame;
            }
        }
    }
    const bool stalls = !run.flag(QStringLiteral("--no-stalls"));
    for (size_t c = 0; stalls && c < std::size(kStallCases); ++c) {
        for (int i = 0; i < pauseRuns; ++i) {
            for (Side& side : sides) {
                const Outcome outcome = runChild(side.binary, env, 0, kStallMs, kStallCases[c]);
                side.stalls[c].quiet.push_back(outcome.longestQuietMs);
                side.stalls[c].frame.push_back(outcome.firstFrameMs);
                side.stalls[c].sound.push_back(outcome.firstSoundMs);
            }
        }
    }
    std::printf("1920x1080 at %d fps with system audio, %d processors available to this run\n", kFps,
                BenchmarkRun::cores());
    for (const Side& side : sides) {
        std::printf("%s:\n", qPrintable(side.label));
        std::printf("  countdown end -> first frame:         %s\n", qPrintable(spreadText(side.frame)));
        std::printf("  countdown end -> first audible sound: %s\n", qPrintable(spreadText(side.sound)));
        std::printf("  Resume click -> first frame after it: %s; %d Resume%s without a frame before the next pause\n",
                    qPrintable(spreadText(side.resume)), side.resumesWithoutFrame, side.resumesWithoutFrame == 1 ? "" : "s");
        for (int p = 0; p < 2; ++p)
            std::printf("  |sound end - picture end|, %d pause%s:  %s\n", pauseCounts[p], pauseCounts[p] > 1 ? "s" : " ",
                        qPrintable(spreadText(side.endGap[p])));
        for (size_t c = 0; stalls && c < std::size(kStallCases); ++c) {
            std::printf("  %s, %d ms mid-recording:\n", kStallCases[c].label, kStallMs);
            std::printf("    longest silence in the sound:       %s\n", qPrintable(spreadText(side.stalls[c].quiet)));
            std::printf("    countdown end -> first frame:       %s\n", qPrintable(spreadText(side.stalls[c].frame)));
            std::printf("    countdown end -> first sound:       %s\n", qPrintable(spreadText(side.stalls[c].sound)));
        }
    }
    return 0;
}
