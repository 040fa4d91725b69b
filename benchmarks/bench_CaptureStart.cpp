// The program as a user meets it, under Xvfb (1920x1080) with openbox and trayer: time from the
// start to the tray icon, idle memory (RSS and PSS) after 0, 5 and 20 captures, and time from
// the capture hotkey to the overlay painted over the frozen desktop (median of 20).
// "--before PATH" runs another build's LMScreen too, in the same session, one after the other
// ("--runs N" rounds, alternating), so that both are measured side by side. Prints; asserts
// nothing.

#include "BenchmarkRun.h"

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
#include <map>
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

// Resident and proportional set of a process in MB: PSS shares the pages it maps with other
// processes (the X server's shared-memory images, libraries) among them.
struct Memory {
    double rssMb = 0;
    double pssMb = 0;
};

Memory memoryOf(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    Memory memory;
    if (!rollup.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "Rss:")
            memory.rssMb = fields[1].toDouble() / 1024;
        else if (fields[0] == "Pss:")
            memory.pssMb = fields[1].toDouble() / 1024;
    }
    return memory;
}

struct Figures {
    double toTrayMs = 0;
    std::map<int, Memory> idleAfter; // by the number of captures taken
    std::vector<double> hotkeyMs;
};

constexpr int kCaptures = 20;
constexpr int kMeasuredAfter[] = {0, 5, 20};
// Long enough for the next overlay to be prepared (a second after start, at once after a capture).
constexpr int kSettleMs = 3000;

} // namespace

int main(int argc, char** argv)
{
    BenchmarkRun run(argc, argv);
    QCoreApplication app(argc, argv);
    std::vector<std::pair<QString, QString>> programs;
    const QString before = run.value(QStringLiteral("--before"));
    if (!before.isEmpty())
        programs.emplace_back(QStringLiteral("before"), before);
    programs.emplace_back(before.isEmpty() ? QStringLiteral("this build") : QStringLiteral("after"),
                          QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/LMScreen"));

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

    const auto measure = [&](const QString& binary, Figures& figures) {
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
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);

        // The icon is reparented into trayer's panel (not into the selection owner's window); the
        // program maps nothing else at start, so a new window below the top level is the icon.
        const auto nested = [&] { return childCount(c, root) - directChildCount(c, root); };
        const int iconsBefore = nested();
        QElapsedTimer start;
        start.start();
        program.start(binary, {});
        while (nested() <= iconsBefore && start.elapsed() < 15000)
            QThread::msleep(2);
        figures.toTrayMs = start.elapsed();
        if (nested() <= iconsBefore) {
            std::fprintf(stderr, "%s: no tray icon appeared\n", qPrintable(binary));
            return false;
        }
        QThread::msleep(kSettleMs);
        figures.idleAfter[0] = memoryOf(program.processId());

        for (int i = 1; i <= kCaptures; ++i) {
            QElapsedTimer t;
            t.start();
            key(c, alt, true);
            key(c, q, true);
            key(c, q, false);
            key(c, alt, false);
            while (pixelAt(c, root, px, py) == white && t.elapsed() < 5000)
                QThread::usleep(500);
            figures.hotkeyMs.push_back(t.nsecsElapsed() / 1e6);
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
            if (std::find(std::begin(kMeasuredAfter), std::end(kMeasuredAfter), i) != std::end(kMeasuredAfter)) {
                QThread::msleep(kSettleMs);
                figures.idleAfter[i] = memoryOf(program.processId());
            }
        }
        program.terminate();
        program.waitForFinished(5000);
        return true;
    };

    std::printf("LMScreen under Xvfb 1920x1080, openbox, trayer; %d cores\n", BenchmarkRun::cores());
    std::printf("%-11s %8s | %-17s %-17s %-17s | %s\n", "build", "to tray", "idle, 0 captures", "after 5",
                "after 20", "hotkey to overlay, median of 20 (min, max)");
    std::printf("%-11s %8s | %-17s %-17s %-17s |\n", "", "ms", "RSS / PSS MB", "RSS / PSS MB", "RSS / PSS MB");
    for (int round = 0; round < run.runs(1); ++round) {
        for (const auto& [label, binary] : programs) {
            Figures figures;
            if (!measure(binary, figures))
                return 1;
            const BenchmarkRun::Spread hotkey(figures.hotkeyMs);
            QString memory;
            for (const int after : kMeasuredAfter)
                memory += QStringLiteral("%1 / %2").arg(figures.idleAfter[after].rssMb, 6, 'f', 1)
                              .arg(figures.idleAfter[after].pssMb, 6, 'f', 1).leftJustified(18);
            std::printf("%-11s %8.0f | %s| %.1f ms (%.1f, %.1f)\n", qPrintable(label), figures.toTrayMs,
                        qPrintable(memory), hotkey.median(), hotkey.min(), hotkey.max());
            std::fflush(stdout);
        }
    }
    xcb_key_symbols_free(symbols);
    trayer.terminate();
    trayer.waitForFinished(3000);
    xcb_disconnect(c);
    return 0;
}
