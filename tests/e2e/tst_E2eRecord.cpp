#include "E2eDesktop.h"
#include "RecordedFile.h"

#include <support/PulseNullSinkServer.h>
#include <support/TinyFileSystem.h>

#include <RecorderFfmpegRuntime.h>

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>

#include <sys/stat.h>

namespace {

// A plain coloured window, so the recording shows something brighter than the black root.
class ColourWindow
{
public:
    ColourWindow(const QString& display, const QRect& geometry, quint32 rgb)
    {
        c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        const uint32_t values[] = {rgb};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(geometry.x()), int16_t(geometry.y()),
                          uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        uint32_t hints[18] = {1 | 2 | 4 | 8, uint32_t(geometry.x()), uint32_t(geometry.y()), uint32_t(geometry.width()),
                              uint32_t(geometry.height())};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        xcb_map_window(c, window);
        xcb_flush(c);
    }
    ~ColourWindow()
    {
        if (c)
            xcb_disconnect(c);
    }
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
};

// Alt+Q, a drag over the selection, the capture tool bar's record button: the recorder's tool
// bar then waits for the start click. Returns that tool bar's window, or 0.
quint32 tryOpenRecorder(E2eDesktop& desktop, QProcess* lm, const QRect& selection)
{
    desktop.xdotool({"mousemove", "5", "700"});
    desktop.xdotool({"key", "alt+q"});
    const QSize size = desktop.desktopSize();
    if (!desktop.waitForVisibleWindow(E2eDesktop::processId(lm), [size](const E2eDesktop::Window& w) {
            return w.geometry == QRect(QPoint(0, 0), size);
        }))
        return 0;
    desktop.xdotool({"mousemove", QString::number(selection.left()), QString::number(selection.top()), "mousedown", "1"});
    desktop.xdotool({"mousemove", QString::number(selection.center().x()), QString::number(selection.center().y())});
    desktop.xdotool({"mousemove", QString::number(selection.left() + selection.width()),
                     QString::number(selection.top() + selection.height()), "mouseup", "1"});
    QTest::qWait(300);
    // The capture tool bar (568 pixels wide) hangs under the selection with its right edge on
    // the selection's, or from the selection's left edge when that would leave the screen. Its
    // record button is the seventeenth of twenty.
    const int captureBarWidth = 568;
    const int selectionEnd = selection.left() + selection.width();
    const int captureBarLeft = selectionEnd - captureBarWidth >= 0 ? selectionEnd - captureBarWidth : selection.left();
    const QPoint captureRecord(captureBarLeft + 6 + 16 * 28 + 12, selection.top() + selection.height() + 5 + 16);
    desktop.xdotool({"mousemove", QString::number(captureRecord.x()), QString::number(captureRecord.y())});
    QTest::qWait(150);
    desktop.xdotool({"click", "1"});
    return desktop.waitForVisibleWindow(E2eDesktop::processId(lm), [](const E2eDesktop::Window& w) {
        return w.name == "LMScreen recorder tool bar";
    });
}

// The capture, its selection and the recorder's tool bar, as a user opens them. Over a screen
// that changes without pause a loaded machine may take the drag for a click on the window under
// it, and the record button is then elsewhere: the capture is left with Esc and opened again.
quint32 openRecorder(E2eDesktop& desktop, QProcess* lm, const QRect& selection)
{
    const QSize size = desktop.desktopSize();
    const auto overlayShown = [&] {
        for (const E2eDesktop::Window& w : desktop.windowsOfProcess(E2eDesktop::processId(lm)))
            if (w.viewable && w.geometry == QRect(QPoint(0, 0), size))
                return true;
        return false;
    };
    for (int attempt = 1;; ++attempt) {
        if (const quint32 toolBar = tryOpenRecorder(desktop, lm, selection))
            return toolBar;
        if (attempt == 3)
            return 0;
        qWarning() << "the recorder's tool bar did not open; attempt" << attempt + 1;
        for (int i = 0; i < 3 && overlayShown(); ++i) {
            desktop.xdotool({"key", "Escape"});
            QTest::qWait(400);
        }
    }
}

QRect geometryOf(E2eDesktop& desktop, quint32 window)
{
    for (const E2eDesktop::Window& w : desktop.windows())
        if (w.id == window)
            return w.geometry;
    return QRect();
}

// The record / stop button: third from the right, after pause and close (24 pixels each, 4
// apart, 6 from the bar's end).
QPoint recordButtonOf(const QRect& bar)
{
    return QPoint(bar.left() + bar.width() - 6 - 3 * 24 - 2 * 4 + 12, bar.center().y());
}

// The selection dragged out to the whole screen by its handles: the top-left one to the screen's
// corner, the bottom-right one past the other corner. The tool bar then sits inside the
// selection, 5 pixels above the screen's bottom; its place, once it is there.
QRect stretchToWholeScreen(E2eDesktop& desktop, quint32 toolBar, const QRect& selection)
{
    const QSize size = desktop.desktopSize();
    desktop.xdotool({"mousemove", QString::number(selection.left()), QString::number(selection.top()), "mousedown", "1"});
    desktop.xdotool({"mousemove", "100", "80"});
    desktop.xdotool({"mousemove", "0", "0", "mouseup", "1"});
    QTest::qWait(200);
    const QPoint corner = QRect(QPoint(0, 0), selection.bottomRight()).bottomRight();
    desktop.xdotool({"mousemove", QString::number(corner.x()), QString::number(corner.y()), "mousedown", "1"});
    desktop.xdotool({"mousemove", QString::number(size.width() - 100), QString::number(size.height() - 100)});
    desktop.xdotool({"mousemove", QString::number(size.width() + 50), QString::number(size.height() + 50),
                     "mouseup", "1"});
    QRect bar;
    QTest::qWaitFor([&] {
        bar = geometryOf(desktop, toolBar);
        return bar.bottom() == size.height() - 1 - 5 - 1 || bar.bottom() == size.height() - 1 - 5;
    }, 5000);
    return bar;
}

void clickAt(E2eDesktop& desktop, const QPoint& at)
{
    desktop.xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(150);
    desktop.xdotool({"click", "1"});
}

// The program, with the recorder set to WebM without sound, once both modules have started;
// null when they did not.
QProcess* startSilentWebmRecorder(E2eDesktop& desktop)
{
    {
        QSettings preferences(desktop.environmentValue("XDG_CONFIG_HOME") + "/Opalyn/ScreenRecorder.ini",
                              QSettings::IniFormat);
        preferences.setValue("capture/videoFileFormat", 6);
        preferences.setValue("audio/captureMicrophone", false);
        preferences.setValue("audio/captureSystemAudio", false);
    }
    QProcess* lm = desktop.startLmScreen();
    if (!desktop.waitForOutput(lm, "[Screenshot] module started")
        || !desktop.waitForOutput(lm, "[ScreenRecorder] module started")) {
        qInfo().noquote() << desktop.output(lm);
        return nullptr;
    }
    return lm;
}

// The WebM files under the test's home, where the recorder saves.
QStringList recordingsUnder(const QString& home)
{
    QStringList paths;
    QDirIterator files(home, {"*.webm"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        paths << files.next();
    return paths;
}

// The newest of them, read back; not opened when there is none.
RecordedFile newestRecordingUnder(const QString& home)
{
    const QStringList recordings = recordingsUnder(home);
    const QString path = recordings.value(recordings.size() - 1);
    if (!QFileInfo::exists(path) || !RecorderFfmpegRuntime::ensureBundleLoaded())
        return RecordedFile();
    return RecordedFile::read(path);
}

// What the private scratch folder holds of kept recordings: their notes, and the frames of every
// frames folder (a later start takes a kept folder over under a new name).
struct KeptOnDisk {
    int notes = 0;
    int frames = 0;
};

KeptOnDisk keptOnDisk(const E2eDesktop& desktop)
{
    KeptOnDisk kept;
    QDirIterator entries(desktop.environmentValue("XDG_CACHE_HOME"), QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (entry.fileName().startsWith("lmscreen-kept-") && entry.suffix() == "note")
            ++kept.notes;
        else if (entry.dir().dirName().startsWith("lmscreen-anim-frames-") && entry.size() > 0)
            ++kept.frames;
    }
    return kept;
}

// The program's tray menu, opened by a right click on its icon; false when it did not open.
bool openTrayMenu(E2eDesktop& desktop, qint64 pid)
{
    quint32 icon = 0;
    if (!QTest::qWaitFor([&] { return (icon = desktop.embeddedTrayIcon(pid)) != 0; }, 10000))
        return false;
    QList<quint32> shown;
    for (const E2eDesktop::Window& window : desktop.windowsOfProcess(pid))
        if (window.viewable)
            shown << window.id;
    const QPoint centre = desktop.geometryOf(icon).center();
    desktop.xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3"});
    return desktop.waitForVisibleWindow(pid, [&](const E2eDesktop::Window& window) {
        return !shown.contains(window.id) && window.geometry.height() > 100;
    }) != 0;
}


// The program's private scratch folder under the desktop's cache, made as the program makes it.
QString scratchFolderOf(const E2eDesktop& desktop)
{
    const QString cache = desktop.environmentValue("XDG_CACHE_HOME");
    const QString scratch = cache + "/LMScreen/scratch";
    QDir().mkpath(scratch);
    for (const QString& folder : QStringList{cache + "/LMScreen", scratch})
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return scratch;
}

// A note as an earlier run leaves it for a video it kept: "pending" when the run was killed while
// it recorded (the file has no length yet).
bool plantVideoNote(const E2eDesktop& desktop, const QString& video, bool pending)
{
    QString identity = "1:1";
    struct stat info;
    if (::lstat(QFile::encodeName(video).constData(), &info) == 0)
        identity = QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
    QSettings note(QDir(scratchFolderOf(desktop)).filePath("lmscreen-kept-earlier.note"), QSettings::IniFormat);
    note.setValue("captureMode", 0);
    note.setValue("frameRate", 30);
    note.setValue("videoFileFormat", video.endsWith(".mkv") ? 2 : 6);
    note.setValue("keptPath", video);
    note.setValue("framesFolder", QString());
    note.setValue("file", video);
    note.setValue("fileId", identity);
    note.setValue("pending", pending);
    note.setValue("pid", 2147480011);
    note.sync();
    return note.status() == QSettings::NoError;
}

// An MKV as a recording killed after a long while leaves it: no length, no index, its clusters
// one after another. A short clip made by the ffmpeg tool gives the picture; its blocks are
// repeated `repeats` times at later times, so that finishing it copies many packets.
bool writeLongUnfinishedMkv(const QString& path, int repeats)
{
    QTemporaryDir work;
    const QString clip = work.filePath("clip.mkv");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x32:rate=30", "-t", "10",
                            "-c:v", "libvpx", "-b:v", "2k", "-g", "10000", clip});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return false;
    QFile in(clip);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    // EBML: an id keeps its length marker, a size drops it; all ones is "unknown".
    const auto readVint = [&data](qsizetype at, bool keepMarker, int* length) {
        const quint8 first = quint8(data.at(at));
        int n = 1;
        quint8 mask = 0x80;
        while (n < 8 && !(first & mask)) {
            mask >>= 1;
            ++n;
        }
        quint64 value = keepMarker ? first : (first & (mask - 1));
        for (int k = 1; k < n; ++k)
            value = (value << 8) | quint8(data.at(at + k));
        *length = n;
        return value;
    };
    struct Element { quint64 id; qsizetype start; qsizetype body; qsizetype end; };
    const auto children = [&](qsizetype from, qsizetype to) {
        QList<Element> found;
        for (qsizetype at = from; at < to;) {
            int idLength = 0, sizeLength = 0;
            const quint64 id = readVint(at, true, &idLength);
            const quint64 size = readVint(at + idLength, false, &sizeLength);
            const qsizetype body = at + idLength + sizeLength;
            const bool unknown = size == (quint64(1) << (7 * sizeLength)) - 1;
            const qsizetype end = unknown ? to : qMin<qsizetype>(to, body + qsizetype(size));
            found.append({id, at, body, end});
            at = end;
        }
        return found;
    };
    const QList<Element> top = children(0, data.size());
    if (top.size() < 2)
        return false;
    QByteArray out = data.mid(top[0].start, top[0].end - top[0].start);
    out += QByteArray::fromHex("1853806701ffffffffffffff"); // the segment, of unknown size
    // Each cluster of the clip: its time and its blocks (timed from it).
    QList<QPair<quint64, QByteArray>> clipClusters;
    for (const Element& e : children(top[1].body, top[1].end)) {
        if (e.id == 0x1549A966 || e.id == 0x1654AE6B) // segment info, tracks
            out += data.mid(e.start, e.end - e.start);
        if (e.id != 0x1F43B675)
            continue;
        QPair<quint64, QByteArray> cluster;
        for (const Element& c : children(e.body, e.end)) {
            if (c.id == 0xE7)
                for (qsizetype at = c.body; at < c.end; ++at)
                    cluster.first = (cluster.first << 8) | quint8(data.at(at));
            if (c.id == 0xA3 || c.id == 0xA0)
                cluster.second += data.mid(c.start, c.end - c.start);
        }
        clipClusters << cluster;
    }
    if (clipClusters.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
        return false;
    // The clip again and again, each time 10 s after the one before.
    for (int k = 0; k < repeats; ++k) {
        for (const auto& [time, blocks] : std::as_const(clipClusters)) {
            QByteArray cluster = QByteArray::fromHex("e788");
            const quint64 ms = quint64(k) * 10000 + time;
            for (int shift = 56; shift >= 0; shift -= 8)
                cluster += char((ms >> shift) & 0xff);
            cluster += blocks;
            QByteArray head = QByteArray::fromHex("1f43b67501");
            for (int shift = 48; shift >= 0; shift -= 8)
                head += char((quint64(cluster.size()) >> shift) & 0xff);
            if (file.write(head + cluster) != head.size() + cluster.size())
                return false;
        }
    }
    return file.flush();
}
} // namespace

// A region recording as a user makes it: capture, select, hand the selection to the recorder,
// widen it with a handle, start from the recorder's tool bar, record about three seconds, stop
// from the tool bar; the WebM lands in the recording folder with the region's size and the
// ready toast appears.
class tst_E2eRecord : public QObject
{
    Q_OBJECT

private slots:
    void recordARegionFromTheCaptureOverlay()
    {
        PulseNullSinkServer sound;
        const QString soundError = sound.start(QStringLiteral("e2e"));
        QVERIFY2(soundError.isEmpty(), qPrintable(soundError));

        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        desktop.setEnvironmentValue("PULSE_SERVER", sound.address());
        // A user who chose WebM last time (the recorder starts with MKV otherwise).
        {
            QSettings preferences(desktop.environmentValue("XDG_CONFIG_HOME") + "/Opalyn/ScreenRecorder.ini",
                                  QSettings::IniFormat);
            preferences.setValue("capture/videoFileFormat", 6);
        }
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] module started"), desktop.output(lm).constData());

