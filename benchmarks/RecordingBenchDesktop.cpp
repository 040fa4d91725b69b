/*
 * Brings up a private display and sound server, then runs the benchmark's own executable again as
 * the picture on that display. start() has to succeed before childEnvironment() or showPicture(),
 * since both hand the running servers' addresses to children.
 */
#include "RecordingBenchDesktop.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include <cstdio>

RecordingBenchDesktop::RecordingBenchDesktop(const QSize& screen)
    : m_screen(screen), m_display(screen.width(), screen.height())
{
}

RecordingBenchDesktop::~RecordingBenchDesktop()
{
    // Runs before the members are destroyed, so the child can quit while its display and sound
    // server still exist; one that outlasts the 5 s is killed by QProcess's destructor.
    if (m_picture.state() != QProcess::NotRunning) {
        m_picture.terminate();
        m_picture.waitForFinished(5000);
    }
}

bool RecordingBenchDesktop::start()
{
    if (!m_display.start(false)) {
        std::printf("Xvfb: %s\n", qPrintable(m_display.errorString()));
        return false;
    }
    // A microphone that hears what the sink plays: a source of its own, not the sink's monitor.
    const QString soundError = m_sound.start(
        QStringLiteral("bench"), QString(),
        {QStringLiteral("module-remap-source master=bench.monitor source_name=benchmic")});
    // An empty string means the sound server started.
    if (!soundError.isEmpty()) {
        std::printf("%s\n", qPrintable(soundError));
        return false;
    }
    return true;
}

QProcessEnvironment RecordingBenchDesktop::childEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PULSE_SERVER"), m_sound.address());
    // Logging rules already set by the caller win.
    if (!env.contains(QStringLiteral("QT_LOGGING_RULES")))
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    return env;
}

void RecordingBenchDesktop::showPicture(const QString& pictureVariable)
{
    QProcessEnvironment env = childEnvironment();
    env.insert(pictureVariable, QStringLiteral("1"));
    m_picture.setProcessEnvironment(env);
    m_picture.start(QCoreApplication::applicationFilePath(), {});
    m_picture.waitForStarted(5000);
    // waitForStarted() returns once the process runs, which can be before its window is drawn.
    QThread::sleep(1);
}

int RecordingBenchDesktop::runPicture(int argc, char** argv, const QSize& screen,
                                      const std::function<std::unique_ptr<QWidget>()>& makeWindow)
{
    // No QWidget may exist before QApplication, hence a factory instead of a finished window;
    // declared later, the window is also destroyed first.
    QApplication app(argc, argv);
    const std::unique_ptr<QWidget> window = makeWindow();
    window->setGeometry(QRect(QPoint(0, 0), screen));
    window->show();
    return app.exec();
}
