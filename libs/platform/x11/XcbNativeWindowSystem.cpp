/*
 * Answers questions about the desktop's top-level windows from a cached picture of the X server's
 * window tree. A query locks the mutex and calls fresh(), which drains pending events and rebuilds
 * the picture if one of them made it stale, then looks its window up in the entries. Windows
 * inside a client are not in the picture, so a few queries ask the server about them directly. A
 * failed or lost connection is recorded as a reason, after which queries return empty results.
 */
#include "platform/x11/XcbNativeWindowSystem.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMargins>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Indexes into both kAtomNames and Private::atoms. A new atom needs its name at the same position
// in kAtomNames, and AtomCount has to stay last because it sizes both arrays.
enum AtomIndex {
    WmState,
    WmClass,
    NetWmState,
    NetWmStateHidden,
    NetWmStateFullscreen,
    NetWmDesktop,
    NetCurrentDesktop,
    NetActiveWindow,
    NetWmWindowType,
    NetWmWindowTypeDesktop,
    NetWmWindowTypeDock,
    NetWmPid,
    MotifWmHints,
    GtkFrameExtents,
    AtomCount
};

constexpr const char* kAtomNames[AtomCount] = {
    "WM_STATE", "WM_CLASS", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_DESKTOP", "_NET_CURRENT_DESKTOP", "_NET_ACTIVE_WINDOW", "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_PID", "_MOTIF_WM_HINTS",
    "_GTK_FRAME_EXTENTS"};

// WM_STATE values as ICCCM defines them.
constexpr quint32 kWithdrawnState = 0;
constexpr quint32 kNormalState = 1;
constexpr quint32 kIconicState = 3;
// The _NET_WM_DESKTOP value of a window shown on all desktops.
constexpr quint32 kAllDesktops = 0xFFFFFFFF;
constexpr int kClientSearchDepth = 3;

// Frees xcb replies.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Errors of requests with replies are taken here, so they never land in the event queue
// (where they would read as a change of the desktop).
template<typename T, typename Fn, typename Cookie>
Reply<T> takeReply(xcb_connection_t* c, Fn fn, Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    Reply<T> reply(fn(c, cookie, &error));
    std::free(error);
    return reply;
}

// A property that is not set still gets a reply, with type None. Turning that into null leaves
// callers a single test for "no value".
Reply<xcb_get_property_reply_t> takeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    auto reply = takeReply<xcb_get_property_reply_t>(c, xcb_get_property_reply, cookie);
    if (reply && reply->type == XCB_NONE)
        reply.reset();
    return reply;
}

// Reads a property as a list of T. The format is the item size in bits and has to match T: with
// quint32 a format of 32 is accepted, and 8 bytes of data give two values. A null reply, another
// format or a property of an unexpected type gives an empty list, so callers need only check for
// that.
template<typename T>
QList<T> propertyValues(const xcb_get_property_reply_t* reply)
{
    QList<T> values;
    if (!reply || reply->format != sizeof(T) * 8)
        return values;
    const int count = xcb_get_property_value_length(reply) / int(sizeof(T));
    const T* data = static_cast<const T*>(xcb_get_property_value(reply));
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

// One child of the root together with the client window found in it. The optional fields tell "the
// window does not say" apart from a real value, and the queries pass that difference on.
struct Entry {
    quint32 frame = 0;  // the root's child
    quint32 client = 0; // the application's window; the frame itself when unmanaged
    QRect outer;        // frame geometry with its border
    bool viewable = false;
    bool managed = false;
    quint32 wmState = kWithdrawnState;
    bool hidden = false;
    bool fullscreen = false;
    std::optional<quint32> desktop;
    std::optional<QString> wmClass;
    bool isDesktop = false;
    bool isDock = false;
    std::optional<qint64> pid;
    std::optional<bool> motifTitle;
    std::optional<QMargins> clientShadow;
    QString specialClass;

    // Windows are reported to callers by their client id, even when they were looked up by the
    // frame's.
    quint64 id() const { return client; }
    std::optional<QString> className() const
    {
        // The class given to desktop and dock windows hides their own WM_CLASS.
        if (!specialClass.isEmpty())
            return specialClass;
        return wmClass;
    }
};

} // namespace

