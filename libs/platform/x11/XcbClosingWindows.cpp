#include "ClosingWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// A window hidden longer ago than this has left the screen, and what it covered is redrawn.
constexpr qint64 kRecentMs = 1500;
// What the windows beneath need to redraw the area a closed window uncovers.
constexpr qint64 kRedrawMs = 60;
constexpr unsigned long kPollMs = 2;

struct Hidden {
    xcb_window_t id = XCB_NONE;
    qint64 at = 0;
    QPointer<QWindow> window; // null once destroyed; its native window may not be gone yet
};

QElapsedTimer& sinceStart()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}

std::vector<Hidden>& hiddenWindows()
{
    static std::vector<Hidden> windows;
    return windows;
}

struct Uncovered {
    QPointer<QWindow> window;
    QRect area;
    qint64 at = 0;
};

std::vector<Uncovered>& uncoveredAreas()
{
    static std::vector<Uncovered> areas;
    return areas;
}

// Whether one of the program's own visible windows, other than the one that changed, lies under
// the area.
bool ownWindowBeneath(const Uncovered& uncovered)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window != uncovered.window && window->isVisible() && window->geometry().intersects(uncovered.area))
            return true;
    }
    return false;
}

void noteHidden(QWindow* window)
{
    // Only a window that has a native one can still be on the screen.
    if (!window || !window->handle() || window->parent())
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const qint64 now = sinceStart().elapsed();
    std::vector<Hidden>& windows = hiddenWindows();
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [id, now](const Hidden& h) { return h.id == id || now - h.at > kRecentMs; }),
                  windows.end());
    windows.push_back({id, now, window});
}

class HideWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            if (watched->isWindowType())
                noteHidden(static_cast<QWindow*>(watched));
            else if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                noteHidden(static_cast<QWidget*>(watched)->windowHandle());
        }
        return false;
    }
};

// The error of a window that is gone comes back here, not to the program's event queue.
bool isMapped(xcb_connection_t* c, xcb_get_window_attributes_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(c, cookie, &error);
    const bool mapped = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
    free(reply);
    free(error);
    return mapped;
}

// Whether any of the windows, or a frame a window manager keeps around one, is still mapped;
// a window that is gone altogether is not. All questions go out before the first answer is
// read: two round trips at most, whatever the number of windows.
bool anyStillShown(xcb_connection_t* c, xcb_window_t root, const std::vector<Hidden>& windows)
{
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_query_tree_cookie_t> trees;
    for (const Hidden& h : windows) {
        attributes.push_back(xcb_get_window_attributes(c, h.id));
        trees.push_back(xcb_query_tree(c, h.id));
    }
    bool shown = false;
    std::vector<xcb_window_t> frames;
    for (size_t i = 0; i < windows.size(); ++i) {
        shown = isMapped(c, attributes[i]) || shown;
        xcb_generic_error_t* error = nullptr;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, trees[i], &error);
        if (tree && tree->parent != XCB_NONE && tree->parent != root)
            frames.push_back(tree->parent);
        free(tree);
        free(error);
    }
    if (shown || frames.empty())
        return shown;
    std::vector<xcb_get_window_attributes_cookie_t> frameAttributes;
    for (xcb_window_t frame : frames)
        frameAttributes.push_back(xcb_get_window_attributes(c, frame));
    for (const xcb_get_window_attributes_cookie_t& cookie : frameAttributes)
        shown = isMapped(c, cookie) || shown;
    return shown;
}

} // namespace

void ClosingWindows::watch()
{
    static HideWatcher* watcher = nullptr;
    if (watcher || !QCoreApplication::instance())
        return;
    sinceStart();
    watcher = new HideWatcher(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
}

void ClosingWindows::noteUncovered(QWindow* window, const QRect& area)
{
    if (!window || area.isEmpty())
        return;
    uncoveredAreas().push_back({window, area, sinceStart().elapsed()});
}

namespace {

// The program's own windows redraw an uncovered area from the event loop: on the Expose events
// the server sends once it has carried out the change. A round trip makes sure they were sent,
// the loop handles them, and a last round trip makes sure what they drew has reached the server
// before anyone grabs the screen.
void letOwnWindowsRedraw(xcb_connection_t* c, qint64 until)
{
    constexpr int kRounds = 4;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    for (int round = 0; round < kRounds && sinceStart().elapsed() < until; ++round) {
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        QThread::msleep(kPollMs);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

ClosingWindows::Wait ClosingWindows::waitUntilGone(int timeoutMs)
{
    Wait wait;
    std::vector<Hidden>& windows = hiddenWindows();
    const qint64 start = sinceStart().elapsed();
    std::vector<Uncovered> uncovered;
    std::swap(uncovered, uncoveredAreas());
    uncovered.erase(std::remove_if(uncovered.begin(), uncovered.end(),
                                   [start](const Uncovered& u) {
                                       return !u.window || start - u.at > kRecentMs || !ownWindowBeneath(u);
                                   }),
                    uncovered.end());
    if (!uncovered.empty()) {
        wait.windows += int(uncovered.size());
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (x11 && x11->connection())
            letOwnWindowsRedraw(x11->connection(), start + timeoutMs);
    }
    // A window shown again since is meant to be on the screen.
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [start](const Hidden& h) {
                                     return start - h.at > kRecentMs || (h.window && h.window->isVisible());
                                 }),
                  windows.end());
    if (windows.empty())
        return wait;
    wait.windows += int(windows.size());
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return wait;
    // The program's own connection: the replies come only after the server has carried out the
    // unmap and destroy requests that the program sent before.
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Our own windows beneath one that closed (the tray icon under its menu) redraw only from
    // the event loop, so it keeps running while we wait; user input waits.
    const auto serveAndSleep = [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(kPollMs);
    };
    qint64 lastSeen = -1;
    for (;;) {
        const bool any = anyStillShown(c, root, windows);
        const qint64 now = sinceStart().elapsed();
        if (!any)
            break;
        lastSeen = now;
        if (now - start >= timeoutMs) {
            wait.complete = false;
            windows.clear();
            return wait;
        }
        serveAndSleep();
    }
    // The windows beneath redraw what a window uncovered once it is gone; give them a moment
    // from when it went, or from when it was hidden when it was already gone then.
    qint64 gone = lastSeen;
    for (const Hidden& h : windows)
        gone = std::max(gone, h.at);
    const qint64 until = std::min(gone + kRedrawMs, start + qint64(timeoutMs));
    // Gone long enough before (the last capture's overlay when the hotkey comes again): the
    // answers above were the whole cost.
    if (sinceStart().elapsed() < until) {
        while (sinceStart().elapsed() < until)
            serveAndSleep();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // A round trip: what we drew has reached the server before anyone grabs the screen.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    windows.clear();
    return wait;
}
