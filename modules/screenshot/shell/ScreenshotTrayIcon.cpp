/*
 * Wraps a QSystemTrayIcon and passes its signals on. A click goes through mapActivationReason()
 * and notifyActivated() to activated(), which a direct call to notifyActivated() also reaches,
 * while the setters hand their values straight to the inner icon.
 */
#include "ScreenshotTrayIcon.h"

#include <QIcon>
#include <QSystemTrayIcon>

class ScreenshotTrayIcon::Private
{
public:
    explicit Private(ScreenshotTrayIcon* owner) : q(owner), tray(owner) {}

    ScreenshotTrayIcon* q;
    // A child of the wrapper held by value: it leaves the wrapper's children when this part
    // goes, before the QObject base would delete it.
    QSystemTrayIcon tray;
};

ScreenshotTrayIcon::ScreenshotTrayIcon(QObject* parent) : QObject(parent), d(new Private(this))
{
    connect(&d->tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { notifyActivated(mapActivationReason(int(reason))); });
    connect(&d->tray, &QSystemTrayIcon::messageClicked, this, &ScreenshotTrayIcon::messageClicked);
}

// Defined here, where Private is complete, because QScopedPointer needs the full type to delete
// it.
ScreenshotTrayIcon::~ScreenshotTrayIcon() = default;

void ScreenshotTrayIcon::setIcon(const QIcon& icon)
{
    d->tray.setIcon(icon);
}

void ScreenshotTrayIcon::setToolTip(const QString& toolTip)
{
    d->tray.setToolTip(toolTip);
}

void ScreenshotTrayIcon::setContextMenu(QMenu* menu)
{
    d->tray.setContextMenu(menu);
}

void ScreenshotTrayIcon::show()
{
    d->tray.setVisible(true);
}

void ScreenshotTrayIcon::hide()
{
    d->tray.setVisible(false);
}

void ScreenshotTrayIcon::showMessage(const QString& title, const QString& message, const QIcon& icon,
                                     int milliseconds)
{
    Q_UNUSED(icon)
    d->tray.showMessage(title, message, QSystemTrayIcon::Information, milliseconds);
}

void ScreenshotTrayIcon::notifyActivated(ActivationReason reason)
{
    // Mapped again since this method is public and may get a value outside the enum; one already
    // mapped comes back unchanged.
    emit activated(mapActivationReason(int(reason)));
}

bool ScreenshotTrayIcon::isSystemTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

ScreenshotTrayIcon::ActivationReason ScreenshotTrayIcon::mapActivationReason(int reason)
{
    // The test relies on the enum's order: 3 gives Trigger, while 0, 7 or a negative number gives
    // Unknown.
    return reason >= Context && reason <= MiddleClick ? ActivationReason(reason) : Unknown;
}