// The connection and the picture built from it. Apart from construction and destruction, the mutex
// must be held around every use, since even the const queries may rebuild the picture.
struct XcbNativeWindowSystem::Private {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t atoms[AtomCount] = {};
    // Doubles as the failure flag: once it is set, usable() stays false and the server is not
    // asked again.
    QString reason;

    QMutex mutex;
    // False when the entries may be out of date. It starts false, so the first query builds the
    // picture.
    bool valid = false;
    QList<Entry> entries; // topmost first
    QHash<quint32, int> byWindow; // frame and client ids to entries
    std::optional<quint32> currentDesktop;
    quint32 activeWindow = 0;
    QSet<quint32> watched; // windows whose property changes we hear about
    // When the socket was last read for events; see refresh().
    QElapsedTimer lastRead;

    bool usable() const { return connection && reason.isEmpty(); }
    // Brings the picture up to date; false when the server cannot be asked.
    bool fresh()
    {
        if (!usable())
            return false;
        refresh();
        // Checked a second time because refresh() may just have found the connection lost.
        return usable();
    }
    // Needs a usable connection. It invalidates any pointer from entryOf(), since the entries may
    // be rebuilt.
    void refresh();
    void rebuild();
    const Entry* entryOf(quint64 window) const;
    std::optional<QRect> liveWindowRect(quint32 window);
    quint32 liveTopLevelAncestor(quint32 window);
};

void XcbNativeWindowSystem::Private::refresh()
{
    // Every event on this connection is a change we asked to hear about. A hit test asks dozens
    // of questions in a row, and reading the socket is a system call each time: events already
    // read are always applied, the socket is read again once a millisecond has passed.
    const bool readSocket = !lastRead.isValid() || lastRead.nsecsElapsed() >= 1'000'000;
    while (xcb_generic_event_t* event =
               readSocket ? xcb_poll_for_event(connection) : xcb_poll_for_queued_event(connection)) {
        // What the event says does not matter: its arrival alone makes the picture stale. However
        // many are waiting, they cost one rebuild.
        std::free(event);
        valid = false;
    }
    if (readSocket)
        lastRead.start();
    if (xcb_connection_has_error(connection)) {
        reason = QStringLiteral("the connection to the X server was lost");
        entries.clear();
        byWindow.clear();
        return;
    }
    if (!valid)
        rebuild();
}

