#pragma once

#include <QProcess>
#include <QString>

// A private X server (Xvfb) with the openbox window manager, for tests that need real
// windows, stacking, key grabs or screen grabs. Sets DISPLAY for the test process while it
// runs and restores it afterwards.
class XvfbSession
{
public:
    XvfbSession(int width = 1280, int height = 800, int depth = 24);
    ~XvfbSession();

    // Starts the server (and the window manager when asked); false with a reason if not.
    bool start(bool withWindowManager = true);
    QString display() const { return m_display; }
    QString errorString() const { return m_error; }

private:
    int m_width;
    int m_height;
    int m_depth;
    QString m_display;
    QString m_error;
    QByteArray m_previousDisplay;
    bool m_hadDisplay = false;
    QProcess m_server;
    QProcess m_windowManager;
};
