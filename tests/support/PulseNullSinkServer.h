#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private PulseAudio server with one null sink, as a desktop without speakers has: its own
// home and runtime folder, so it neither reads nor disturbs a user's server. Clients reach it
// through PULSE_SERVER=address().
class PulseNullSinkServer
{
public:
    PulseNullSinkServer() = default;
    ~PulseNullSinkServer();

    // Empty on success, else why it did not start. `sinkOptions` are extra module arguments
    // ("format=s16le rate=44100 channels=2"); `moreModules` are loaded after the sink, each with
    // its arguments ("module-remap-source master=bench.monitor source_name=mic").
    QString start(const QString& sinkName, const QString& sinkOptions = QString(),
                  const QStringList& moreModules = QStringList());
    void stop();
    QString address() const { return QStringLiteral("unix:") + m_socket; }
    QString log() { return QString::fromLocal8Bit(m_server.readAll()); }
    bool isRunning() const { return m_server.state() == QProcess::Running; }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_server;
};