void XcbNativeWindowSystem::Private::rebuild()
{
    xcb_connection_t* c = connection;
    entries.clear();
    byWindow.clear();
    currentDesktop.reset();
    activeWindow = 0;

    // Requests are sent together and their replies collected afterwards, here and in the steps
    // below, so a step waits for about one round trip instead of one per request.
    const auto treeCookie = xcb_query_tree(c, root);
    const auto desktopCookie = xcb_get_property(c, 0, root, atoms[NetCurrentDesktop], XCB_ATOM_CARDINAL, 0, 1);
    const auto activeCookie = xcb_get_property(c, 0, root, atoms[NetActiveWindow], XCB_ATOM_WINDOW, 0, 1);
    auto tree = takeReply<xcb_query_tree_reply_t>(c, xcb_query_tree_reply, treeCookie);
    if (auto desktop = takeProperty(c, desktopCookie); !propertyValues<quint32>(desktop.get()).isEmpty())
        currentDesktop = propertyValues<quint32>(desktop.get()).first();
    if (auto active = takeProperty(c, activeCookie); !propertyValues<quint32>(active.get()).isEmpty())
        activeWindow = propertyValues<quint32>(active.get()).first();
    // Set before the properties are read, because the listening step further down may have to take
    // it back.
    valid = true;
    if (!tree)
        return;

    // Stacking order: the root's children come bottom first.
    const int count = xcb_query_tree_children_length(tree.get());
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    struct Pending {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_get_property_cookie_t state;
        xcb_query_tree_cookie_t tree;
    };
    QList<Pending> pending;
    pending.reserve(count);
    // Walking backwards puts the topmost window first: children A, B, C become C, B, A.
    // windowAtPoint() and the naming of docks depend on this order.
    for (int i = count - 1; i >= 0; --i) {
        const xcb_window_t w = children[i];
        pending.append({w, xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                        xcb_get_property(c, 0, w, atoms[WmState], atoms[WmState], 0, 2), xcb_query_tree(c, w)});
    }

    // Every window whose properties decide an answer; WM_STATE may appear on any of them
    // after this picture is taken, and that must make it stale.
    QSet<quint32> seen;

    // Frames that hold their client somewhere below: the windows to search next.
    QHash<int, QList<xcb_window_t>> searchLevel;
    for (const Pending& p : pending) {
        auto attributes = takeReply<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes_reply, p.attributes);
        auto geometry = takeReply<xcb_get_geometry_reply_t>(c, xcb_get_geometry_reply, p.geometry);
        auto state = takeProperty(c, p.state);
        auto subtree = takeReply<xcb_query_tree_reply_t>(c, xcb_query_tree_reply, p.tree);
        // A window destroyed since the tree was read yields null replies and is left out.
        // Input-only windows show nothing, so they must not catch hit tests. All four replies are
        // taken before this check, so none is left behind in the connection.
        if (!attributes || !geometry || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        Entry e;
        e.frame = p.window;
        e.client = p.window;
        const int border = geometry->border_width;
        // X reports the position of the border's outer corner but the size without the border. At
        // 10,20 with 800x600 and a border of 2 the outer rectangle is 804x604 at 10,20.
        e.outer = QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
        e.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        // WM_STATE on the root's child itself means the window is managed without a frame around
        // it, so frame and client stay the same id.
        if (const QList<quint32> values = propertyValues<quint32>(state.get()); !values.isEmpty()) {
            e.managed = true;
            e.wmState = values.first();
        } else if (subtree && xcb_query_tree_children_length(subtree.get()) > 0) {
            const xcb_window_t* sub = xcb_query_tree_children(subtree.get());
            // The key is the index this entry gets when it is appended just below, so nothing may
            // be appended in between.
            searchLevel.insert(entries.size(), QList<xcb_window_t>(sub, sub + xcb_query_tree_children_length(subtree.get())));
        }
        entries.append(e);
    }

    // The client is the window below the frame that carries WM_STATE (ICCCM), a few levels down
    // at most; the whole search runs in one round trip per level.
    for (int depth = 0; depth < kClientSearchDepth && !searchLevel.isEmpty(); ++depth) {
        struct Probe {
            int entry;
            xcb_window_t window;
            xcb_get_property_cookie_t state;
            xcb_query_tree_cookie_t tree;
        };
        QList<Probe> probes;
        for (auto it = searchLevel.cbegin(); it != searchLevel.cend(); ++it) {
            for (xcb_window_t w : it.value())
                probes.append({it.key(), w, xcb_get_property(c, 0, w, atoms[WmState], atoms[WmState], 0, 2), xcb_query_tree(c, w)});
        }
        QHash<int, QList<xcb_window_t>> next;
        for (const Probe& p : probes)
            seen.insert(p.window);
        for (const Probe& p : probes) {
            auto state = takeProperty(c, p.state);
            auto subtree = takeReply<xcb_query_tree_reply_t>(c, xcb_query_tree_reply, p.tree);
            Entry& e = entries[p.entry];
            // The first window with WM_STATE wins. The replies for its later siblings have been
            // taken already and are simply dropped.
            if (e.managed)
                continue;
            if (const QList<quint32> values = propertyValues<quint32>(state.get()); !values.isEmpty()) {
                e.managed = true;
                e.client = p.window;
                e.wmState = values.first();
                // Earlier siblings without WM_STATE may have queued their children for the next
                // level. The client is known now, so those are forgotten.
                next.remove(p.entry);
            } else if (subtree) {
                const xcb_window_t* sub = xcb_query_tree_children(subtree.get());
                next[p.entry].append(QList<xcb_window_t>(sub, sub + xcb_query_tree_children_length(subtree.get())));
            }
        }
        for (auto it = next.begin(); it != next.end();) {
            if (entries.at(it.key()).managed)
                it = next.erase(it);
            else
                ++it;
        }
        searchLevel = next;
    }

    // The client's own properties, all requests first, then all replies.
    struct Props {
        xcb_get_property_cookie_t wmClass, netState, desktop, type, pid, motif, extents;
    };
    QList<Props> props;
    props.reserve(entries.size());
    const uint32_t propertyMask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    for (const Entry& e : std::as_const(entries)) {
        const xcb_window_t w = e.client;
        // The last argument counts 32-bit units, so up to 1024 bytes of WM_CLASS are read, but
        // just one value for the desktop or the process id.
        props.append({xcb_get_property(c, 0, w, atoms[WmClass], XCB_ATOM_STRING, 0, 256),
                      xcb_get_property(c, 0, w, atoms[NetWmState], XCB_ATOM_ATOM, 0, 32),
                      xcb_get_property(c, 0, w, atoms[NetWmDesktop], XCB_ATOM_CARDINAL, 0, 1),
                      xcb_get_property(c, 0, w, atoms[NetWmWindowType], XCB_ATOM_ATOM, 0, 16),
                      xcb_get_property(c, 0, w, atoms[NetWmPid], XCB_ATOM_CARDINAL, 0, 1),
                      xcb_get_property(c, 0, w, atoms[MotifWmHints], atoms[MotifWmHints], 0, 5),
                      xcb_get_property(c, 0, w, atoms[GtkFrameExtents], XCB_ATOM_CARDINAL, 0, 4)});
        seen.insert(w);
    }
    // Selected once per window: a state change (minimise, desktop, WM_STATE) marks the picture
    // stale. A change made while this picture was read went unheard, so a window newly
    // listened to makes the next question read the picture again.
    for (quint32 w : std::as_const(seen)) {
        // The rebuild that follows finds these windows in watched already and leaves the picture
        // valid, so a new window costs one extra pass and not an endless series.
        if (!watched.contains(w)) {
            xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, propertyMask);
            valid = false;
        }
    }
    // Replaced, not merged: ids that are gone drop out, so if the server hands one out again, the
    // new window is listened to as well.
    watched = seen;

    bool primaryDockSeen = false;
    for (int i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        const Props& p = props.at(i);
        if (auto reply = takeProperty(c, p.wmClass)) {
            // WM_CLASS holds the instance and the class name, each NUL-terminated.
            const QByteArray raw(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
            // "term\0Terminal\0" splits into "term", "Terminal" and an empty part, and the second
            // one is the class. Without a separator the only part is used.
            const QList<QByteArray> parts = raw.split('\0');
            e.wmClass = QString::fromLocal8Bit(parts.size() > 1 ? parts.at(1) : parts.value(0));
        }
        // The property is a list of atoms in no particular order, so each flag is gathered over
        // the whole list.
        for (quint32 atom : propertyValues<quint32>(takeProperty(c, p.netState).get())) {
            e.hidden = e.hidden || atom == atoms[NetWmStateHidden];
            e.fullscreen = e.fullscreen || atom == atoms[NetWmStateFullscreen];
        }
        if (const QList<quint32> values = propertyValues<quint32>(takeProperty(c, p.desktop).get()); !values.isEmpty())
            e.desktop = values.first();
        for (quint32 atom : propertyValues<quint32>(takeProperty(c, p.type).get())) {
            e.isDesktop = e.isDesktop || atom == atoms[NetWmWindowTypeDesktop];
            e.isDock = e.isDock || atom == atoms[NetWmWindowTypeDock];
        }
        if (const QList<quint32> values = propertyValues<quint32>(takeProperty(c, p.pid).get()); !values.isEmpty())
            e.pid = values.first();
        // Motif hints: flags, functions, decorations, ...; decorations count when flag 2 is set.
        if (const QList<quint32> values = propertyValues<quint32>(takeProperty(c, p.motif).get()); values.size() >= 3 && (values.at(0) & 2u))
            e.motifTitle = (values.at(2) & (1u | 8u)) != 0; // all, or the title
        // The property lists left, right, top, bottom, while QMargins takes left, top, right,
        // bottom. Values 26, 26, 23, 29 become QMargins(26, 23, 26, 29). A list of any other
        // length is ignored.
        if (const QList<quint32> values = propertyValues<quint32>(takeProperty(c, p.extents).get()); values.size() == 4)
            e.clientShadow = QMargins(int(values.at(0)), int(values.at(2)), int(values.at(1)), int(values.at(3)));

        if (e.isDesktop) {
            e.specialClass = QStringLiteral("Progman");
        } else if (e.isDock) {
            // Entries run from the top down, so the topmost dock gets the first name and all
            // further docks share the second. A window that is both desktop and dock counts as
            // desktop.
            e.specialClass = primaryDockSeen ? QStringLiteral("Shell_SecondaryTrayWnd") : QStringLiteral("Shell_TrayWnd");
            primaryDockSeen = true;
        }
        // Both ids lead to the same entry, so callers may pass the frame or the client. For an
        // unmanaged window the second insert just repeats the first.
        byWindow.insert(e.frame, i);
        byWindow.insert(e.client, i);
    }
    xcb_flush(c);
}