        ColourWindow colour(desktop.display(), QRect(150, 100, 500, 400), 0x3a7bd5);
        QVERIFY(colour.window);
        QTest::qWait(500);
        desktop.xdotool({"mousemove", "5", "700"});

        const QRect selection(200, 150, 320, 240);
        const quint32 toolBar = openRecorder(desktop, lm, selection);
        QVERIFY2(toolBar, desktop.output(lm).constData());
        // While it waits, the user drags the bottom-right handle 80 x 60 pixels further out.
        const QPoint corner = selection.bottomRight();
        desktop.xdotool({"mousemove", QString::number(corner.x()), QString::number(corner.y()), "mousedown", "1"});
        desktop.xdotool({"mousemove", QString::number(corner.x() + 40), QString::number(corner.y() + 30)});
        desktop.xdotool({"mousemove", QString::number(corner.x() + 80), QString::number(corner.y() + 60), "mouseup", "1"});
        const QRect region(selection.topLeft(), selection.size() + QSize(80, 60));
        auto barGeometry = [&desktop, toolBar] {
            for (const E2eDesktop::Window& w : desktop.windows())
                if (w.id == toolBar)
                    return w.geometry;
            return QRect();
        };
        QRect bar;
        QVERIFY2(QTest::qWaitFor([&] { bar = barGeometry(); return bar.top() > region.bottom(); }, 5000),
                 desktop.output(lm).constData());
        const QString shots = qEnvironmentVariable("LM_E2E_SHOTS");
        if (!shots.isEmpty())
            desktop.grabScreen().save(shots + "/recorder-waiting.png");

