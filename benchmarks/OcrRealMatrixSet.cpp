#include "OcrRealMatrixSet.h"

#include "support/RealProgramDesktop.h"

#include "E2eImageWindow.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

using Terminal = RealProgramDesktop::Terminal;
using Line = ScreenTextPicture::Line;

struct Text {
    QString kind;
    QStringList lines;
};

// The texts of a half: [0] the tuned half's, [1] the held-out half's. Listings come from the
// system as ls prints them; the rest is written as the programs print it.
QList<Text> texts(bool heldOut)
{
    const QStringList listing = heldOut
        ? RealProgramDesktop::commandLines(QStringLiteral("ls"), {QStringLiteral("-l"), QStringLiteral("/usr/share/fonts/X11/misc")}).mid(0, 10)
        : RealProgramDesktop::commandLines(QStringLiteral("ls"), {QStringLiteral("-l"), QStringLiteral("/usr/share/common-licenses")}).mid(0, 10);
    if (!heldOut) {
        return {
            {QStringLiteral("listing"), listing},
            {QStringLiteral("code"),
             {QStringLiteral("static int parse_flags(const char *s, unsigned mask) {"),
              QStringLiteral("    int n = 0;"),
              QStringLiteral("    if (mask == 0x0F || s == NULL) { return -1; }"),
              QStringLiteral("    while (*s && n < 100) n += (*s++ % 7);"),
              QStringLiteral("    flags = ~flags & 0xFF00;"),
              QStringLiteral("+   if (a || b) total = 0;"),
              QStringLiteral("-   if (a && b) total = 1;"),
              QStringLiteral("    rate = count * 100 / total; /* 25% of 1,024 */"),
              QStringLiteral("}")}},
            {QStringLiteral("traceback"),
             {QStringLiteral("Traceback (most recent call last):"),
              QStringLiteral("  File \"/home/ana/report/build.py\", line 42, in <module>"),
              QStringLiteral("    main(sys.argv[1:])"),
              QStringLiteral("  File \"/home/ana/report/build.py\", line 37, in main"),
              QStringLiteral("    total = sum(row[\"amount\"] for row in rows) / len(rows)"),
              QStringLiteral("            ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~~~~~~~~~"),
              QStringLiteral("ZeroDivisionError: division by zero")}},
            {QStringLiteral("diff"),
             {QStringLiteral("--- a/src/config.c  2024-03-15 10:30:00.000000000 +0100"),
              QStringLiteral("+++ b/src/config.c  2024-03-16 09:12:44.000000000 +0100"),
              QStringLiteral("@@ -12,7 +12,8 @@ static int load(const char *path)"),
              QStringLiteral("     char buf[4096];"),
              QStringLiteral("-    int limit = 64;"),
              QStringLiteral("+    int limit = 128;"),
              QStringLiteral("+    size_t used = 0;"),
              QStringLiteral("     FILE *f = fopen(path, \"r\");"),
              QStringLiteral("     if (!f)")}},
            {QStringLiteral("prose"),
             {QStringLiteral("The city counted 1,234,567 residents in 2023, up from 1,198,402 a year"),
              QStringLiteral("before; its budget of 4,812,330.50 euros rose by 12.5% to 5,413,871.25."),
              QStringLiteral("In the German report the same budget reads 5.413.871,25 EUR and the"),
              QStringLiteral("population 1.234.567, with 86.004 new flats and 2.750,80 EUR per head."),
              QStringLiteral("Exports reached 27,045,118 tonnes (worth 3,906,211,404.17 dollars),"),
              QStringLiteral("against 25.118.960 tonnes and 3.611.027.300,00 EUR two years earlier."),
              QStringLiteral("Of 640,000 visitors, 91,372 came by train and 12,008 by boat; fares"),
              QStringLiteral("brought in 1.020.447,35 EUR, parking 318,920.00 and tolls 77.213,10.")}},
        };
    }
    return {
        {QStringLiteral("listing"), listing},
        {QStringLiteral("code"),
         {QStringLiteral("int checksum(const uint8_t *p, size_t len) {"),
          QStringLiteral("    uint32_t sum = ~0u, mod = 0x0F;"),
          QStringLiteral("    for (size_t i = 0; i < len; ++i) { sum ^= p[i] % 251; }"),
          QStringLiteral("    if (len == 0 || p == NULL) return -1;"),
          QStringLiteral("    int ok = (sum & mod) == 0;"),
          QStringLiteral("-   done = 0;"),
          QStringLiteral("+   done = ok || len > 8;"),
          QStringLiteral("    printf(\"%u bytes, %d%% ok\\n\", (unsigned)len, ok * 100);"),
          QStringLiteral("}")}},
        {QStringLiteral("traceback"),
         {QStringLiteral("Traceback (most recent call last):"),
          QStringLiteral("  File \"/srv/app/ingest.py\", line 118, in <module>"),
          QStringLiteral("    records = load(\"data/2024-03-15.csv\", limit=1_000)"),
          QStringLiteral("              ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^"),
          QStringLiteral("  File \"/srv/app/ingest.py\", line 64, in load"),
          QStringLiteral("    value = int(fields[3]) + offsets[key]"),
          QStringLiteral("                             ~~~~~~~^^^^^"),
          QStringLiteral("KeyError: 'eu-west-2'")}},
        {QStringLiteral("diff"),
         {QStringLiteral("--- a/app/settings.py  2023-11-02 18:04:51.000000000 +0000"),
          QStringLiteral("+++ b/app/settings.py  2023-11-03 07:45:10.000000000 +0000"),
          QStringLiteral("@@ -3,6 +3,7 @@ import os"),
          QStringLiteral(" DEBUG = False"),
          QStringLiteral("-TIMEOUT = 30"),
          QStringLiteral("+TIMEOUT = 45"),
          QStringLiteral("+RETRIES = 3"),
          QStringLiteral(" ALLOWED_HOSTS = [\"example.org\"]"),
          QStringLiteral(" CACHE_SIZE = 512")}},
        {QStringLiteral("prose"),
         {QStringLiteral("Last year the port handled 2,468,013 containers, 6.1% more than the"),
          QStringLiteral("2,326,115 of the year before, and its revenue came to 918,004,377.60."),
          QStringLiteral("The Dutch summary gives 2.468.013 containers and 918.004.377,60 EUR in"),
          QStringLiteral("revenue, of which 41.560.218,90 EUR went to dredging the 14.250 m canal."),
          QStringLiteral("Cruise ships brought 1,087,650 passengers who spent 63,210,945.05 on"),
          QStringLiteral("shore; in Spain that is 63.210.945,05 EUR over 1.087.650 stays."),
          QStringLiteral("The new crane lifts 2,150 tonnes, moves 35,800 boxes a month and cost"),
          QStringLiteral("7.985.000,00 EUR, or 8,703,650.00 dollars at 1.09 to the euro.")}},
    };
}