// The result points into entries and holds only until the next refresh, so it must not be kept
// after the mutex is released.
const Entry* XcbNativeWindowSystem::Private::entryOf(quint64 window) const
{
    // X ids have 32 bits. Without the range check 0x100000005 would be cut down to 5 and find an
    // unrelated window.
    if (window == 0 || window > 0xFFFFFFFFu)
        return nullptr;
    const auto it = byWindow.constFind(quint32(window));
    return it == byWindow.cend() ? nullptr : &entries.at(it.value());
}

// Asks the server for the rectangle of a window that the picture does not hold. A window that is
// gone, or an empty rectangle, gives no value.
std::optional<QRect> XcbNativeWindowSystem::Private::liveWindowRect(quint32 window)
{
    const auto geometryCookie = xcb_get_geometry(connection, window);
    const auto translateCookie = xcb_translate_coordinates(connection, window, root, 0, 0);
    auto geometry = takeReply<xcb_get_geometry_reply_t>(connection, xcb_get_geometry_reply, geometryCookie);
    auto translated = takeReply<xcb_translate_coordinates_reply_t>(connection, xcb_translate_coordinates_reply, translateCookie);
    if (!geometry || !translated)
        return std::nullopt;
    const int border = geometry->border_width;
    // The translated point is the corner inside the border, so the border is subtracted to reach
    // the outer one. For 102,52 with a border of 2 and a size of 300x200 the result is 304x204 at
    // 100,50.
    const QRect rect(translated->dst_x - border, translated->dst_y - border, geometry->width + 2 * border,
                     geometry->height + 2 * border);
    return rect.isEmpty() ? std::nullopt : std::optional<QRect>(rect);
}

