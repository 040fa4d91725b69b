/*
 * Answers window queries from one list ordered topmost first, in which child windows sit beside
 * top-level ones and point to their parent by id. The public methods here take the mutex and then
 * work through find and shown, which expect it to be held already. The mutex is not recursive, so
 * a public method called from inside another would deadlock. A query about an unknown id gives
 * false, 0 or an empty optional.
 */
#include "platform/fake/FakeNativeWindowSystem.h"

#include <QMutexLocker>

void FakeNativeWindowSystem::addWindow(const Window& window)
{
    QMutexLocker lock(&m_mutex);
    for (Window& w : m_windows) {
        if (w.id == window.id) {
            w = window;
            return;
        }
    }
    m_windows.append(window);
}

void FakeNativeWindowSystem::removeWindow(quint64 id)
{
    QMutexLocker lock(&m_mutex);
    // Only this entry goes: its children keep the parent id, so rootWindow gives 0 for them, and
    // m_foreground may still name the removed window.
    m_windows.removeIf([id](const Window& w) { return w.id == id; });
}

void FakeNativeWindowSystem::raise(quint64 id)
{
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_windows.size(); ++i) {
        if (m_windows.at(i).id == id) {
            // Taken out by value before the list shifts. Raising 3 in the order 1, 2, 3 gives 3,
            // 1, 2.
            const Window raised = m_windows.takeAt(i);
            m_windows.prepend(raised);
            return;
        }
    }
}

void FakeNativeWindowSystem::setForegroundWindow(quint64 id)
{
    QMutexLocker lock(&m_mutex);
    m_foreground = id;
}

FakeNativeWindowSystem::Window FakeNativeWindowSystem::window(quint64 id) const
{
    QMutexLocker lock(&m_mutex);
    const Window* w = find(id);
    // A copy, because a pointer into the list would outlive the lock. An unknown id gives a
    // default Window, told apart by its id of 0.
    return w ? *w : Window{};
}

// The caller holds m_mutex, and the pointer is good only until the lock is released or the list
// changes.
const FakeNativeWindowSystem::Window* FakeNativeWindowSystem::find(quint64 id) const
{
    for (const Window& w : m_windows) {
        if (w.id == id)
            return &w;
    }
    return nullptr;
}

bool FakeNativeWindowSystem::shown(const Window& w) const
{
    // A cloak state that is not known counts as not cloaked.
    if (!w.visible || w.minimized || w.cloaked.value_or(false))
        return false;
    const Window* parent = w.parent ? find(w.parent) : nullptr;
    // A hidden ancestor hides the whole branch. A parent id that is not in the list counts as no
    // parent. The recursion ends only if parent links form no loop.
    return !parent || shown(*parent);
}

QList<quint64> FakeNativeWindowSystem::topLevelWindows() const
{
    QMutexLocker lock(&m_mutex);
    QList<quint64> ids;
    for (const Window& w : m_windows) {
        if (w.parent == 0)
            ids.append(w.id);
    }
    return ids;
}

quint64 FakeNativeWindowSystem::windowAtPoint(const QPoint& nativePos) const
{
    QMutexLocker lock(&m_mutex);
    quint64 hit = 0;
    for (const Window& w : m_windows) {
        // The list runs topmost first, so the first match wins; a hidden window is passed over and
        // lets the one below it be hit.
        if (w.parent == 0 && shown(w) && w.rect.contains(nativePos)) {
            hit = w.id;
            break;
        }
    }
    // Descend into the deepest child under the point, as a native hit test does.
    for (bool descended = hit != 0; descended;) {
        descended = false;
        for (const Window& w : m_windows) {
            // Child rects are in the same native coordinates as their parent's. With window 1, its
            // child 2 and 2's child 3 all under the point, hit goes 1, 2, 3, and the next round
            // finds nothing and ends the loop.
            if (w.parent == hit && shown(w) && w.rect.contains(nativePos)) {
                hit = w.id;
                descended = true;
                break;
            }
        }
    }
    return hit;
}

quint64 FakeNativeWindowSystem::rootWindow(quint64 window) const
{
    QMutexLocker lock(&m_mutex);
    const Window* w = find(window);
    // A chain that breaks at a parent missing from the list ends with a null pointer, and so with
    // 0.
    while (w && w->parent != 0)
        w = find(w->parent);
    return w ? w->id : 0;
}

quint64 FakeNativeWindowSystem::findWindowByClass(const QString& className) const
{
    QMutexLocker lock(&m_mutex);
    for (const Window& w : m_windows) {
        if (w.parent == 0 && w.className == className)
            return w.id;
    }
    return 0;
}

bool FakeNativeWindowSystem::isVisible(quint64 window) const
{
    QMutexLocker lock(&m_mutex);
    const Window* w = find(window);
    // The window's own flag only: unlike shown, this ignores minimizing, cloaking and hidden
    // parents.
    return w && w->visible;
}

bool FakeNativeWindowSystem::isMinimized(quint64 window) const
{
    QMutexLocker lock(&m_mutex);
    const Window* w = find(window);
    return w && w->minimized;
}

std::optional<bool> FakeNativeWindowSystem::isCloaked(quint64 window) const
{
    QMutexLocker lock(&m_mutex);
    const Window* w = find(window);
    // An empty answer means either an unknown window or one set up with no known cloak state.
    return w ? w->cloaked : std::nullopt;
}

std::optional<QString> FakeNativeWindowSystem::className(quint64 window) const
{
    QMutexLocker lock(&m_mutex);
    const Window* w = find(window);
    return w ? w->className : std::nullopt;
}

std::optional<QRect> FakeNativeWindowSystem::windowRect(quint64 window) const
{
    QMutexLocker lock(&m_mutex);
    const Window* w = find(window);
    if (!w || w->rect.isEmpty())
        return std::nullopt;
    return w->rect;
}

std::optional<QRect> FakeNativeWindowSystem::frameBounds(quint64 window) const
{
    QMutexLocker lock(&m_mutex);
    const Window* w = find(window);
    return w ? w->frameBounds : std::nullopt;
}

std::optional<bool> FakeNativeWindowSystem::hasTitleBar(quint64 window) const
{
    QMutexLocker lock(&m_mutex);
    const Window* w = find(window);
    return w ? w->titleBar : std::nullopt;
}

std::optional<qint64> FakeNativeWindowSystem::processId(quint64 window) const
{
    QMutexLocker lock(&m_mutex);
    const Window* w = find(window);
    return w ? w->processId : std::nullopt;
}

quint64 FakeNativeWindowSystem::foregroundWindow() const
{
    QMutexLocker lock(&m_mutex);
    return m_foreground;
}
