/*
 * Remembers the screen to capture and answers each activation with a stored error and a signal, so
 * the active flag never turns true.
 */
#include "RecorderScreenCapture.h"

#include <QScreen>

RecorderScreenCapture::RecorderScreenCapture(QObject* parent) : QObject(parent) {}

void RecorderScreenCapture::setScreen(QScreen* screen)
{
    m_screen = screen;
}

QScreen* RecorderScreenCapture::screen() const
{
    return m_screen.data();
}

void RecorderScreenCapture::setActive(bool active)
{
    if (!active) {
        m_active = false;
        return;
    }
    // Stored before the signal, so a slot calling error() sees this failure; deactivating does not
    // clear it.
    m_error = CapturingNotSupported;
    m_errorString = QStringLiteral("Screen capturing is not supported");
    emit errorOccurred(m_error, m_errorString);
}

bool RecorderScreenCapture::isActive() const
{
    return m_active;
}

RecorderScreenCapture::Error RecorderScreenCapture::error() const
{
    return m_error;
}

QString RecorderScreenCapture::errorString() const
{
    return m_errorString;
}
