/*
 * Runs a pulseaudio process whose home, runtime folder and socket lie in a temporary folder.
 * start() launches it with only the modules given and returns once the socket exists; stop(), also
 * called by the destructor, ends it.
 */
#include "PulseNullSinkServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

PulseNullSinkServer::~PulseNullSinkServer()
{
    stop();
}

QString PulseNullSinkServer::start(const QString& sinkName, const QString& sinkOptions, const QStringList& moreModules)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty() || !m_dir.isValid())
        return QStringLiteral("pulseaudio is not installed (scripts/setup installs it)");
    m_socket = m_dir.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    // Keeps the server from finding the user's desktop session through these variables.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_server.setProcessEnvironment(env);
    m_server.setProgram(program);
    QString sink = QStringLiteral("module-null-sink sink_name=") + sinkName;
    if (!sinkOptions.isEmpty())
        sink += QLatin1Char(' ') + sinkOptions;
    // -n skips the default start-up script, so only the modules named here load, and an idle time
    // of -1 keeps the server up while no client is connected.
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                          QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                          QStringLiteral("-L"), sink};
    for (const QString& module : moreModules)
        arguments << QStringLiteral("-L") << module;
    // Loaded last, so that once the socket appears the sink and the further modules are already
    // there.
    arguments << QStringLiteral("-L")
              << QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1").arg(m_socket);
    m_server.setArguments(arguments);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start();
    if (!m_server.waitForStarted(5000))
        return QStringLiteral("pulseaudio did not start: ") + m_server.errorString();
    const QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(m_socket)) {
        // A server that died early ends the wait at once instead of after the full ten seconds.
        if (deadline.hasExpired() || m_server.state() != QProcess::Running)
            return QStringLiteral("pulseaudio did not open its socket: ") + log();
        QThread::msleep(20);
    }
    return {};
}

void PulseNullSinkServer::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    // Five seconds to end by itself, then it is killed; the wait after that collects the process.
    if (!m_server.waitForFinished(5000))
        m_server.kill();
    m_server.waitForFinished(2000);
}