// Whether fontconfig knows the face: xterm would draw another in its place.
bool faceInstalled(const QString& face)
{
    QProcess list;
    list.start(QStringLiteral("fc-list"), {QStringLiteral(":family=") + face, QStringLiteral("family")});
    return list.waitForFinished(10000) && !list.readAllStandardOutput().trimmed().isEmpty();
}

// The fonts in the order that alternates them between the halves: even places tuned, odd held out.
// A face that is not installed keeps its places, and its cells are left out (said on stderr).
QList<Terminal> terminalFonts()
{
    QList<Terminal> fonts;
    for (const char* core : {"6x10", "6x12", "6x13", "6x13bold", "7x13", "7x14", "8x13", "8x16", "9x15", "10x20"})
        fonts << RealProgramDesktop::terminal(QString::fromLatin1(core), {}, 0, false);
    for (const char* face : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono"}) {
        for (const int points : {9, 10, 11, 12})
            fonts << RealProgramDesktop::terminal({}, QString::fromLatin1(face), points, false);
    }
    return fonts;
}

bool shownHere(const Terminal& t)
{
    static QHash<QString, bool> known;
    if (t.coreFont.isEmpty() && !known.contains(t.face)) {
        known.insert(t.face, faceInstalled(t.face));
        if (!known.value(t.face))
            std::fprintf(stderr, "%s is not installed: its cells are left out\n", qPrintable(t.face));
    }
    return !t.coreFont.isEmpty() || known.value(t.face);
}

QString fontName(const Terminal& t)
{
    return t.coreFont.isEmpty() ? QStringLiteral("%1 %2").arg(t.face).arg(t.pointSize) : t.coreFont;
}

// A window's shown lines with the kind of each: the title bar (and an editor's menu and warning
// bars) first, then the texts' non-blank lines in order.
QStringList kindsOf(const RealProgramDesktop::Shown& window, const QList<Text>& shown)
{
    QStringList kinds;
    for (const Text& text : shown) {
        for (const QString& line : text.lines) {
            if (!line.trimmed().isEmpty())
                kinds << text.kind;
        }
    }
    while (kinds.size() < window.lines.size())
        kinds.prepend(kinds.size() + 1 == window.lines.size() ? QStringLiteral("title") : QStringLiteral("menu"));
    return kinds;
}

