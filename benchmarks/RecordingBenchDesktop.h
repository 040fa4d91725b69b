#pragma once

#include <support/PulseNullSinkServer.h>
#include <support/XvfbSession.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>

#include <functional>
#include <memory>

class QWidget;

// What a recording benchmark records: a private X server with a PulseAudio null sink as the
// default playback device and a microphone that hears what it plays, and a picture shown by a
// child process of its own, as the recorded application would. The recordings run in children too, in childEnvironment().
class RecordingBenchDesktop
{
public:
    explicit RecordingBenchDesktop(const QSize& screen);
    ~RecordingBenchDesktop();

    // False, with the reason printed, when the X server or the sound server does not start.
    bool start();
    QString soundAddress() const { return m_sound.address(); }
    // The display, the xcb platform, the sound server; no debug output.
    QProcessEnvironment childEnvironment() const;
    // This program again, with pictureVariable set, to show the picture; a second to settle.
    void showPicture(const QString& pictureVariable);

    // In the picture's child: makeWindow()'s window over the whole screen until it is ended.
    static int runPicture(int argc, char** argv, const QSize& screen,
                          const std::function<std::unique_ptr<QWidget>()>& makeWindow);

private:
    QSize m_screen;
    XvfbSession m_display;
    PulseNullSinkServer m_sound;
    QProcess m_picture;
};
