#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QScreen;

// Where the recorder holds a Qt screen capture. Qt Multimedia captures screens only from 6.5 on
// (QScreenCapture); on this Qt the desktop grab does the work, and this object keeps the screen
// to capture and the error signal the front end listens to. Activating it fails the way a Qt
// screen capture without a backend does: CapturingNotSupported, and it stays inactive.
class RecorderScreenCapture : public QObject
{
    Q_OBJECT
public:
    enum Error { NoError, InternalError, CapturingNotSupported, CaptureFailed, NotFound };
    Q_ENUM(Error)

    explicit RecorderScreenCapture(QObject* parent = nullptr);

    void setScreen(QScreen* screen);
    // Null when none was set or the screen has gone away.
    QScreen* screen() const;
    void setActive(bool active);
    bool isActive() const;
    Error error() const;
    QString errorString() const;

signals:
    void errorOccurred(RecorderScreenCapture::Error error, const QString& errorString);

private:
    QPointer<QScreen> m_screen;
    bool m_active = false;
    Error m_error = NoError;
    QString m_errorString;
};
