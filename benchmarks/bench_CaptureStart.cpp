// The program as a user meets it, under Xvfb (1920x1080) with openbox and trayer: time from the
// start to the tray icon, idle memory with tray and hotkeys, and time from the capture hotkey
// to the overlay painted over the frozen desktop (median of 20). Prints; asserts nothing.

#include <support/XvfbSession.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

xcb_window_t trayOwner(xcb_connection_t* c)
{
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return 0;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    free(atom);
    const xcb_window_t w = owner ? owner->owner : 0;
    free(owner);
    return w;
}

int directChildCount(xcb_connection_t* c, xcb_window_t w)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    const int n = tree ? xcb_query_tree_children_length(tree) : 0;
    free(tree);
    return n;
}

int childCount(xcb_connection_t* c, xcb_window_t w)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!tree)
        return 0;
    int n = xcb_query_tree_children_length(tree);
    xcb_window_t* kids = xcb_query_tree_children(tree);
    int total = n;
    for (int i = 0; i < n; ++i)
        total += childCount(c, kids[i]);
    free(tree);
    return total;
}

quint32 pixelAt(xcb_connection_t* c, xcb_window_t root, int x, int y)
{
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, 1, 1, ~0u), nullptr);
    if (!image)
        return 0;
    quint32 value = 0;
    memcpy(&value, xcb_get_image_data(image), std::min<int>(4, xcb_get_image_data_length(image)));
    free(image);
    return value & 0xffffff;
}

void key(xcb_connection_t* c, xcb_keycode_t code, bool down)
{
    xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    XvfbSession x(1920, 1080);
    if (!x.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(x.errorString()));
        return 1;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;

    QProcess trayer;
    trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                            QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                            QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                                            QStringLiteral("24")});
    QElapsedTimer wait;
    wait.start();
    while (trayOwner(c) == 0 && wait.elapsed() < 10000)
        QThread::msleep(10);
    const xcb_window_t tray = trayOwner(c);
    if (!tray) {
        std::fprintf(stderr, "trayer did not start\n");
        return 1;
    }

    // A white desktop: the overlay's shade over it is what "painted" means below. (An
    // override-redirect backdrop would stay above the overlay, which the window manager stacks.)
    const quint32 whiteBackground[] = {screen->white_pixel};
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, whiteBackground);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, 10, 300, 0);
    xcb_flush(c);
    QThread::msleep(200);

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(var);
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QString::fromLatin1(var), dir);
    }
    env.insert(QStringLiteral("OPALYN_API_BASE"), QStringLiteral("http://127.0.0.1:9/api/v1/front"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("OPALYN_RECORDER_HEADLESS_CI"));
    // No session bus: the icon takes the XEmbed road into trayer, as on the test desktops.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/LMScreen");

    // The icon is reparented into trayer's panel (not into the selection owner's window); the
    // program maps nothing else at start, so a new window below the top level is the icon.
    const auto nested = [&] { return childCount(c, root) - directChildCount(c, root); };
    const int before = nested();
    QElapsedTimer start;
    start.start();
    program.start(binary, {});
    while (nested() <= before && start.elapsed() < 15000)
        QThread::msleep(2);
    const double toTray = start.elapsed();
    if (nested() <= before) {
        std::fprintf(stderr, "no tray icon appeared\n");
        return 1;
    }
    QThread::msleep(2000);
    const auto residentSet = [&program] {
        QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
        QByteArray rss;
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS:"))
                    rss = line.mid(6).trimmed();
        return rss;
    };
    const QByteArray rss = residentSet();

    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    const auto code = [&](xcb_keysym_t sym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym);
        const xcb_keycode_t k = codes ? codes[0] : 0;
        free(codes);
        return k;
    };
    const xcb_keycode_t alt = code(XK_Alt_L), q = code(XK_q), escape = code(XK_Escape);
    const int px = 1500, py = 900;
    const quint32 white = pixelAt(c, root, px, py);
    std::vector<double> hotkeyMs;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        key(c, alt, true);
        key(c, q, true);
        key(c, q, false);
        key(c, alt, false);
        while (pixelAt(c, root, px, py) == white && t.elapsed() < 5000)
            QThread::usleep(500);
        hotkeyMs.push_back(t.nsecsElapsed() / 1e6);
        // The window manager gives the overlay the keyboard as it maps it, which may come just
        // after the first paint: an Escape sent at once could go to the desktop, and the next
        // round would then time an overlay that never went away.
        QThread::msleep(100);
        key(c, escape, true);
        key(c, escape, false);
        QElapsedTimer gone;
        gone.start();
        while (pixelAt(c, root, px, py) != white && gone.elapsed() < 5000)
            QThread::usleep(500);
        QThread::msleep(150);
    }
    std::printf("LMScreen under Xvfb 1920x1080, openbox, trayer; %d cores\n", QThread::idealThreadCount());
    std::printf("start to tray icon: %.0f ms\n", toTray);
    std::printf("idle RSS with tray and hotkeys: %s\n", rss.constData());
    QThread::msleep(2000);
    std::printf("idle RSS after the captures: %s\n", residentSet().constData());
    std::printf("capture hotkey to painted overlay, median of 20: %.1f ms (min %.1f, max %.1f)\n", median(hotkeyMs),
                *std::min_element(hotkeyMs.begin(), hotkeyMs.end()), *std::max_element(hotkeyMs.begin(), hotkeyMs.end()));
    xcb_key_symbols_free(symbols);
    program.terminate();
    program.waitForFinished(5000);
    trayer.terminate();
    trayer.waitForFinished(3000);
    xcb_disconnect(c);
    return 0;
}
