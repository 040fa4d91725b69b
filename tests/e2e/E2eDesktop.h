#pragma once

// A private X desktop for end-to-end tests of the real program: an X server with one monitor
// or several side by side, openbox, trayer as the notification area, a private HOME with private
// XDG folders, and LMScreen from the build started on it against a loopback API address.
// Everything is bounded in time, and everything started here is stopped by its process id
// when the desktop goes (or by stop()).
//
// Adding a capture test (what a user does, checked from outside the process):
//
//     E2eDesktop desktop({QSize(1280, 800)});
//     QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
//     QProcess* lm = desktop.startLmScreen();
//     QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
//     // a window with a known pattern: a QWidget of the test itself is on another display,
//     // so start a small program on this one (environment() gives DISPLAY and the XDG folders)
//     desktop.xdotool({"key", "alt+q"});                          // the capture hotkey
//     QVERIFY(desktop.waitForVisibleWindow(desktop.processId(lm), [](const E2eDesktop::Window& w) {
//         return w.geometry.size() == QSize(1280, 800);              // the overlay covers the desktop
//     }));
//     desktop.xdotool({"mousemove", "100", "100", "mousedown", "1",
//                      "mousemove", "200", "200", "mouseup", "1"});   // drag a selection
//     desktop.xdotool({"key", "ctrl+c"});
//     const QImage copied = QImage::fromData(desktop.clipboardPng(), "PNG");
//     QCOMPARE(copied, desktop.grabScreen(QRect(100, 100, 100, 100))); // the selected pixels
//
// Escape is `xdotool key Escape`. Two monitors side by side are `E2eDesktop({QSize(1280, 800), QSize(1024, 768)})`
// (Xorg's dummy driver instead of Xvfb; see XvfbSession).

#include "support/PrivateXDesktop.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

class E2eDesktop
{
public:
    // What the window system says about one window.
    struct Window {
        quint32 id = 0;
        QRect geometry;     // in root (desktop) coordinates
        bool viewable = false;
        QByteArray role;    // WM_WINDOW_ROLE
        QByteArray name;    // _NET_WM_NAME (UTF-8), else WM_NAME
        qint64 pid = 0;     // _NET_WM_PID, 0 if not set
    };

    explicit E2eDesktop(const QList<QSize>& screens = {QSize(1280, 800)});
    ~E2eDesktop();
    E2eDesktop(const E2eDesktop&) = delete;
    E2eDesktop& operator=(const E2eDesktop&) = delete;

    // Xvfb, openbox and trayer, ready once trayer holds the notification-area selection.
    bool start();
    // Stops every program started here, LMScreen first, politely then by force.
    void stop();
    QString errorString() const { return m_error; }
    QString display() const { return m_server ? m_server->display() : QString(); }
    QString homePath() const;
    // The program's application root: its config/ folder holds the files kept beside the program.
    QString appRootPath() const;
    // For programs on this desktop: DISPLAY, the private HOME and XDG folders, no session bus.
    QProcessEnvironment environment() const { return m_environment; }
    // Adds a variable for the programs started from now on (a sound server's address, say).
    void setEnvironmentValue(const QString& name, const QString& value) { m_environment.insert(name, value); }
    QString environmentValue(const QString& name) const { return m_environment.value(name); }
    qint64 trayHostPid() const;

    // The build's LMScreen (LM_BUILD_BIN_DIR) with the API at apiBase, or at a loopback address
    // where nothing answers. Its settings live under a private application root. Output is
    // collected; see output().
    // With `descriptorLimit` above 0 it starts with that soft limit of open files (ulimit -n).
    QProcess* startLmScreen(const QString& apiBase = QString(), int descriptorLimit = 0);
    // The descriptors a process holds open now; -1 when it cannot be told.
    static int openDescriptors(qint64 pid);
    // Lowers a running process's soft limit of open files so that just `room` more can be opened
    // (the lowest limit below which that many descriptor numbers are free); its limit before, in
    // `before`, for setDescriptorLimit. False when it could not be lowered.
    static bool leaveDescriptorRoom(qint64 pid, int room, qint64* before);
    static bool setDescriptorLimit(qint64 pid, qint64 soft);
    // Any program on this desktop (xcb), with the desktop's environment plus `extra`; tracked
    // and stopped like LMScreen. Output is collected; see output().
    QProcess* startProgram(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& extra = QProcessEnvironment());
    static qint64 processId(const QProcess* process);
    QByteArray output(QProcess* process);
    bool waitForOutput(QProcess* process, const QByteArray& text, int timeoutMs = 15000);
    // Ends it with SIGTERM (as a logout would) and waits; false if it had to be killed.
    bool terminate(QProcess* process, int timeoutMs = 10000);

    // xdotool with these arguments on this desktop; its standard output.
    QByteArray xdotool(const QStringList& arguments, int timeoutMs = 5000, int* exitCode = nullptr);
    // Every window below the root, depth first, with what the window system knows of it.
    QList<Window> windows() const;
    QList<Window> windowsOfProcess(qint64 pid) const;
    // The chain of parents up to (not including) the root.
    QList<quint32> ancestors(quint32 window) const;
    // The settings window (768 x 800) of the program, opened from its tray menu's third entry
    // as a user opens it; 0 when it did not appear.
    quint32 openSettingsFromTray(qint64 programPid);
    // Polls until a viewable window of the process passes the test; 0 on time-out.
    quint32 waitForVisibleWindow(qint64 pid, const std::function<bool(const Window&)>& test,
                                 int timeoutMs = 10000) const;
    // The image on the clipboard as PNG, read through xclip; empty when there is none.
    QByteArray clipboardPng(int timeoutMs = 5000);
    // The clipboard's text (UTF-8); empty when there is none.
    QString clipboardText(int timeoutMs = 5000);
    // The clipboard's image once it holds one; null when none came within the time.
    QImage clipboardImage(int timeoutMs = 5000);
    // The desktop's pixels (all screens), or a part of them.
    QImage grabScreen(const QRect& rect = QRect()) const;
    // The desktop's pixels once the windows have painted: two grabs in a row alike (or the last
    // of a few seconds' tries). For screenshots a person looks at.
    QImage grabStillScreen() const;
    QSize desktopSize() const;
    // Whether two images show the same colours, pixel for pixel (alpha aside).
    static bool sameRgb(const QImage& a, const QImage& b);
    // The window of the process that the tray host embeds (its tray icon); 0 when there is none.
    quint32 embeddedTrayIcon(qint64 programPid) const;
    // A window's geometry in root coordinates; null when it is gone.
    QRect geometryOf(quint32 window) const;

private:
    bool startTrayHost();
    QByteArray clipboard(const QString& type, int timeoutMs);
    bool trayHostReady() const;
    QProcess* startTracked(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment, int descriptorLimit = 0);

    QList<QSize> m_screens;
    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
    std::unique_ptr<PrivateXDesktop> m_server;
    QProcess* m_trayHost = nullptr;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QHash<const QProcess*, QByteArray> m_output;
    QString m_error;
    struct Connection;
    std::unique_ptr<Connection> m_x;
};