// The climb ends at the first window in byWindow, which may be a client below its frame or the
// given window itself. Each level costs a round trip, and the guard bounds the climb at 64.
quint32 XcbNativeWindowSystem::Private::liveTopLevelAncestor(quint32 window)
{
    // Up the parent chain to the root's child, which the picture knows.
    for (int guard = 0; guard < 64 && window != XCB_NONE && window != root; ++guard) {
        if (byWindow.contains(window))
            return window;
        auto tree = takeReply<xcb_query_tree_reply_t>(connection, xcb_query_tree_reply, xcb_query_tree(connection, window));
        if (!tree)
            return XCB_NONE;
        window = tree->parent;
    }
    return XCB_NONE;
}

XcbNativeWindowSystem::XcbNativeWindowSystem(const QByteArray& displayName) : d(std::make_unique<Private>())
{
    // Filled in by xcb_connect from the display name, and used below to pick that screen's root.
    int screenNumber = 0;
    d->connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // A failed connect still returns a connection object. It is kept here, and the destructor
    // disconnects it.
    if (!d->connection || xcb_connection_has_error(d->connection)) {
        d->reason = QStringLiteral("cannot connect to the X server");
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d->connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        d->reason = QStringLiteral("the X server has no such screen");
        return;
    }
    d->root = it.data->root;

    xcb_intern_atom_cookie_t cookies[AtomCount];
    for (int i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(d->connection, 0, uint16_t(std::strlen(kAtomNames[i])), kAtomNames[i]);
    for (int i = 0; i < AtomCount; ++i) {
        auto reply = takeReply<xcb_intern_atom_reply_t>(d->connection, xcb_intern_atom_reply, cookies[i]);
        d->atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // Stacking, mapping and moving of the root's children, and the root's EWMH properties.
    const uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    // Selected before the first picture is read, so a change to the root's children during that
    // reading is reported and not missed.
    xcb_change_window_attributes(d->connection, d->root, XCB_CW_EVENT_MASK, mask);
    xcb_flush(d->connection);
}

XcbNativeWindowSystem::~XcbNativeWindowSystem()
{
    if (d->connection)
        xcb_disconnect(d->connection);
}

QString XcbNativeWindowSystem::unavailableReason() const
{
    // The lock is needed because a query on another thread may be setting the reason. The server
    // is not asked here, so a lost connection shows up only after some query has noticed it.
    QMutexLocker lock(&d->mutex);
    return d->reason;
}

// The list runs from the topmost window down and includes windows that are not mapped.
QList<quint64> XcbNativeWindowSystem::topLevelWindows() const
{
    QMutexLocker lock(&d->mutex);
    if (!d->fresh())
        return {};
    QList<quint64> ids;
    ids.reserve(d->entries.size());
    for (const Entry& e : std::as_const(d->entries))
        ids.append(e.id());
    return ids;
}

quint64 XcbNativeWindowSystem::windowAtPoint(const QPoint& nativePos) const
{
    QMutexLocker lock(&d->mutex);
    if (!d->fresh())
        return 0;
    // Answers at the granularity of top-level windows: the clients' own sub-windows are
    // rarely native in today's toolkits.
    for (const Entry& e : std::as_const(d->entries)) {
        // The first hit is the uppermost window, thanks to the order of the entries. Only the
        // rectangle counts, so a client-drawn shadow is hit as well.
        if (e.viewable && e.outer.contains(nativePos))
            return e.id();
    }
    return 0;
}

quint64 XcbNativeWindowSystem::rootWindow(quint64 window) const
{
    QMutexLocker lock(&d->mutex);
    if (!d->fresh())
        return 0;
    if (const Entry* e = d->entryOf(window))
        return e->id();
    if (window == 0 || window > 0xFFFFFFFFu || window == d->root)
        return 0;
    // For a window inside a client, the parents are followed up to one the picture knows. If that
    // fails the ancestor is 0, which entryOf() turns into null.
    const Entry* e = d->entryOf(d->liveTopLevelAncestor(quint32(window)));
    return e ? e->id() : 0;
}

quint64 XcbNativeWindowSystem::findWindowByClass(const QString& className) const
{
    QMutexLocker lock(&d->mutex);
    if (!d->fresh())
        return 0;
    // With several windows of the same class the topmost is returned. Entries without a class
    // never match.
    for (const Entry& e : std::as_const(d->entries)) {
        if (e.className() == className)
            return e.id();
    }
    return 0;
}

bool XcbNativeWindowSystem::isVisible(quint64 window) const
{
    QMutexLocker lock(&d->mutex);
    if (!d->fresh())
        return false;
    // A minimised window still counts as visible: with WM_STATE 3 it is reported here and by
    // isMinimized() too, although it may be unmapped. For unmanaged windows there is only the map
    // state to go by.
    if (const Entry* e = d->entryOf(window))
        return e->managed ? (e->wmState == kNormalState || e->wmState == kIconicState) : e->viewable;
    return false;
}

bool XcbNativeWindowSystem::isMinimized(quint64 window) const
{
    QMutexLocker lock(&d->mutex);
    if (!d->fresh())
        return false;
    const Entry* e = d->entryOf(window);
    // Either sign is enough, the ICCCM state or the EWMH hidden flag. Unmanaged windows are never
    // reported as minimised.
    return e && e->managed && (e->wmState == kIconicState || e->hidden);
}

std::optional<bool> XcbNativeWindowSystem::isCloaked(quint64 window) const
{
    QMutexLocker lock(&d->mutex);
    if (!d->fresh())
        return std::nullopt;
    const Entry* e = d->entryOf(window);
    if (!e)
        return std::nullopt;
    if (!e->managed)
        return false; // unmanaged windows show on every desktop
    if (!e->desktop || !d->currentDesktop)
        return std::nullopt;
    // On current desktop 0, a window on desktop 2 is cloaked, while one on desktop 0 or on all
    // desktops is not.
    return *e->desktop != kAllDesktops && *e->desktop != *d->currentDesktop;
}

std::optional<QString> XcbNativeWindowSystem::className(quint64 window) const
{
    QMutexLocker lock(&d->mutex);
    if (!d->fresh())
        return std::nullopt;
    const Entry* e = d->entryOf(window);
    return e ? e->className() : std::nullopt;
}

std::optional<QRect> XcbNativeWindowSystem::windowRect(quint64 window) const
{
    QMutexLocker lock(&d->mutex);
    if (!d->fresh())
        return std::nullopt;
    // Top-level windows are answered from the picture with the frame's rectangle, even for a
    // client id. Only other windows cost a question to the server.
    if (const Entry* e = d->entryOf(window))
        return e->outer.isEmpty() ? std::nullopt : std::optional<QRect>(e->outer);
    if (window == 0 || window > 0xFFFFFFFFu)
        return std::nullopt;
    return d->liveWindowRect(quint32(window));
}

std::optional<QRect> XcbNativeWindowSystem::frameBounds(quint64 window) const
{
    QMutexLocker lock(&d->mutex);
    if (!d->fresh())
        return std::nullopt;
    const Entry* e = d->entryOf(window);
    // There is no live lookup here as in windowRect(): a window inside a client has no frame
    // bounds.
    if (!e || e->outer.isEmpty())
        return std::nullopt;
    // Client-side decorations draw their shadow inside the window; it is not part of what the
    // user sees as the window.
    const QRect visible = e->clientShadow ? e->outer.marginsRemoved(*e->clientShadow) : e->outer;
    // An outer size of 852x652 at 0,0 with the margins 26, 23, 26, 29 leaves 800x600 at 26,23.
    // Margins that use up the whole window give no value.
    return visible.isEmpty() ? std::nullopt : std::optional<QRect>(visible);
}

std::optional<bool> XcbNativeWindowSystem::hasTitleBar(quint64 window) const
{
    QMutexLocker lock(&d->mutex);
    if (!d->fresh())
        return std::nullopt;
    const Entry* e = d->entryOf(window);
    if (!e)
        return std::nullopt;
    if (!e->managed || e->fullscreen)
        return false;
    // Without usable Motif hints a managed window is taken to have a title bar.
    return e->motifTitle.value_or(true);
}

std::optional<qint64> XcbNativeWindowSystem::processId(quint64 window) const
{
    QMutexLocker lock(&d->mutex);
    if (!d->fresh())
        return std::nullopt;
    const Entry* e = d->entryOf(window);
    // The id is what the client wrote into _NET_WM_PID, and there is no value when it wrote none.
    return e ? e->pid : std::nullopt;
}

quint64 XcbNativeWindowSystem::foregroundWindow() const
{
    QMutexLocker lock(&d->mutex);
    if (!d->fresh())
        return 0;
    // The active window goes through the picture, so the answer is an id the other queries know,
    // or 0 when no window is active or the picture lacks it.
    const Entry* e = d->entryOf(d->activeWindow);
    return e ? e->id() : 0;
}