        // Its buttons are fixed squares at the right end: record, pause, close.
        const QPoint record = recordButtonOf(bar);
        desktop.xdotool({"mousemove", QString::number(record.x()), QString::number(record.y()), "click", "1"});
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] FFmpeg video capture started", 15000),
                 desktop.output(lm).constData());
        QElapsedTimer recorded;
        recorded.start();
        if (!shots.isEmpty()) {
            QTest::qWait(1500); // the windows repaint in the recording colours first
            desktop.grabScreen().save(shots + "/recorder-recording.png");
        }
        desktop.xdotool({"mousemove", "700", "700"});
        QTest::qWait(3000);
        desktop.xdotool({"mousemove", QString::number(record.x()), QString::number(record.y()), "click", "1"});
        const double wallSeconds = recorded.elapsed() / 1000.0;

        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] recording stopped, output:", 20000),
                 desktop.output(lm).constData());
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] recordingReady toast shown:", 10000),
                 desktop.output(lm).constData());
        // The one recording in the user's folders.
        const QStringList recordings = recordingsUnder(desktop.homePath());
        QVERIFY2(recordings.size() <= 1, "more than one recording");
        const QString path = recordings.value(0);
        if (!QFileInfo::exists(path))
            qInfo().noquote() << desktop.output(lm); // QTest shortens the failure text
        QVERIFY2(QFileInfo::exists(path), "no recording under the test's home");
        QCOMPARE(QFileInfo(path).suffix(), QStringLiteral("webm"));
        QVERIFY2(path.startsWith(desktop.homePath()), qPrintable(path));
        if (!shots.isEmpty())
            desktop.grabScreen().save(shots + "/recorder-toast.png");

        QVERIFY(RecorderFfmpegRuntime::ensureBundleLoaded());
        const RecordedFile file = RecordedFile::read(path);
        QVERIFY(file.opened);
        QCOMPARE(file.width, region.width());
        QCOMPARE(file.height, region.height());
        // About the three seconds between the start and the stop click as this test saw them (a
        // screenshot or a busy machine stretches them), never longer than that.
        QVERIFY2(file.durationSeconds > 2.5 && file.durationSeconds < wallSeconds + 0.5,
                 qPrintable(QStringLiteral("%1 s in the file, %2 s between start and stop")
                                .arg(file.durationSeconds)
                                .arg(wallSeconds)));
        QVERIFY(file.audioCodecId != 0); // the null sink's monitor was recorded as system audio
        // The recorded picture is the window under the region, not the overlay's shade or border.
        const QRgb centre = file.firstFrame.pixel(file.firstFrame.width() / 2, file.firstFrame.height() / 2);
        QVERIFY2(qAbs(qRed(centre) - 0x3a) < 24 && qAbs(qGreen(centre) - 0x7b) < 24 && qAbs(qBlue(centre) - 0xd5) < 24,
                 qPrintable(QColor(centre).name()));

        QVERIFY(desktop.terminate(lm));
    }

    // The selection dragged out to the whole screen: the tool bar then lies over the selection,
    // and its buttons still take the clicks. Started and stopped by mouse; the file lasts as long
    // as the recording did.
    void recordTheWholeScreenByMouse()
    {
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QProcess* lm = startSilentWebmRecorder(desktop);
        QVERIFY2(lm, "the program did not start");
        ColourWindow colour(desktop.display(), QRect(150, 100, 500, 400), 0x3a7bd5);
        QVERIFY(colour.window);
        QTest::qWait(500);

        const QRect selection(200, 150, 320, 240);
        const quint32 toolBar = openRecorder(desktop, lm, selection);
        QVERIFY2(toolBar, desktop.output(lm).constData());
        const QSize size = desktop.desktopSize();
        QRect bar = stretchToWholeScreen(desktop, toolBar, selection);
        QVERIFY2(bar.bottom() == size.height() - 1 - 5 - 1 || bar.bottom() == size.height() - 1 - 5,
                 qPrintable(QStringLiteral("tool bar at %1,%2 %3x%4")
                                .arg(bar.x()).arg(bar.y()).arg(bar.width()).arg(bar.height())));
        const QString shots = qEnvironmentVariable("LM_E2E_SHOTS");
        if (!shots.isEmpty())
            desktop.grabScreen().save(shots + "/recorder-fullscreen-waiting.png");

        const QPoint record = recordButtonOf(bar);
        clickAt(desktop, record);
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] FFmpeg video capture started", 15000),
                 desktop.output(lm).constData());
        QElapsedTimer recorded;
        recorded.start();
        desktop.xdotool({"mousemove", "700", "300"});
        QTest::qWait(3000);
        bar = geometryOf(desktop, toolBar);
        clickAt(desktop, recordButtonOf(bar));
        const double wallSeconds = recorded.elapsed() / 1000.0;
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] recording stopped, output:", 30000),
                 desktop.output(lm).constData());
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] recordingReady toast shown:", 10000),
                 desktop.output(lm).constData());
        const RecordedFile file = newestRecordingUnder(desktop.homePath());
        QVERIFY2(file.opened, "no recording under the test's home");
        QCOMPARE(QSize(file.width, file.height), size);
        // The start is seen late by this test (its log is polled) and the stop click takes a
        // moment to arrive: the file may be a little longer than measured here, never shorter.
        QVERIFY2(file.durationSeconds > wallSeconds - 0.3 && file.durationSeconds < wallSeconds + 1.0,
                 qPrintable(QStringLiteral("%1 s in the file, %2 s between start and stop")
                                .arg(file.durationSeconds)
                                .arg(wallSeconds)));
        QVERIFY(desktop.terminate(lm));
    }

    // One of the program's own windows (the settings) under the countdown: the first frame shows
    // that window where the disc was, not the disc. The program redraws its windows itself, so
    // the disc's area is the settings window's once the grab begins.
    void theFirstFrameShowsTheWindowUnderTheCountdown()
    {
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QProcess* lm = startSilentWebmRecorder(desktop);
        QVERIFY2(lm, "the program did not start");
        const quint32 settingsWindow = desktop.openSettingsFromTray(E2eDesktop::processId(lm));
        QVERIFY2(settingsWindow, desktop.output(lm).constData());
        QTest::qWait(800);
        const QRect settings = geometryOf(desktop, settingsWindow);
        const QRect selection(settings.left() + 200, qMax(settings.top(), 0) + 120, 320, 240);
        desktop.xdotool({"mousemove", "5", "700"});
        QTest::qWait(300);
        // What the region shows before anything of the recorder is over it.
        const QImage shownBefore = desktop.grabScreen().copy(selection);

        const quint32 toolBar = openRecorder(desktop, lm, selection);
        QVERIFY2(toolBar, desktop.output(lm).constData());
        QRect bar;
        QVERIFY2(QTest::qWaitFor([&] { bar = geometryOf(desktop, toolBar); return bar.isValid(); }, 5000),
                 desktop.output(lm).constData());
        const QString shots = qEnvironmentVariable("LM_E2E_SHOTS");
        if (!shots.isEmpty())
            desktop.grabStillScreen().save(shots + "/recorder-over-settings.png");
        clickAt(desktop, recordButtonOf(bar));
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] FFmpeg video capture started", 15000),
                 desktop.output(lm).constData());
        desktop.xdotool({"mousemove", "5", "700"});
        QTest::qWait(1500);
        bar = geometryOf(desktop, toolBar);
        clickAt(desktop, recordButtonOf(bar));
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] recording stopped, output:", 30000),
                 desktop.output(lm).constData());
        const RecordedFile file = newestRecordingUnder(desktop.homePath());
        QVERIFY2(file.opened, "no recording under the test's home");
        QCOMPARE(file.firstFrame.size(), selection.size());

        // Where the disc was (a sixth of the shorter side, centred): the first frame shows what
        // the screen showed there before, within the video's loss.
        const int side = qMax(36, qMin(selection.width(), selection.height()) / 6);
        const QRect disc(selection.width() / 2 - side / 2, selection.height() / 2 - side / 2, side, side);
        qint64 difference = 0;
        for (int y = disc.top(); y <= disc.bottom(); ++y) {
            for (int x = disc.left(); x <= disc.right(); ++x) {
                const QRgb a = file.firstFrame.pixel(x, y);
                const QRgb b = shownBefore.pixel(x, y);
                difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
            }
        }
        const double perChannel = double(difference) / (3.0 * disc.width() * disc.height());
        if (!shots.isEmpty()) {
            file.firstFrame.save(shots + "/recorder-first-frame.png");
            shownBefore.save(shots + "/recorder-before.png");
        }
        QVERIFY2(perChannel < 12, qPrintable(QStringLiteral("the disc's area differs by %1 per channel").arg(perChannel)));
        QVERIFY(desktop.terminate(lm));
    }

    // A recording folder that cannot be made, or that is there and cannot be written: the user
    // reads why as soon as the record button is pressed, before any countdown.
    void anUnwritableRecordingFolderShowsAnError_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a file where the folder would be made") << false << "Couldn't create the recording folder:";
        QTest::newRow("a folder that cannot be written") << true << "The recording folder can't be written:";
    }
    void anUnwritableRecordingFolderShowsAnError()
    {
        QFETCH(bool, readOnlyFolder);
        QFETCH(QString, shown);
        TinyFileSystem disk(96);
        if (readOnlyFolder && !disk.isMounted())
            QSKIP("mounting a small file system needs root");
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        const QString settingsFile =
            QDir(QFileInfo(desktop.homePath()).dir().filePath("app")).filePath("config/screenshot.ini");
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.setValue("settings/language", "en");
            if (readOnlyFolder)
                settings.setValue("export/defaultRecordingDirectory", disk.path());
        }
        if (readOnlyFolder)
            QVERIFY(disk.setReadOnly(true));
        {
            QSettings preferences(desktop.environmentValue("XDG_CONFIG_HOME") + "/Opalyn/ScreenRecorder.ini",
                                  QSettings::IniFormat);
            preferences.setValue("audio/captureMicrophone", false);
            preferences.setValue("audio/captureSystemAudio", false);
        }
        // A file where the recording folder would be made.
        QFile blocker(QDir(desktop.homePath()).filePath("LMCapture"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] module started"), desktop.output(lm).constData());
        const quint32 toolBar = openRecorder(desktop, lm, QRect(200, 150, 320, 240));
        QVERIFY2(toolBar, desktop.output(lm).constData());
        QRect bar;
        QVERIFY(QTest::qWaitFor([&] { return (bar = geometryOf(desktop, toolBar)).isValid(); }, 5000));
        clickAt(desktop, recordButtonOf(bar));
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] recording failure shown: \"" + shown.toUtf8(), 20000),
                 desktop.output(lm).constData());
        QVERIFY2(!desktop.output(lm).contains("[ScreenRecorder] countdown started from 3"), desktop.output(lm).constData());
        // The card is on screen, and the recorder's windows are gone.
        QVERIFY2(desktop.waitForVisibleWindow(E2eDesktop::processId(lm),
                                              [](const E2eDesktop::Window& w) {
                                                  return w.geometry.size() == QSize(252, 189);
                                              }),
                 desktop.output(lm).constData());
        QVERIFY(QTest::qWaitFor([&] {
            for (const E2eDesktop::Window& w : desktop.windowsOfProcess(E2eDesktop::processId(lm)))
                if (w.id == toolBar && w.viewable)
                    return false;
            return true;
        }, 5000));
        const QString shots = qEnvironmentVariable("LM_E2E_SHOTS");
        if (!shots.isEmpty())
            desktop.grabScreen().save(shots + (readOnlyFolder ? "/recorder-folder-readonly.png" : "/recorder-folder-error.png"));
        QVERIFY(desktop.terminate(lm));
    }

    // A recording cut off by kill -9 (while an MKV records, or while a GIF is being made from its
    // frames) is offered at the next start like any kept recording, whole: the MKV finished so
    // that it has its length, the GIF's frames all there.
    void aRecordingCutOffByAKillIsOfferedAgain_data()
    {
        QTest::addColumn<bool>("gif");
        QTest::newRow("mkv recording") << false;
        QTest::newRow("gif export") << true;
    }
    void aRecordingCutOffByAKillIsOfferedAgain()
    {
        QFETCH(bool, gif);
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        {
            QSettings settings(QDir(QFileInfo(desktop.homePath()).dir().filePath("app")).filePath("config/screenshot.ini"),
                               QSettings::IniFormat);
            settings.setValue("settings/language", "en");
        }
        {
            QSettings preferences(desktop.environmentValue("XDG_CONFIG_HOME") + "/Opalyn/ScreenRecorder.ini",
                                  QSettings::IniFormat);
            if (gif) {
                preferences.setValue("capture/animatedFormat", "gif");
            } else {
                preferences.setValue("capture/videoFileFormat", 2);
            }
            preferences.setValue("audio/captureMicrophone", false);
            preferences.setValue("audio/captureSystemAudio", false);
        }
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] module started"), desktop.output(lm).constData());
        ColourWindow colour(desktop.display(), QRect(0, 0, 1000, 700), 0x3a7bd5);
        QVERIFY(colour.window);
        const QSize size = desktop.desktopSize();
        const quint32 toolBar = openRecorder(desktop, lm, QRect(10, 10, size.width() - 20, size.height() - 120));
        QVERIFY2(toolBar, desktop.output(lm).constData());
        QRect bar;
        QVERIFY(QTest::qWaitFor([&] { return (bar = geometryOf(desktop, toolBar)).isValid(); }, 5000));
        clickAt(desktop, recordButtonOf(bar));
        QVERIFY2(desktop.waitForOutput(lm, gif ? "[ScreenRecorder] animated capture started"
                                               : "[ScreenRecorder] FFmpeg video capture started",
                                       15000),
                 desktop.output(lm).constData());
        // Something moves in the picture.
        for (int i = 0; i < 12; ++i) {
            desktop.xdotool({"mousemove", QString::number(100 + 60 * i), QString::number(200 + 20 * i)});
            QTest::qWait(250);
        }
        const qint64 pid = E2eDesktop::processId(lm);
        if (gif) {
            clickAt(desktop, recordButtonOf(geometryOf(desktop, toolBar)));
            QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] recordingProcessing published:", 15000),
                     desktop.output(lm).constData());
        }
        ::kill(pid, SIGKILL);
        QVERIFY(lm->waitForFinished(10000));
        const QByteArray before = desktop.output(lm);
        if (gif) {
            QDirIterator made(desktop.homePath(), {"*.gif"}, QDir::Files, QDirIterator::Subdirectories);
            if (made.hasNext() || before.contains("[Screenshot] recordingReady toast shown:"))
                QSKIP("the GIF was made before the kill reached the program");
        }

        QProcess* again = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(again, "[ScreenRecorder] recording kept by an earlier run offered again:", 30000),
                 desktop.output(again).constData());
        QVERIFY2(desktop.waitForOutput(again, "[Screenshot] recording failure shown: \"A recording kept earlier"),
                 desktop.output(again).constData());
        const QString shots = qEnvironmentVariable("LM_E2E_SHOTS");
        if (!shots.isEmpty()) {
            QTest::qWait(500);
            desktop.grabStillScreen().save(shots + (gif ? "/recorder-killed-gif-offered.png" : "/recorder-killed-mkv-offered.png"));
        }
        if (gif) {
            // Its frames wait, all of them, for the user's choice.
            QVERIFY2(keptOnDisk(desktop).frames > 0, desktop.output(again).constData());
            QCOMPARE(keptOnDisk(desktop).notes, 1);
        } else {
            QVERIFY2(desktop.output(again).contains("[ScreenRecorder] unfinished recording finished:"),
                     desktop.output(again).constData());
            QStringList files;
            QDirIterator found(desktop.homePath(), {"*.mkv"}, QDir::Files, QDirIterator::Subdirectories);
            while (found.hasNext())
                files << found.next();
            QCOMPARE(files.size(), 1);
            QVERIFY(RecorderFfmpegRuntime::ensureBundleLoaded());
            const RecordedFile file = RecordedFile::read(files.first());
            QVERIFY(file.opened);
            QVERIFY2(file.decodedVideoFrames > 10, qPrintable(QString::number(file.decodedVideoFrames)));
            QVERIFY2(file.durationSeconds > 2.0, qPrintable(QString::number(file.durationSeconds)));
        }
        QVERIFY(desktop.terminate(again));
    }

    // A GIF whose folder turns read-only before the stop is kept, as its card says. The program
    // then ends, by Quit (answered "Keep for later") or by a crash (kill -9): the next start
    // offers the recording again, and its frames are all still there.
    void aKeptRecordingIsOfferedAgainAfterQuitOrACrash_data()
    {
        QTest::addColumn<bool>("crash");
        QTest::newRow("tray Quit, keep for later") << false;
        QTest::newRow("killed") << true;
    }
    void aKeptRecordingIsOfferedAgainAfterQuitOrACrash()
    {
        QFETCH(bool, crash);
        TinyFileSystem disk(2048);
        if (!disk.isMounted())
            QSKIP("mounting a small file system needs root");
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        {
            QSettings settings(QDir(QFileInfo(desktop.homePath()).dir().filePath("app")).filePath("config/screenshot.ini"),
                               QSettings::IniFormat);
            settings.setValue("settings/language", "en");
            settings.setValue("export/defaultRecordingDirectory", disk.path());
        }
        {
            QSettings preferences(desktop.environmentValue("XDG_CONFIG_HOME") + "/Opalyn/ScreenRecorder.ini",
                                  QSettings::IniFormat);
            preferences.setValue("capture/animatedFormat", "gif");
            preferences.setValue("audio/captureMicrophone", false);
            preferences.setValue("audio/captureSystemAudio", false);
        }
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] module started"), desktop.output(lm).constData());
        ColourWindow colour(desktop.display(), QRect(150, 100, 500, 400), 0x3a7bd5);
        QVERIFY(colour.window);

        const quint32 toolBar = openRecorder(desktop, lm, QRect(200, 150, 240, 180));
        QVERIFY2(toolBar, desktop.output(lm).constData());
        QRect bar;
        QVERIFY(QTest::qWaitFor([&] { return (bar = geometryOf(desktop, toolBar)).isValid(); }, 5000));
        clickAt(desktop, recordButtonOf(bar));
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] animated capture started", 15000),
                 desktop.output(lm).constData());
        desktop.xdotool({"mousemove", "700", "600"});
        QTest::qWait(1500);
        QVERIFY(disk.setReadOnly(true));
        clickAt(desktop, recordButtonOf(geometryOf(desktop, toolBar)));
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] recording kept after a failed export:", 30000),
                 desktop.output(lm).constData());
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] recording failure shown:", 10000), desktop.output(lm).constData());
        const QString shots = qEnvironmentVariable("LM_E2E_SHOTS");
        if (!shots.isEmpty()) {
            QTest::qWait(500);
            desktop.grabStillScreen().save(shots + "/recorder-kept-card.png");
        }
        const KeptOnDisk kept = keptOnDisk(desktop);
        QCOMPARE(kept.notes, 1);
        QVERIFY2(kept.frames > 0, "no frames kept");

        const qint64 pid = E2eDesktop::processId(lm);
        if (crash) {
            ::kill(pid, SIGKILL);
            QVERIFY(lm->waitForFinished(10000));
        } else {
            QVERIFY2(openTrayMenu(desktop, pid), desktop.output(lm).constData());
            // Quit is the menu's last entry.
            desktop.xdotool({"key", "Up", "Return"});
            // The question, its default Save As focused: the next button keeps the recording.
            const quint32 question = desktop.waitForVisibleWindow(pid, [](const E2eDesktop::Window& w) {
                return w.name == "Unsaved recording";
            });
            QVERIFY2(question, desktop.output(lm).constData());
            QTest::qWait(300);
            if (!shots.isEmpty())
                desktop.grabStillScreen().save(shots + "/recorder-kept-quit-question.png");
            desktop.xdotool({"key", "Tab"});
            QTest::qWait(150);
            if (!shots.isEmpty())
                desktop.grabStillScreen().save(shots + "/recorder-kept-quit-question-tab.png");
            desktop.xdotool({"key", "space"});
            QVERIFY2(lm->waitForFinished(10000), desktop.output(lm).constData());
            QCOMPARE(lm->exitStatus(), QProcess::NormalExit);
            QVERIFY2(desktop.output(lm).contains("[Screenshot] quit keeps recordings for later"),
                     desktop.output(lm).constData());
        }
        // Nothing of it went with the program.
        QCOMPARE(keptOnDisk(desktop).notes, 1);
        QCOMPARE(keptOnDisk(desktop).frames, kept.frames);

        // Started again: the recording is offered with its card, and still all there.
        QProcess* again = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(again, "[ScreenRecorder] recording kept by an earlier run offered again:"),
                 desktop.output(again).constData());
        QVERIFY2(desktop.waitForOutput(again, "[Screenshot] recording failure shown: \"A recording kept earlier"),
                 desktop.output(again).constData());
        QVERIFY2(desktop.waitForVisibleWindow(E2eDesktop::processId(again),
                                              [](const E2eDesktop::Window& w) {
                                                  return w.geometry.size() == QSize(252, 189);
                                              }),
                 desktop.output(again).constData());
        if (!shots.isEmpty())
            desktop.grabStillScreen().save(shots + "/recorder-kept-offered-again.png");
        QCOMPARE(keptOnDisk(desktop).notes, 1);
        QCOMPARE(keptOnDisk(desktop).frames, kept.frames);
        // No half-made GIF where it was meant to go.
        QCOMPARE(QDir(disk.path()).entryList({"*.gif"}, QDir::Files), QStringList());
        QVERIFY(desktop.terminate(again));
    }

    // A GIF or WebP a few descriptors short of the limit (lowered while it records, or before the
    // start): the user reads why, the program runs on, and nothing without frames is noted.
    void anAnimationAtTheDescriptorLimitSaysWhy_data()
    {
        QTest::addColumn<bool>("webp");
        QTest::addColumn<int>("spare");
        QTest::addColumn<bool>("beforeStart");
        QTest::newRow("gif, 2 spare at the stop") << false << 2 << false;
        QTest::newRow("webp, 2 spare at the stop") << true << 2 << false;
        QTest::newRow("gif, 10 spare at the stop") << false << 10 << false;
        QTest::newRow("webp, 6 spare from the start") << true << 6 << true;
    }
    void anAnimationAtTheDescriptorLimitSaysWhy()
    {
        QFETCH(bool, webp);
        QFETCH(int, spare);
        QFETCH(bool, beforeStart);
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        {
            QSettings settings(QDir(QFileInfo(desktop.homePath()).dir().filePath("app")).filePath("config/screenshot.ini"),
                               QSettings::IniFormat);
            settings.setValue("settings/language", "en");
        }
        {
            QSettings preferences(desktop.environmentValue("XDG_CONFIG_HOME") + "/Opalyn/ScreenRecorder.ini",
                                  QSettings::IniFormat);
            preferences.setValue("capture/animatedFormat", webp ? "webp" : "gif");
            preferences.setValue("audio/captureMicrophone", false);
            preferences.setValue("audio/captureSystemAudio", false);
        }
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] module started"), desktop.output(lm).constData());
        ColourWindow colour(desktop.display(), QRect(150, 100, 500, 400), 0x3a7bd5);
        QVERIFY(colour.window);
        const qint64 pid = E2eDesktop::processId(lm);
        const quint32 toolBar = openRecorder(desktop, lm, QRect(200, 150, 240, 180));
        QVERIFY2(toolBar, desktop.output(lm).constData());
        QRect bar;
        QVERIFY(QTest::qWaitFor([&] { return (bar = geometryOf(desktop, toolBar)).isValid(); }, 5000));
        qint64 usualLimit = 0;
        if (beforeStart)
            QVERIFY(E2eDesktop::leaveDescriptorRoom(pid, spare, &usualLimit));
        clickAt(desktop, recordButtonOf(bar));
        if (!beforeStart) {
            QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] animated capture started", 15000),
                     desktop.output(lm).constData());
            desktop.xdotool({"mousemove", "700", "600"});
            QTest::qWait(1500);
            QVERIFY(E2eDesktop::leaveDescriptorRoom(pid, spare, &usualLimit));
            clickAt(desktop, recordButtonOf(geometryOf(desktop, toolBar)));
        }
        // A card says how it ended: why nothing was made, or, with room enough, the file.
        QByteArray out;
        QVERIFY2(QTest::qWaitFor([&] {
            out = desktop.output(lm);
            return out.contains("[Screenshot] recording failure shown:") || out.contains("[Screenshot] recordingReady toast shown:")
                || lm->state() != QProcess::Running;
        }, 60000), out.constData());
        QCOMPARE(lm->state(), QProcess::Running);
        QVERIFY2(!out.contains("Check that the bundled FFmpeg"), out.constData());
        if (beforeStart)
            QVERIFY2(out.contains("[Screenshot] recording failure shown: \"Too many files are open to start recording"),
                     out.constData());
        else if (out.contains("[Screenshot] recording failure shown:"))
            QVERIFY2(out.contains("Too many files are open") || out.contains("No frames were captured"), out.constData());
        const KeptOnDisk kept = keptOnDisk(desktop);
        if (kept.frames == 0)
            QCOMPARE(kept.notes, 0);
        QVERIFY(E2eDesktop::setDescriptorLimit(pid, usualLimit));
        QVERIFY2(desktop.terminate(lm), "SIGTERM did not end the program");
        QCOMPARE(lm->exitStatus(), QProcess::NormalExit);
    }

    // A long MKV left unfinished by a crash is finished at the next start off the GUI thread,
    // after the tray and the answer to a second start are up. Ended while it is being finished,
    // the program does not wait for it, and the file stays to be finished by the next start;
    // there, while it is being finished, the tray's menu opens and a second start is told the
    // program runs, and only then is it offered, finished.
    void aLongUnfinishedRecordingIsFinishedWhileTheProgramAnswers()
    {
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        {
            QSettings settings(QDir(QFileInfo(desktop.homePath()).dir().filePath("app")).filePath("config/screenshot.ini"),
                               QSettings::IniFormat);
            settings.setValue("settings/language", "en");
        }
        const QString video = QDir(desktop.homePath()).filePath("cut off.mkv");
        QVERIFY(writeLongUnfinishedMkv(video, 10000));
        QVERIFY(plantVideoNote(desktop, video, true));

        // Ended at once: the finishing stops, the file and its note stay as they were.
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] finishing a recording left unfinished:", 30000),
                 desktop.output(lm).constData());
        QVERIFY2(desktop.terminate(lm), "SIGTERM did not end the program");
        QVERIFY2(desktop.output(lm).contains("[ScreenRecorder] finishing of an unfinished recording stopped"),
                 desktop.output(lm).constData());
        QVERIFY2(!desktop.output(lm).contains("[ScreenRecorder] unfinished recording finished:"), desktop.output(lm).constData());
        QCOMPARE(keptOnDisk(desktop).notes, 1);
        QCOMPARE(QDir(desktop.homePath()).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());

        QProcess* again = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(again, "[ScreenRecorder] finishing a recording left unfinished:", 30000),
                 desktop.output(again).constData());
        const qint64 pid = E2eDesktop::processId(again);
        QVERIFY2(openTrayMenu(desktop, pid), desktop.output(again).constData());
        desktop.xdotool({"key", "Escape"});
        QProcess* second = desktop.startLmScreen();
        QVERIFY2(second->waitForFinished(20000), desktop.output(second).constData());
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(desktop.waitForOutput(again, "[Screenshot] shown already-running toast"), desktop.output(again).constData());
        QVERIFY2(desktop.waitForOutput(again, "[Screenshot] recording processing toast percent="),
                 desktop.output(again).constData());
        // All of that while the file is still being finished.
        QVERIFY2(!desktop.output(again).contains("[ScreenRecorder] recording kept by an earlier run offered again:"),
                 "the finishing ended before the program was tried; make the file longer");
        const QString shots = qEnvironmentVariable("LM_E2E_SHOTS");
        if (!shots.isEmpty())
            desktop.grabStillScreen().save(shots + "/recorder-unfinished-being-finished.png");

        QVERIFY2(desktop.waitForOutput(again, "[ScreenRecorder] unfinished recording finished:", 180000),
                 desktop.output(again).constData());
        QVERIFY2(desktop.waitForOutput(again, "[Screenshot] recording failure shown: \"A recording kept earlier"),
                 desktop.output(again).constData());
        QCOMPARE(keptOnDisk(desktop).notes, 1);
        QVERIFY(desktop.terminate(again));
    }

    // A noted recording on a disk that is not there at the start (a USB disk, a share not mounted
    // yet) is offered as not found, and its note stays for the next start.
    void aKeptRecordingOnAnAbsentDiskIsOfferedNotForgotten()
    {
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        {
            QSettings settings(QDir(QFileInfo(desktop.homePath()).dir().filePath("app")).filePath("config/screenshot.ini"),
                               QSettings::IniFormat);
            settings.setValue("settings/language", "en");
        }
        const QString video = QDir(desktop.homePath()).filePath("usb-disk/trip.mkv");
        QVERIFY(plantVideoNote(desktop, video, false));
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] recording failure shown: \"A recording kept earlier was not found"),
                 desktop.output(lm).constData());
        const QString shots = qEnvironmentVariable("LM_E2E_SHOTS");
        if (!shots.isEmpty()) {
            QTest::qWait(500);
            desktop.grabStillScreen().save(shots + "/recorder-kept-not-found.png");
        }
        QVERIFY(desktop.terminate(lm));
        QCOMPARE(keptOnDisk(desktop).notes, 1);
    }

    // Every format on a disk too small for a busy recording (a terminal listing scrolling): the
    // recording's own disk, or the scratch disk of an animation's frames, full while it records.
    // Each ends as a file that plays to its end, or as a recording kept with the true reason on
    // its card; the ready toast is never shown for an unfinished file.
    void aFullDiskEndsInAWholeFileOrATrueReason_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("scratchFull");
        QTest::addColumn<bool>("wholeScreen");
        for (const char* format : {"webm", "mkv", "gif", "webp"})
            for (const bool scratchFull : {false, true})
                for (const bool wholeScreen : {false, true})
                    QTest::addRow("%s, %s disk full, %s", format, scratchFull ? "scratch" : "recording",
                                  wholeScreen ? "whole screen" : "selection")
                        << QString(format) << scratchFull << wholeScreen;
    }
    void aFullDiskEndsInAWholeFileOrATrueReason()
    {
        QFETCH(QString, format);
        QFETCH(bool, scratchFull);
        QFETCH(bool, wholeScreen);
        // Over a terminal that scrolls without pause, a loaded machine now and then starts no
        // recording from the tool bar, and the table takes a quarter of an hour there; the same
        // matrix runs always in tst_RecorderOutputRoom.
        if (!qEnvironmentVariableIsSet("LM_E2E_FULL_DISK"))
            QSKIP("the full-disk recordings over a busy screen run with LM_E2E_FULL_DISK=1");
        const bool animated = format == "gif" || format == "webp";
        // The scratch disk holds the program's other caches too: it fills once the frames begin.
        TinyFileSystem disk(scratchFull ? 4096 : 400);
        if (!disk.isMounted())
            QSKIP("mounting a small file system needs root");
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        const QString folder = scratchFull ? QDir(desktop.homePath()).filePath("recordings") : disk.path();
        QVERIFY(QDir().mkpath(folder));
        if (scratchFull)
            desktop.setEnvironmentValue("XDG_CACHE_HOME", disk.path());
        {
            QSettings settings(QDir(QFileInfo(desktop.homePath()).dir().filePath("app")).filePath("config/screenshot.ini"),
                               QSettings::IniFormat);
            settings.setValue("settings/language", "en");
            settings.setValue("export/defaultRecordingDirectory", folder);
        }
        {
            QSettings preferences(desktop.environmentValue("XDG_CONFIG_HOME") + "/Opalyn/ScreenRecorder.ini",
                                  QSettings::IniFormat);
            preferences.setValue("capture/videoFileFormat", format == "mkv" ? 2 : 6);
            preferences.setValue("capture/animatedFormat", animated ? format : QStringLiteral("none"));
            preferences.setValue("audio/captureMicrophone", false);
            preferences.setValue("audio/captureSystemAudio", false);
        }
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] module started"), desktop.output(lm).constData());
        QProcess* listing = desktop.startProgram(
            "xterm", {"-geometry", "200x60+0+0", "-e", "sh", "-c", "while :; do ls -l --full-time /usr/lib /usr/bin; done"});
        QVERIFY(listing);
        QTest::qWait(800);

        const QRect selection(200, 150, 400, 300);
        const quint32 toolBar = openRecorder(desktop, lm, selection);
        QVERIFY2(toolBar, desktop.output(lm).constData());
        QRect bar;
        QVERIFY(QTest::qWaitFor([&] { return (bar = geometryOf(desktop, toolBar)).isValid(); }, 5000));
        if (wholeScreen)
            bar = stretchToWholeScreen(desktop, toolBar, selection);
        clickAt(desktop, recordButtonOf(bar));
        QVERIFY2(desktop.waitForOutput(lm, animated ? "[ScreenRecorder] animated capture started"
                                                    : "[ScreenRecorder] FFmpeg video capture started", 15000),
                 desktop.output(lm).constData());
        if (scratchFull)
            QVERIFY(disk.fill());
        const QByteArray failureShown = "[Screenshot] recording failure shown:";
        const QByteArray readyShown = "[Screenshot] recordingReady toast shown:";
        // A full disk may end the recording by itself; else it is stopped from the tool bar.
        if (!QTest::qWaitFor([&] { return desktop.output(lm).contains(failureShown); }, 2000)) {
            const QRect now = geometryOf(desktop, toolBar);
            if (now.isValid())
                clickAt(desktop, recordButtonOf(now));
        }
        QVERIFY2(QTest::qWaitFor([&] {
            const QByteArray output = desktop.output(lm);
            return output.contains(failureShown) || output.contains(readyShown);
        }, 60000),
                 desktop.output(lm).constData());
        QTest::qWait(300);
        const QString shots = qEnvironmentVariable("LM_E2E_SHOTS");
        if (!shots.isEmpty())
            desktop.grabStillScreen().save(shots + "/recorder-full-disk-" + QString::fromLatin1(QTest::currentDataTag())
                                                              .replace(QRegularExpression("[^a-z0-9]+"), "-")
                                           + ".png");
        const QByteArray output = desktop.output(lm);
        QStringList files;
        QDirIterator made(folder, {"*." + format}, QDir::Files);
        while (made.hasNext())
            files << made.next();
        if (output.contains(readyShown)) {
            qInfo() << "ended as a complete file";
            // Said to be complete: it is.
            QCOMPARE(files.size(), 1);
            const QString faults = RecordedFile::faultsOf(files.first());
            QVERIFY2(faults.isEmpty(), qPrintable(files.first() + ": " + faults));
        } else {
            const int at = output.indexOf(failureShown);
            const QString card = QString::fromUtf8(output.mid(at, output.indexOf('\n', at) - at));
            qInfo().noquote() << "ended with" << card;
            if (scratchFull) {
                // The scratch disk is the one named; the recording's own folder had room.
                QVERIFY2(animated && card.contains("frames could not be saved in the working folder")
                             && card.contains(disk.path()) && card.contains("the disk is full")
                             && !card.contains("FFmpeg"),
                         qPrintable(card));
            } else {
                QVERIFY2(card.contains("disk is full", Qt::CaseInsensitive), qPrintable(card));
            }
            // What the card calls a complete file is one; one it keeps unfinished is said so.
            for (const QString& file : std::as_const(files)) {
                const QString faults = RecordedFile::faultsOf(file);
                if (card.contains("complete file") || (scratchFull && card.contains("is saved")))
                    QVERIFY2(faults.isEmpty(), qPrintable(file + ": " + faults));
                else if (!faults.isEmpty())
                    QVERIFY2(card.contains("could not be finished") || card.contains("could not be completed"),
                             qPrintable(card));
            }
        }
        QVERIFY(!output.contains("[ScreenRecorder] animated frame save failed")
                || output.contains("[ScreenRecorder] animated frame not saved, stopping"));
        QVERIFY(desktop.terminate(lm));
    }
};

QTEST_MAIN(tst_E2eRecord)
#include "tst_E2eRecord.moc"
