#include "support/XvfbSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

XvfbSession::XvfbSession(int width, int height, int depth) : XvfbSession(QList<QSize>{QSize(width, height)}, depth) {}

XvfbSession::XvfbSession(const QList<QSize>& screens, int depth) : m_screens(screens), m_depth(depth) {}

XvfbSession::~XvfbSession()
{
    for (QProcess* p : {&m_windowManager, &m_server}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(1000);
        }
    }
    if (m_hadDisplay)
        qputenv("DISPLAY", m_previousDisplay);
    else
        qunsetenv("DISPLAY");
}

bool XvfbSession::start(bool withWindowManager)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed (scripts/setup installs it)");
        return false;
    }
    // Xvfb picks a free display itself and writes its number to the fd we give it.
    m_server.setProgram(xvfb);
    QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1")};
    for (int i = 0; i < m_screens.size(); ++i) {
        arguments << QStringLiteral("-screen") << QString::number(i)
                  << QStringLiteral("%1x%2x%3").arg(m_screens[i].width()).arg(m_screens[i].height()).arg(m_depth);
    }
    if (m_screens.size() > 1)
        arguments << QStringLiteral("+xinerama");
    arguments << QStringLiteral("-nolisten") << QStringLiteral("tcp") << QStringLiteral("-noreset");
    m_server.setArguments(arguments);
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(5000)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return false;
    }
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    while (!number.contains('\n') && timer.elapsed() < 10000 && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(200);
        number += m_server.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_error = QStringLiteral("Xvfb reported no display: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    m_hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    m_previousDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", m_display.toLatin1());

    if (withWindowManager) {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) {
            m_error = QStringLiteral("openbox is not installed (scripts/setup installs it)");
            return false;
        }
        QProcessEnvironment environment = m_childEnvironment;
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_windowManager.setProcessEnvironment(environment);
        m_windowManager.setProgram(openbox);
        m_windowManager.setArguments({QStringLiteral("--sm-disable")});
        m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager.start();
        if (!m_windowManager.waitForStarted(5000)) {
            m_error = QStringLiteral("openbox did not start");
            return false;
        }
        // openbox sets _NET_SUPPORTING_WM_CHECK before it manages windows; _NET_WORKAREA comes
        // last in its start-up, once a window mapped now is taken into a frame.
        QElapsedTimer wmTimer;
        wmTimer.start();
        bool ready = false;
        while (!ready && wmTimer.elapsed() < 10000) {
            QProcess probe;
            probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
            probe.waitForFinished(2000);
            ready = probe.readAllStandardOutput().contains("=");
            if (!ready)
                QThread::msleep(20);
        }
        if (!ready) {
            m_error = QStringLiteral("openbox did not finish starting");
            return false;
        }
    }
    return true;
}
