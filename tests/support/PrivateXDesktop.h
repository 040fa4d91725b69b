#pragma once

#include "support/XvfbSession.h"

#include <QList>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

#include <memory>

// The start of a private X desktop for programs a test runs: a private HOME and XDG folders under
// a folder of the test's (the runtime folder this user's only), no session bus, and an X server
// with openbox (XvfbSession). environment() is what programs on it get, DISPLAY included.
class PrivateXDesktop
{
public:
    PrivateXDesktop(const QString& folder, const QList<QSize>& screens);

    // False with a reason when the server or the window manager did not start.
    bool start();
    QString errorString() const { return m_error; }
    QString display() const { return m_xvfb ? m_xvfb->display() : QString(); }
    QProcessEnvironment environment() const { return m_environment; }

private:
    QString m_folder;
    QList<QSize> m_screens;
    QProcessEnvironment m_environment;
    std::unique_ptr<XvfbSession> m_xvfb;
    QString m_error;
};
