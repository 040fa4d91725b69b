#include "WindowAdminHotkeyFullscreenGuard.h"

#include <platform/NativeWindowSystem.h>
#include <platform/NativeWindowSystemFactory.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kCoverTolerance = 8;

// Desktop, panels, notification overflow and launcher: never games, whatever their size.
const QStringList& shellClassNames()
{
    static const QStringList names{QStringLiteral("Progman"),
                                   QStringLiteral("WorkerW"),
                                   QStringLiteral("Shell_TrayWnd"),
                                   QStringLiteral("Shell_SecondaryTrayWnd"),
                                   QStringLiteral("NotifyIconOverflowWindow"),
                                   QStringLiteral("ImmersiveLauncher")};
    return names;
}

const QStringList& nonGameExecutables()
{
    // The browsers and editors by their executable's file name; the last four are the names
    // their Linux builds run under (Debian's Firefox ESR, Vivaldi, open-source Code).
    static const QStringList names{
        QStringLiteral("chrome"),    QStringLiteral("msedge"),      QStringLiteral("firefox"),
        QStringLiteral("brave"),     QStringLiteral("opera"),       QStringLiteral("vivaldi"),
        QStringLiteral("iexplore"),  QStringLiteral("chromium"),    QStringLiteral("qqbrowser"),
        QStringLiteral("360chrome"), QStringLiteral("code"),        QStringLiteral("cursor"),
        QStringLiteral("devenv"),    QStringLiteral("firefox-esr"), QStringLiteral("firefox-bin"),
        QStringLiteral("vivaldi-bin"), QStringLiteral("code-oss")};
    return names;
}

qint64 distanceSquared(const QRect& a, const QRect& b)
{
    const qint64 dx = std::max<qint64>({0, qint64(b.left()) - a.right(), qint64(a.left()) - b.right()});
    const qint64 dy = std::max<qint64>({0, qint64(b.top()) - a.bottom(), qint64(a.top()) - b.bottom()});
    return dx * dx + dy * dy;
}

// The screen the window lies on most, or the closest one when it lies on none.
std::optional<QRect> nearestScreen(const QRect& window, const QList<QRect>& screens)
{
    std::optional<QRect> best;
    qint64 bestArea = 0;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const QRect& screen : screens) {
        const QRect overlap = window.intersected(screen);
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        const qint64 distance = distanceSquared(window, screen);
        if (area > bestArea || (bestArea == 0 && area == 0 && distance < bestDistance)) {
            best = screen;
            bestArea = area;
            bestDistance = distance;
        }
    }
    return best;
}

bool coversMonitor(const NativeWindowSystem& system, quint64 window, const QList<QRect>& screens)
{
    const std::optional<QRect> rect = system.windowRect(window);
    if (!rect)
        return false;
    const std::optional<QRect> screen = nearestScreen(*rect, screens);
    if (!screen)
        return false;
    // Right and bottom are not tested: a window larger than its screen covers it too.
    return rect->width() >= screen->width() - kCoverTolerance && rect->height() >= screen->height() - kCoverTolerance
        && rect->left() <= screen->left() + kCoverTolerance && rect->top() <= screen->top() + kCoverTolerance;
}

} // namespace

bool isForegroundFullscreenApplication(const NativeWindowSystem& system, const QList<QRect>& nativeScreens,
                                       qint64 ownProcessId,
                                       const std::function<QString(qint64)>& executableName)
{
    const quint64 window = system.foregroundWindow();
    if (window == 0 || !system.isVisible(window) || system.isMinimized(window))
        return false;
    if (system.isCloaked(window).value_or(false))
        return false;
    const std::optional<qint64> pid = system.processId(window);
    if (pid && *pid == ownProcessId)
        return false;
    const std::optional<QString> className = system.className(window);
    if (className && shellClassNames().contains(*className))
        return false;
    // X11 has no exclusive fullscreen mode to ask about: a fullscreen window is one without a
    // title bar (the window manager drops it for _NET_WM_STATE_FULLSCREEN) that covers its
    // screen. An unknown title bar keeps the hotkeys.
    if (system.hasTitleBar(window).value_or(true))
        return false;
    if (!coversMonitor(system, window, nativeScreens))
        return false;
    const QString exe = executableName ? executableName(pid.value_or(0)) : QString();
    return !windowAdminHotkeyIsKnownNonGameFullscreenHost(className.value_or(QString()), exe);
}

bool isForegroundFullscreenApplication()
{
    const std::shared_ptr<NativeWindowSystem> system = NativeWindowSystemFactory::instance();
    if (!system)
        return false;
    return isForegroundFullscreenApplication(*system, nativeScreenRects(), QCoreApplication::applicationPid(),
                                             &foregroundProcessExeName);
}

bool windowAdminHotkeyIsKnownNonGameFullscreenHost(const QString& className, const QString& executableName)
{
    if (!className.isEmpty()
        && (className.startsWith(QLatin1String("Chrome_WidgetWin_")) || className == QLatin1String("MozillaWindowClass")
            || className == QLatin1String("IEFrame")))
        return true;
    if (executableName.isEmpty())
        return false;
    return nonGameExecutables().contains(executableName, Qt::CaseInsensitive);
}

QString foregroundProcessExeName(qint64 processId)
{
    if (processId <= 0)
        return {};
    const QByteArray proc = "/proc/" + QByteArray::number(processId);
    // Only our own user's processes: another user's program is none of our business.
    struct stat info {};
    if (::stat(proc.constData(), &info) != 0 || info.st_uid != ::getuid())
        return {};
    char buffer[4096];
    const QByteArray link = proc + "/exe";
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    if (length <= 0 || size_t(length) >= sizeof buffer)
        return {};
    QString path = QString::fromLocal8Bit(buffer, int(length));
    // A replaced executable still names its old file.
    const QLatin1String deleted(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

QList<QRect> nativeScreenRects()
{
    QList<QRect> rects;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return rects;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const double r = std::max(screen->devicePixelRatio(), 1.0);
        rects.append(QRect(int(std::lround(g.left() * r)), int(std::lround(g.top() * r)),
                           int(std::lround(g.width() * r)), int(std::lround(g.height() * r))));
    }
    return rects;
}
