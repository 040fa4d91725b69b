/*
 * Keeps a private X display with a tray host, starts programs on it, and works and watches them
 * from outside. start() brings up the server, then the test's own xcb connection, then the tray
 * host, as each needs the one before; stop() ends the processes first, then the connection, then
 * the server. Windows and pixels are read over that connection, while input and clipboard go
 * through xdotool and xclip, run in the private display's environment. Programs started through
 * startTracked() are owned by m_processes, so the pointers handed out hold only until stop().
 */
#include "E2eDesktop.h"

#include "support/ChildProcessLifetime.h"
#include "support/X11ScreenGrab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace {

constexpr int kTrayHostReadyMs = 10000;
// How long stop() waits after SIGTERM before it kills a process.
constexpr int kPoliteStopMs = 5000;

QString findTool(const QString& name, QString* error)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty() && error)
        *error = name + QStringLiteral(" is not installed (scripts/setup installs it)");
    return path;
}

} // namespace

// The test's own connection to the private X server, for window queries and grabs.
struct E2eDesktop::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    QHash<QByteArray, xcb_atom_t> atoms;

    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }

    bool open(const QString& display)
    {
        // A failed xcb_connect() still returns an object, in an error state, which has to be
        // disconnected like a good one; the destructor does that.
        c = xcb_connect(display.toLatin1().constData(), nullptr);
        if (!c || xcb_connection_has_error(c))
            return false;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        return true;
    }

    // Each name costs one round trip to the server and is then answered from the cache. The
    // request creates the atom where it does not exist yet, so a name can be asked for before any
    // other program has used it.
    xcb_atom_t atom(const QByteArray& name)
    {
        const auto it = atoms.constFind(name);
        if (it != atoms.cend())
            return it.value();
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        atoms.insert(name, value);
        return value;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        // The length is counted in 32-bit units: at most 4096 bytes of a value are fetched, and a
        // longer one is cut.
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
        QByteArray value;
        // Format 0 means that the window has no such property; the value stays empty, as it does
        // when the window is gone.
        if (reply && reply->format != 0) {
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply) * (reply->format / 8));
        }
        std::free(reply);
        return value;
    }

    // When the window no longer exists the list is empty and `parent` is left untouched, so a
    // caller sets it beforehand to a value it can recognise.
    QList<xcb_window_t> children(xcb_window_t window, xcb_window_t* parent = nullptr)
    {
        QList<xcb_window_t> list;
        xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!reply)
            return list;
        if (parent)
            *parent = reply->parent;
        const xcb_window_t* ids = xcb_query_tree_children(reply);
        for (int i = 0; i < xcb_query_tree_children_length(reply); ++i)
            list.append(ids[i]);
        std::free(reply);
        return list;
    }
};

E2eDesktop::E2eDesktop(const QList<QSize>& screens) : m_screens(screens) {}

E2eDesktop::~E2eDesktop()
{
    stop();
}

QString E2eDesktop::homePath() const
{
    return m_root.filePath(QStringLiteral("home"));
}

QString E2eDesktop::appRootPath() const
{
    return m_root.filePath(QStringLiteral("app"));
}

qint64 E2eDesktop::trayHostPid() const
{
    return m_trayHost ? m_trayHost->processId() : 0;
}

