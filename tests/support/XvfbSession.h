#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

// A private X server (Xvfb) with the openbox window manager, for tests that need real
// windows, stacking, key grabs or screen grabs. Sets DISPLAY for the test process while it
// runs and restores it afterwards.
class XvfbSession
{
public:
    XvfbSession(int width = 1280, int height = 800, int depth = 24);
    // One X screen per size; with more than one, Xinerama joins them side by side into one
    // desktop, as two monitors of different sizes.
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
    QList<QSize> m_screens;
    int m_depth;
    QProcessEnvironment m_childEnvironment = QProcessEnvironment::systemEnvironment();
    QString m_display;
    QString m_error;
    QByteArray m_previousDisplay;
    bool m_hadDisplay = false;
    QProcess m_server;
    QProcess m_windowManager;
};