Terminal terminalShowing(Terminal t, const QList<Text>& shown, bool reverse)
{
    t.reverse = reverse;
    t.lines.clear();
    for (const Text& text : shown) {
        if (!t.lines.isEmpty())
            t.lines << QString();
        t.lines += text.lines;
    }
    t.columns = 80;
    t.rows = int(t.lines.size()) + 1;
    t.title = QStringLiteral("xterm: %1").arg(fontName(t));
    return t;
}

OcrMatrixCell cellOf(RealProgramDesktop& desktop, const QString& program, const QString& font, bool reverse,
                     bool heldOut, const QStringList& kinds)
{
    OcrMatrixCell cell;
    cell.program = program;
    cell.font = font;
    cell.theme = reverse ? QStringLiteral("dark") : QStringLiteral("light");
    cell.heldOut = heldOut;
    cell.screen = desktop.grab();
    cell.frames = desktop.frames();
    cell.client = desktop.windows().last().client;
    cell.lines = desktop.lines();
    cell.kinds = kinds;
    return cell;
}

bool fail(RealProgramDesktop& desktop, const QString& what, QString* error)
{
    *error = what + QStringLiteral(": ") + desktop.errorString();
    return false;
}

// Each terminal font light and dark on a 1920 x 1080 desktop.
bool terminals(const OcrRealMatrixSet::Options& options, const std::function<void(const OcrMatrixCell&)>& visit,
               QString* error)
{
    RealProgramDesktop desktop(QSize(1920, 1080));
    if (!desktop.start())
        return fail(desktop, QStringLiteral("desktop"), error);
    const QList<Terminal> fonts = terminalFonts();
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        if (!fontName(fonts.at(i)).contains(options.only) || !shownHere(fonts.at(i)))
            continue;
        const bool heldOut = i % 2 == 1;
        const QList<Text> shown = texts(heldOut);
        for (const bool reverse : {false, true}) {
            if (!desktop.showTerminal(terminalShowing(fonts.at(i), shown, reverse)))
                return fail(desktop, fontName(fonts.at(i)), error);
            visit(cellOf(desktop, QStringLiteral("xterm"), fontName(fonts.at(i)), reverse, heldOut,
                         kindsOf(desktop.windows().last(), shown)));
            desktop.closeWindows();
        }
    }
    return true;
}

// The editor in its two faces, prose and code: DejaVu Sans 11 px light on dark (tuned), DejaVu
// Serif 14 px dark on light (held out).
bool editors(const OcrRealMatrixSet::Options& options, const std::function<void(const OcrMatrixCell&)>& visit,
             QString* error)
{
    RealProgramDesktop desktop(QSize(1920, 1080));
    if (!desktop.start())
        return fail(desktop, QStringLiteral("desktop"), error);
    struct Face {
        QString font;
        QString colours;
        bool heldOut;
    };
    for (const Face& face : {Face{QStringLiteral("DejaVu Sans 11px"), QStringLiteral("oblivion"), false},
                             Face{QStringLiteral("DejaVu Serif 14px"), QStringLiteral("classic"), true}}) {
        if (!face.font.contains(options.only))
            continue;
        QList<Text> shown;
        for (const Text& text : texts(face.heldOut)) {
            if (text.kind == QLatin1String("prose") || text.kind == QLatin1String("code"))
                shown << text;
        }
        RealProgramDesktop::Editor editor;
        editor.fileName = QStringLiteral("report.txt");
        editor.font = face.font;
        editor.colours = face.colours;
        editor.frame = QRect(40, 30, 1200, 700);
        for (const Text& text : shown)
            editor.lines += text.lines;
        if (!desktop.showEditor(editor))
            return fail(desktop, face.font, error);
        visit(cellOf(desktop, QStringLiteral("mousepad"), face.font, face.colours == QLatin1String("oblivion"), face.heldOut,
                     kindsOf(desktop.windows().last(), shown)));
        desktop.closeWindows();
    }
    return true;
}

