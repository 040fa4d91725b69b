#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// A private X server with the openbox window manager, for tests that need real windows,
// stacking, key grabs or screen grabs. One screen is Xvfb. Several are Xorg with the dummy
// video driver, one RandR output per screen, side by side: Xvfb's Xinerama stacks its screens
// at the origin and Xvfb has a single RandR output, so it cannot show two monitors.
// Sets DISPLAY for the test process while it runs and restores it afterwards.
class XvfbSession
{
public:
    XvfbSession(int width = 1280, int height = 800, int depth = 24);
    // One monitor per size, left to right, top edges aligned.
    explicit XvfbSession(const QList<QSize>& screens, int depth = 24);
    ~XvfbSession();

    // The environment of the window manager; the test process's own by default.
    void setChildEnvironment(const QProcessEnvironment& environment) { m_childEnvironment = environment; }

    // Starts the server (and the window manager when asked); false with a reason if not.
    bool start(bool withWindowManager = true);
    QString display() const { return m_display; }
    QString errorString() const { return m_error; }
    QList<QSize> screens() const { return m_screens; }

private:
    bool startServer(const QString& program, const QStringList& arguments);
    bool startMonitors();
    bool arrangeMonitors();
    QSize desktopSize() const;

    QList<QSize> m_screens;
    int m_depth;
    QProcessEnvironment m_childEnvironment = QProcessEnvironment::systemEnvironment();
    QString m_display;
    QString m_error;
    QByteArray m_previousDisplay;
    bool m_hadDisplay = false;
    QTemporaryDir m_serverFolder;
    QProcess m_server;
    QProcess m_windowManager;
};