bool E2eDesktop::start()
{
    if (!m_root.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Looked for before anything is started, so a missing tool is named in the error instead of
    // showing up later as a step that times out.
    for (const char* tool : {"xdotool", "xclip", "trayer", "openbox", "Xvfb"}) {
        if (findTool(QString::fromLatin1(tool), &m_error).isEmpty())
            return false;
    }
    QDir(m_root.path()).mkpath(QStringLiteral("app"));
    m_server = std::make_unique<PrivateXDesktop>(m_root.path(), m_screens);
    if (!m_server->start()) {
        m_error = m_server->errorString();
        return false;
    }
    m_environment = m_server->environment();
    // Everything started here gets a copy of m_environment, so what is removed at this point is
    // absent from each program unless its own call puts it back.
    m_environment.remove(QStringLiteral("OPALYN_RECORDER_HEADLESS_CI"));

    m_x = std::make_unique<Connection>();
    if (!m_x->open(m_server->display())) {
        m_error = QStringLiteral("cannot connect to the private X server ") + m_server->display();
        return false;
    }
    return startTrayHost();
}

bool E2eDesktop::startTrayHost()
{
    m_trayHost = startTracked(QStringLiteral("trayer"),
                              {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                               QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                               QStringLiteral("--width"), QStringLiteral("240"), QStringLiteral("--height"),
                               QStringLiteral("32"), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                               QStringLiteral("--transparent"), QStringLiteral("false")},
                              m_environment);
    if (!m_trayHost->waitForStarted(5000)) {
        m_error = QStringLiteral("trayer did not start: ") + m_trayHost->errorString();
        return false;
    }
    // A program asks whether there is a notification area once, when it makes its icon.
    QElapsedTimer timer;
    timer.start();
    // A running process is not enough: a program started before the selection is taken would find
    // no notification area.
    while (!trayHostReady()) {
        if (timer.elapsed() > kTrayHostReadyMs || m_trayHost->state() != QProcess::Running) {
            m_error = QStringLiteral("trayer did not take the notification-area selection: ")
                + QString::fromLocal8Bit(m_trayHost->readAll());
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// By the system tray protocol the host of screen 0 is whoever owns this selection. Any owner
// counts; it is not compared with the trayer process.
bool E2eDesktop::trayHostReady() const
{
    xcb_connection_t* c = m_x->c;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_x->atom("_NET_SYSTEM_TRAY_S0")), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

// Returns without waiting for the start, so callers use waitForStarted(). The process is kept even
// if it fails to start, and the pointer stays good as more are added, since the list holds owning
// pointers and not the objects.
QProcess* E2eDesktop::startTracked(const QString& program, const QStringList& arguments,
                                   const QProcessEnvironment& environment, int descriptorLimit)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    std::function<void()> limitDescriptors;
    if (descriptorLimit > 0) {
        // In the child, between fork and exec: as `ulimit -n` in a shell that starts it.
        limitDescriptors = [descriptorLimit] {
            // Read first so that the hard limit is written back unchanged; only the soft one is
            // lowered.
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = rlim_t(descriptorLimit);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        };
    }
    // Has to come before start(), which is where the child is forked.
    ChildProcessLifetime::endWithTest(*process, std::move(limitDescriptors));
    // Error output joins standard output, so one readAll() in output() gets both.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, arguments);
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

void E2eDesktop::stop()
{
    // Newest first: LMScreen before the tray host before the server.
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
        QProcess* process = it->get();
        if (process->state() == QProcess::NotRunning)
            continue;
        ::kill(pid_t(process->processId()), SIGTERM);
        // A process that ignores SIGTERM costs up to 7 seconds here: 5 for a polite end and 2
        // after the kill.
        if (!process->waitForFinished(kPoliteStopMs)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    // This deletes the QProcess objects. m_output is keyed by their addresses and m_trayHost
    // points at one of them, so both are reset with it; otherwise a later process at a reused
    // address would start with old text.
    m_processes.clear();
    m_output.clear();
    m_trayHost = nullptr;
    // Closed while the server still runs.
    m_x.reset();
    m_server.reset();
}

int E2eDesktop::openDescriptors(qint64 pid)
{
    QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // QDir::System is needed because descriptors of sockets and pipes are links to no real path,
    // which QDir would otherwise leave out. The result is -1 when there is no such process.
    return fds.exists() ? int(fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size()) : -1;
}

// Lowers the soft limit of a running process until just `room` more descriptors can be opened.
// `before` receives the old soft limit, which setDescriptorLimit() can put back afterwards.
bool E2eDesktop::leaveDescriptorRoom(qint64 pid, int room, qint64* before)
{
    rlimit saved{};
    if (::prlimit(pid_t(pid), RLIMIT_NOFILE, nullptr, &saved) != 0)
        return false;
    if (before)
        *before = qint64(saved.rlim_cur);
    QList<long> open;
    for (const QString& name : QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                                   .entryList(QDir::System | QDir::AllEntries | QDir::NoDotAndDotDot))
        open << name.toLong();
    // The limit bounds descriptor numbers, not how many are open, so gaps count as room and
    // descriptors above the limit stay open. With 0, 1, 2, 3 and 7 open and a room of 3, the first
    // limit that fits is 7: four are taken below it, and 4, 5 and 6 are free.
    for (rlim_t limit = 1; limit <= saved.rlim_cur; ++limit) {
        const auto taken = std::count_if(open.cbegin(), open.cend(), [limit](long fd) { return rlim_t(fd) < limit; });
        if (long(limit) - long(taken) < room)
            continue;
        rlimit lower = saved;
        lower.rlim_cur = limit;
        return ::prlimit(pid_t(pid), RLIMIT_NOFILE, &lower, nullptr) == 0;
    }
    // Even the present limit leaves less room than asked for; nothing was changed.
    return false;
}

bool E2eDesktop::setDescriptorLimit(qint64 pid, qint64 soft)
{
    rlimit limit{};
    if (::prlimit(pid_t(pid), RLIMIT_NOFILE, nullptr, &limit) != 0)
        return false;
    // The hard limit goes back as it was read. A soft value above it makes the call fail, and the
    // result is false.
    limit.rlim_cur = rlim_t(soft);
    return ::prlimit(pid_t(pid), RLIMIT_NOFILE, &limit, nullptr) == 0;
}

QProcess* E2eDesktop::startLmScreen(const QString& apiBase, int descriptorLimit)
{
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("OPALYN_CI_TEST_APP_ROOT"), appRootPath());
    // Without an apiBase the address is on the loopback interface, so requests made to it stay on
    // this machine.
    environment.insert(QStringLiteral("OPALYN_API_BASE"),
                       apiBase.isEmpty() ? QStringLiteral("http://127.0.0.1:9/api/v1/front") : apiBase);
    // Our own debug lines, not Qt's.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;default.debug=true"));
    const QString program = qEnvironmentVariable("LM_BUILD_BIN_DIR") + QStringLiteral("/LMScreen");
    QProcess* process = startTracked(program, {}, environment, descriptorLimit);
    // The process is returned even when it did not start, with the reason in m_error; a null check
    // does not tell the caller.
    if (!process->waitForStarted(5000))
        m_error = QStringLiteral("LMScreen did not start: ") + process->errorString();
    return process;
}

QProcess* E2eDesktop::startProgram(const QString& program, const QStringList& arguments,
                                   const QProcessEnvironment& extra)
{
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Added last, so `extra` can override both the platform and the desktop's own variables.
    for (const QString& name : extra.keys())
        environment.insert(name, extra.value(name));
    QProcess* process = startTracked(program, arguments, environment);
    if (!process->waitForStarted(5000))
        m_error = program + QStringLiteral(" did not start: ") + process->errorString();
    return process;
}

qint64 E2eDesktop::processId(const QProcess* process)
{
    return process ? process->processId() : 0;
}

// readAll() empties the process's buffer, so what was read is gathered here and each call returns
// everything since the start. Reading the process directly elsewhere would take text away from
// later calls.
QByteArray E2eDesktop::output(QProcess* process)
{
    QByteArray& seen = m_output[process];
    seen += process->readAll();
    return seen;
}

bool E2eDesktop::waitForOutput(QProcess* process, const QByteArray& text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The search covers all output so far, so text printed before this call counts as well.
    while (!output(process).contains(text)) {
        if (timer.elapsed() > timeoutMs || process->state() == QProcess::NotRunning) {
            // The process may have written its last lines just before it ended or time ran out, so
            // the buffer is read again before the answer is given.
            output(process);
            return output(process).contains(text);
        }
        process->waitForReadyRead(100);
    }
    return true;
}

// True when the process had already ended or ended on SIGTERM within the time; false when it had
// to be killed.
bool E2eDesktop::terminate(QProcess* process, int timeoutMs)
{
    if (process->state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(process->processId()), SIGTERM);
    if (process->waitForFinished(timeoutMs)) {
        output(process);
        return true;
    }
    process->kill();
    process->waitForFinished(2000);
    return false;
}

QByteArray E2eDesktop::xdotool(const QStringList& arguments, int timeoutMs, int* exitCode)
{
    QProcess tool;
    tool.setProcessEnvironment(m_environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    // This also fails when xdotool could not be started; both cases give an exit code of -1 and no
    // output.
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(1000);
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    if (exitCode)
        *exitCode = tool.exitCode();
    return tool.readAllStandardOutput();
}

// Walks the whole window tree from the root, level by level, so a parent comes before its
// children. Top-level windows alone would not do: a window manager puts program windows inside its
// frames, and docked tray icons sit inside the host. A window that vanishes during the walk stays
// in the list, not viewable and with an empty geometry.
QList<E2eDesktop::Window> E2eDesktop::windows() const
{
    QList<Window> result;
    if (!m_x)
        return result;
    xcb_connection_t* c = m_x->c;
    const xcb_atom_t roleAtom = m_x->atom("WM_WINDOW_ROLE");
    const xcb_atom_t pidAtom = m_x->atom("_NET_WM_PID");
    const xcb_atom_t utf8NameAtom = m_x->atom("_NET_WM_NAME");
    QList<xcb_window_t> pending = m_x->children(m_x->root);
    while (!pending.isEmpty()) {
        const xcb_window_t id = pending.takeFirst();
        Window window;
        window.id = id;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
        // Viewable means that the window and all its ancestors are mapped, so one inside a hidden
        // parent does not count.
        window.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
        if (geometry) {
            // The geometry reply gives a position relative to the parent, so the window's own (0,
            // 0) is translated into root coordinates. A window at (4, 20) in a borderless frame at
            // (100, 100) comes out at (104, 120).
            xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, id, m_x->root, 0, 0), nullptr);
            if (origin)
                window.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
            std::free(origin);
        }
        std::free(geometry);
        window.role = m_x->property(id, roleAtom, XCB_ATOM_STRING);
        // WM_NAME holds a title beyond Latin-1 in another encoding; _NET_WM_NAME is UTF-8.
        window.name = m_x->property(id, utf8NameAtom, XCB_ATOM_ANY);
        if (window.name.isEmpty())
            window.name = m_x->property(id, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
        const QByteArray pid = m_x->property(id, pidAtom, XCB_ATOM_CARDINAL);
        if (pid.size() >= 4)
            window.pid = *reinterpret_cast<const quint32*>(pid.constData());
        result.append(window);
        pending.append(m_x->children(id));
    }
    return result;
}

// Goes by the _NET_WM_PID that the windows carry; one without it is not found under its process.
QList<E2eDesktop::Window> E2eDesktop::windowsOfProcess(qint64 pid) const
{
    QList<Window> result;
    const QList<Window> all = windows();
    for (const Window& window : all) {
        if (window.pid == pid)
            result.append(window);
    }
    return result;
}

// Nearest parent first, with the root left out. The depth limit ends the walk even if windows are
// moved about while it runs.
QList<quint32> E2eDesktop::ancestors(quint32 window) const
{
    QList<quint32> chain;
    if (!m_x)
        return chain;
    xcb_window_t current = window;
    for (int depth = 0; depth < 64; ++depth) {
        xcb_window_t parent = XCB_NONE;
        // After a failed query the parent is still XCB_NONE, which ends the chain.
        m_x->children(current, &parent);
        if (parent == XCB_NONE || parent == m_x->root)
            break;
        chain.append(parent);
        current = parent;
    }
    return chain;
}

quint32 E2eDesktop::waitForVisibleWindow(qint64 pid, const std::function<bool(const Window&)>& test,
                                         int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    // The windows are looked at once before the time is checked, so even a timeout of 0 gets one
    // try. `test` is asked only about viewable windows.
    do {
        const QList<Window> candidates = windowsOfProcess(pid);
        for (const Window& window : candidates) {
            if (window.viewable && test(window))
                return window.id;
        }
        QThread::msleep(50);
    } while (timer.elapsed() < timeoutMs);
    return 0;
}

QByteArray E2eDesktop::clipboard(const QString& type, int timeoutMs)
{
    QProcess tool;
    tool.setProcessEnvironment(m_environment);
    tool.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                          type, QStringLiteral("-o")});
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(1000);
        return {};
    }
    // xclip exits with an error when the clipboard does not offer this type, so that reads as
    // empty, as a timeout does.
    return tool.exitCode() == 0 ? tool.readAllStandardOutput() : QByteArray();
}

QByteArray E2eDesktop::clipboardPng(int timeoutMs)
{
    return clipboard(QStringLiteral("image/png"), timeoutMs);
}

QString E2eDesktop::clipboardText(int timeoutMs)
{
    return QString::fromUtf8(clipboard(QStringLiteral("UTF8_STRING"), timeoutMs));
}

QImage E2eDesktop::clipboardImage(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The picture may reach the clipboard later than the action that copies it, so missing or
    // undecodable data is tried again. Time is checked only between tries, and each try can wait
    // for xclip as well.
    do {
        const QImage image = QImage::fromData(clipboardPng(), "PNG");
        if (!image.isNull())
            return image;
        QThread::msleep(50);
    } while (timer.elapsed() < timeoutMs);
    return {};
}

QSize E2eDesktop::desktopSize() const
{
    return m_x ? X11ScreenGrab::screenSize(m_x->c) : QSize();
}

// Grabs every 150 ms until two pictures in a row are equal. A screen that keeps changing is given
// up on after 20 grabs, about 3 seconds of pauses, and the latest picture is returned.
QImage E2eDesktop::grabStillScreen() const
{
    QImage last;
    for (int i = 0; i < 20; ++i) {
        QThread::msleep(150);
        const QImage now = grabScreen();
        if (now == last)
            break;
        last = now;
    }
    return last;
}

QImage E2eDesktop::grabScreen(const QRect& rect) const
{
    return m_x ? X11ScreenGrab::grab(m_x->c, rect) : QImage();
}

bool E2eDesktop::sameRgb(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    // The mask drops the alpha byte, so 0xff102030 and 0x00102030 count as the same colour.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff))
                return false;
    return true;
}

// A docked icon is still the program's window but lies inside one of the tray host's, so the
// search is for a window of the program with an ancestor that belongs to the host. The result is 0
// while no icon is docked.
quint32 E2eDesktop::embeddedTrayIcon(qint64 programPid) const
{
    QList<quint32> hostWindows;
    for (const Window& window : windowsOfProcess(trayHostPid()))
        hostWindows << window.id;
    for (const Window& window : windowsOfProcess(programPid)) {
        for (quint32 ancestor : ancestors(window.id)) {
            if (hostWindows.contains(ancestor))
                return window.id;
        }
    }
    return 0;
}

QRect E2eDesktop::geometryOf(quint32 window) const
{
    // Reads the whole tree again on each call, so the answer is current; it is empty once the
    // window is gone.
    for (const Window& w : windows()) {
        if (w.id == window)
            return w.geometry;
    }
    return {};
}

quint32 E2eDesktop::openSettingsFromTray(qint64 programPid)
{
    quint32 icon = 0;
    // Docking follows the program's start with some delay; 200 tries with 50 ms between them give
    // it at least 10 seconds.
    for (int attempt = 0; attempt < 200 && !icon; ++attempt) {
        if (!(icon = embeddedTrayIcon(programPid)))
            QThread::msleep(50);
    }
    if (!icon)
        return 0;
    QList<quint32> before;
    QRect iconGeometry;
    for (const Window& window : windows()) {
        if (window.id == icon)
            iconGeometry = window.geometry;
    }
    // Remembered so that the menu can be told from windows that were already showing.
    for (const Window& window : windowsOfProcess(programPid))
        if (window.viewable)
            before << window.id;
    const QPoint centre = iconGeometry.center();
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3"});
    // The keys below must not be sent before the menu is up. The height keeps a small new window,
    // such as a tooltip over the icon, from being taken for it.
    if (!waitForVisibleWindow(programPid, [&](const Window& w) { return !before.contains(w.id) && w.geometry.height() > 100; }))
        return 0;
    // The entry is reached by its place in the menu, so a change in the order of the tray menu's
    // entries has to be followed here.
    xdotool({"key", "Down", "Down", "Down", "Return"});
    // The settings window is known by its exact size, 768x800; if that size changes, this wait
    // ends with 0.
    return waitForVisibleWindow(programPid, [](const Window& w) { return w.geometry.size() == QSize(768, 800); });
}