// Two terminals tiled edge to edge, captured, saved as PNG and shown by an image viewer: the
// picture of a capture read again from the screen.
bool viewers(const OcrRealMatrixSet::Options& options, const std::function<void(const OcrMatrixCell&)>& visit,
             QString* error)
{
    RealProgramDesktop desktop(QSize(1920, 1080));
    if (!desktop.start())
        return fail(desktop, QStringLiteral("desktop"), error);
    const QList<Terminal> fonts = terminalFonts();
    // A core font and a face of each half.
    for (const qsizetype i : {qsizetype(2), qsizetype(5), qsizetype(10), qsizetype(15)}) {
        if (!fontName(fonts.at(i)).contains(options.only) || !shownHere(fonts.at(i)))
            continue;
        const bool heldOut = i % 2 == 1;
        const bool reverse = i % 4 >= 2;
        const QList<Text> all = texts(heldOut);
        QList<Text> tiles{all.at(4), all.at(1)};
        QStringList kinds;
        for (qsizetype t = 0; t < tiles.size(); ++t) {
            Terminal terminal = terminalShowing(fonts.at(i), {tiles.at(t)}, reverse);
            terminal.title = QStringLiteral("term%1:~/report").arg(t + 1);
            terminal.besidePrevious = t > 0;
            if (!desktop.showTerminal(terminal))
                return fail(desktop, fontName(fonts.at(i)), error);
            kinds += kindsOf(desktop.windows().last(), {tiles.at(t)});
        }
        QRect tiled;
        for (const QRect& frame : desktop.frames())
            tiled |= frame;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        desktop.grab(tiled).save(&buffer, "PNG");
        QImage saved;
        saved.loadFromData(png, "PNG");
        QList<Line> lines = desktop.lines();
        desktop.closeWindows();

        E2eImageWindow viewer(desktop.display(), QRect(QPoint(120, 90), saved.size()), saved,
                              QStringLiteral("capture.png - Image Viewer"));
        // Shown once the window manager has framed it and its place shows the picture.
        QRect place;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 8000) {
            QThread::msleep(100);
            xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
                viewer.c, xcb_translate_coordinates(viewer.c, viewer.window, xcb_setup_roots_iterator(xcb_get_setup(viewer.c)).data->root, 0, 0),
                nullptr);
            if (origin)
                place = QRect(QPoint(origin->dst_x, origin->dst_y), saved.size());
            std::free(origin);
            if (!place.isEmpty() && desktop.grab(place).convertToFormat(QImage::Format_RGB32) == saved.convertToFormat(QImage::Format_RGB32))
                break;
            place = QRect();
        }
        if (place.isEmpty()) {
            *error = QStringLiteral("the viewer did not show the capture of ") + fontName(fonts.at(i));
            return false;
        }
        OcrMatrixCell cell;
        cell.program = QStringLiteral("viewer");
        cell.font = fontName(fonts.at(i));
        cell.theme = reverse ? QStringLiteral("dark") : QStringLiteral("light");
        cell.heldOut = heldOut;
        cell.screen = desktop.grab();
        cell.client = place;
        cell.frames = {place};
        for (Line& line : lines)
            line.box.translate(place.topLeft() - tiled.topLeft());
        cell.lines = lines;
        cell.kinds = kinds;
        visit(cell);
    }
    return true;
}

// A few terminals on a whole 8K screen, two of each half.
bool screens8k(const OcrRealMatrixSet::Options& options, const std::function<void(const OcrMatrixCell&)>& visit,
               QString* error)
{
    RealProgramDesktop desktop(QSize(7680, 4320));
    if (!desktop.start())
        return fail(desktop, QStringLiteral("8K desktop"), error);
    const QList<Terminal> fonts = terminalFonts();
    for (const qsizetype i : {qsizetype(2), qsizetype(3), qsizetype(12), qsizetype(17)}) {
        if (!fontName(fonts.at(i)).contains(options.only) || !shownHere(fonts.at(i)))
            continue;
        const bool heldOut = i % 2 == 1;
        const bool reverse = i % 4 >= 2;
        const QList<Text> shown = texts(heldOut);
        Terminal terminal = terminalShowing(fonts.at(i), shown, reverse);
        terminal.position = QPoint(2400, 1300);
        if (!desktop.showTerminal(terminal))
            return fail(desktop, fontName(fonts.at(i)), error);
        visit(cellOf(desktop, QStringLiteral("xterm-8k"), fontName(fonts.at(i)), reverse, heldOut,
                     kindsOf(desktop.windows().last(), shown)));
        desktop.closeWindows();
    }
    return true;
}

} // namespace

bool OcrRealMatrixSet::forEachCell(const Options& options, const std::function<void(const OcrMatrixCell&)>& visit,
                                   QString* error)
{
    if (!terminals(options, visit, error) || !editors(options, visit, error))
        return false;
    if (options.viewer && !viewers(options, visit, error))
        return false;
    return !options.screen8k || screens8k(options, visit, error);
}
