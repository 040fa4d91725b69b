/*
 * Starts a private X server, points DISPLAY at it and, when asked, runs openbox there until it is
 * ready for windows. One screen goes straight to startServer(); several go through
 * startMonitors(), which writes a configuration, starts Xorg and lets arrangeMonitors() lay out
 * the outputs with xrandr. Both ways get the display number from startServer() in m_display, which
 * the later steps need. A step that fails leaves its reason in m_error and ends the start.
 */
#include "support/XvfbSession.h"

#include "support/ChildProcessLifetime.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

XvfbSession::XvfbSession(int width, int height, int depth) : XvfbSession(QList<QSize>{QSize(width, height)}, depth) {}

XvfbSession::XvfbSession(const QList<QSize>& screens, int depth) : m_screens(screens), m_depth(depth) {}

XvfbSession::~XvfbSession()
{
    // The window manager goes first, while its server still runs. Each process gets 3 seconds to
    // end on request before it is killed.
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
    if (m_screens.size() > 1) {
        if (!startMonitors())
            return false;
    } else {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            m_error = QStringLiteral("Xvfb is not installed (scripts/setup installs it)");
            return false;
        }
        // An empty list of screens also comes this way and gets 1280x800.
        const QSize size = m_screens.value(0, QSize(1280, 800));
        if (!startServer(xvfb, {QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("%1x%2x%3").arg(size.width()).arg(size.height()).arg(m_depth)}))
            return false;
    }
    // Read before DISPLAY is overwritten. The flag is needed because qgetenv() gives an empty
    // array both for an unset variable and for an empty one.
    m_hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    m_previousDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", m_display.toLatin1());

    if (withWindowManager) {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) {
            m_error = QStringLiteral("openbox is not installed (scripts/setup installs it)");
            return false;
        }
        // This environment was taken before DISPLAY changed, or came from the caller, so the new
        // display has to be put in explicitly.
        QProcessEnvironment environment = m_childEnvironment;
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_windowManager.setProcessEnvironment(environment);
        m_windowManager.setProgram(openbox);
        m_windowManager.setArguments({QStringLiteral("--sm-disable")});
        m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ChildProcessLifetime::endWithTest(m_windowManager);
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
            // xprop prints an equals sign only when the property has a value; for a missing one it
            // says "not found". The probe finds the server through the DISPLAY set above.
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

// Widths add up and the tallest screen sets the height: 1280x800 beside 1024x768 gives 2304x800.
QSize XvfbSession::desktopSize() const
{
    QSize desktop(0, 0);
    for (const QSize& size : m_screens)
        desktop = QSize(desktop.width() + size.width(), std::max(desktop.height(), size.height()));
    return desktop;
}

