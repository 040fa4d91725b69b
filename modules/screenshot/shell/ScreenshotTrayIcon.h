#pragma once

#include <QObject>
#include <QScopedPointer>
#include <QString>

class QIcon;
class QMenu;

// The shell's notification-area icon: a QSystemTrayIcon behind a private part, whose signals
// come out with an activation reason of our own.
class ScreenshotTrayIcon : public QObject
{
    Q_OBJECT
public:
    enum ActivationReason { Unknown = 0, Context = 1, DoubleClick = 2, Trigger = 3, MiddleClick = 4 };
    Q_ENUM(ActivationReason)

    explicit ScreenshotTrayIcon(QObject* parent = nullptr);
    ~ScreenshotTrayIcon() override;

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& toolTip);
    // The menu stays the caller's.
    void setContextMenu(QMenu* menu);
    void show();
    void hide();
    // A balloon with the standard information icon; the icon argument is not shown.
    void showMessage(const QString& title, const QString& message, const QIcon& icon, int milliseconds);
    // Emits activated() as a click on the icon would.
    void notifyActivated(ActivationReason reason);

    static bool isSystemTrayAvailable();
    // Reasons 1 to 4 pass unchanged; anything else is Unknown.
    static ActivationReason mapActivationReason(int reason);

signals:
    void activated(ScreenshotTrayIcon::ActivationReason reason);
    void messageClicked();

private:
    class Private;
    QScopedPointer<Private> d;
};