bool XvfbSession::startServer(const QString& program, const QStringList& arguments)
{
    // The server picks a free display itself and writes its number to the fd we give it.
    const QString name = QFileInfo(program).fileName();
    m_server.setProgram(program);
    // File descriptor 1 is the server's standard output, read below. Without -noreset the server
    // would reset whenever its last client leaves, as the short-lived xrandr and xprop processes
    // do.
    m_server.setArguments(arguments + QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                  QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                  QStringLiteral("-noreset")});
    // Keeps log lines on standard error out of the display number.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    ChildProcessLifetime::endWithTest(m_server);
    m_server.start();
    if (!m_server.waitForStarted(5000)) {
        m_error = name + QStringLiteral(" did not start: ") + m_server.errorString();
        return false;
    }
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    // The number may arrive in pieces, and only the newline shows that it is complete: "1" could
    // be the start of "12". A server that exits ends the wait before the 15 seconds are up.
    while (!number.contains('\n') && timer.elapsed() < 15000 && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(200);
        number += m_server.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_error = name + QStringLiteral(" reported no display: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        return false;
    }
    // "12" and its newline become ":12".
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

bool XvfbSession::startMonitors()
{
    const QString xorg = QStandardPaths::findExecutable(QStringLiteral("Xorg"));
    if (xorg.isEmpty() || !QFile::exists(QStringLiteral("/usr/lib/xorg/modules/drivers/dummy_drv.so"))) {
        m_error = QStringLiteral("Xorg with the dummy video driver is not installed (scripts/setup installs it)");
        return false;
    }
    if (!m_serverFolder.isValid()) {
        m_error = QStringLiteral("no temporary folder for the X server's configuration");
        return false;
    }
    const QSize desktop = desktopSize();
    // No input devices of the machine: the desktop is driven through XTEST only.
    const QString configPath = m_serverFolder.filePath(QStringLiteral("xorg.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    // VideoRam is in kilobytes: 4 bytes for each pixel of the desktop plus 1024 to spare, so two
    // 1280x800 screens give 8000 + 1024 = 9024. The product is taken in 64 bits so that a large
    // desktop does not overflow an int. %2 stands twice and both places get the depth.
    config.write(QStringLiteral(
        "Section \"ServerFlags\"\n"
        "  Option \"AutoAddDevices\" \"false\"\n"
        "  Option \"AutoEnableDevices\" \"false\"\n"
        "  Option \"AllowEmptyInput\" \"true\"\n"
        "EndSection\n"
        "Section \"Device\"\n  Identifier \"card\"\n  Driver \"dummy\"\n  VideoRam %1\nEndSection\n"
        "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\nEndSection\n"
        "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"card\"\n  Monitor \"monitor\"\n"
        "  DefaultDepth %2\n  SubSection \"Display\"\n    Depth %2\n    Virtual %3 %4\n  EndSubSection\n"
        "EndSection\n")
                     .arg(qint64(desktop.width()) * desktop.height() * 4 / 1024 + 1024)
                     .arg(m_depth)
                     .arg(desktop.width())
                     .arg(desktop.height())
                     .toLatin1());
    // Writes out what QFile still buffers, before the server reads the file.
    config.close();
    // The monitors can be arranged only once startServer() has filled in m_display.
    return startServer(xorg, {QStringLiteral("-config"), configPath,
                              QStringLiteral("-logfile"), m_serverFolder.filePath(QStringLiteral("Xorg.log")),
                              QStringLiteral("-novtswitch"), QStringLiteral("-sharevts")})
        && arrangeMonitors();
}

bool XvfbSession::arrangeMonitors()
{
    // start() sets the process's DISPLAY only after this returns, so xrandr is given the new
    // display here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    auto xrandr = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("xrandr"), arguments);
        // waitForFinished() also returns false when xrandr could not be started, so a missing
        // program is reported as a failure too.
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            m_error = QStringLiteral("xrandr %1 failed: %2")
                          .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAllStandardError()));
            return false;
        }
        return true;
    };
    const QSize desktop = desktopSize();
    // Collects the whole layout for a single xrandr call at the end, so the desktop size and the
    // positions are applied together.
    QStringList layout{QStringLiteral("--fb"), QStringLiteral("%1x%2").arg(desktop.width()).arg(desktop.height())};
    QSet<QString> modes;
    int x = 0;
    for (int i = 0; i < m_screens.size(); ++i) {
        const int w = m_screens[i].width();
        const int h = m_screens[i].height();
        // The dummy driver takes any timing within the monitor's ranges: 60 Hz with small blanking.
        const int htotal = w + 160;
        // For 1280x800 the totals are 1440 and 830, and 1440 * 830 * 60 / 1e6 gives a pixel clock
        // of 71.71 MHz. The sync pulse then runs from 1328 to 1360 across and from 803 to 808
        // down.
        const int vtotal = h + 30;
        const QString mode = QStringLiteral("lm%1x%2").arg(w).arg(h);
        const QString output = QStringLiteral("DUMMY%1").arg(i);
        // Screens of equal size share one mode, since xrandr refuses to create a name twice; the
        // mode is still added to each output.
        if (!modes.contains(mode)
            && !xrandr({QStringLiteral("--newmode"), mode, QString::number(htotal * vtotal * 60 / 1e6, 'f', 2),
                     QString::number(w), QString::number(w + 48), QString::number(w + 80), QString::number(htotal),
                     QString::number(h), QString::number(h + 3), QString::number(h + 8), QString::number(vtotal)}))
            return false;
        modes.insert(mode);
        if (!xrandr({QStringLiteral("--addmode"), output, mode}))
            return false;
        layout << QStringLiteral("--output") << output << QStringLiteral("--mode") << mode << QStringLiteral("--pos")
               << QStringLiteral("%1x0").arg(x);
        if (i == 0)
            layout << QStringLiteral("--primary");
        // The next monitor starts where this one ends: two of 1280 stand at 0 and 1280.
        x += w;
    }
    return xrandr(layout);
}
