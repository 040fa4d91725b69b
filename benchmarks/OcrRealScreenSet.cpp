#include "OcrRealScreenSet.h"

#include "support/RealProgramDesktop.h"

#include <cstdio>
#include <cstdlib>

namespace {

using Terminal = RealProgramDesktop::Terminal;
using Editor = RealProgramDesktop::Editor;

Terminal terminal(const QString& coreFont, const QString& face, double points, bool reverse, int columns, int rows)
{
    return RealProgramDesktop::terminal(coreFont, face, points, reverse, columns, rows);
}

struct Screen {
    QString name;
    QString kind;
    QList<Terminal> terminals;
    // Three terminals in the first one's font, edge to edge.
    bool tiled = false;
    QList<Editor> editors;
};

// A selection of the kind a user drags: the first window's text, at most 920 x 500.
QRect selectionOf(const RealProgramDesktop::Shown& window)
{
    return QRect(window.client.topLeft(), QSize(std::min(920, window.client.width()), std::min(500, window.client.height())));
}

// The screens as the programs show them, each with its lines; failure says which one was not.
void grabScreens(const QList<Screen>& screens, QList<OcrWholeScreenSample>* out, QString* failure)
{
    QList<OcrWholeScreenSample>& samples = *out;
    RealProgramDesktop desktop(QSize(1920, 1080));
    if (!desktop.start()) {
        std::fprintf(stderr, "real-program screens left out: %s\n", qPrintable(desktop.errorString()));
        return;
    }
    for (const Screen& screen : screens) {
        bool shown = true;
        if (screen.tiled) {
            shown = desktop.showTiledTerminals(screen.terminals.first(), screen.terminals.first().rows);
        } else {
            for (const Terminal& t : screen.terminals)
                shown = shown && desktop.showTerminal(t);
            for (const Editor& editor : screen.editors)
                shown = shown && desktop.showEditor(editor);
        }
        if (!shown) {
            *failure = screen.name + QStringLiteral(" not shown as drawn: ") + desktop.errorString();
            return;
        }
        const QImage image = desktop.grab();
        const QList<ScreenTextPicture::Line> lines = desktop.lines();
        const QList<QRect> frames = desktop.frames();
        const QList<QRect> scored = screen.tiled ? frames : QList<QRect>();
        const QRect crop = selectionOf(desktop.windows().first());
        samples.append({QStringLiteral("real-") + screen.name, screen.kind, image, lines, crop, frames, scored});
        samples.append({QStringLiteral("real-") + screen.name + QStringLiteral("-nowin"), screen.kind + QStringLiteral("-nowin"),
                        image, lines, crop, {}, scored});
        if (screen.tiled) {
            // Tiles cut to their frames, as a selection or a pin of the windows alone: no desktop
            // around them, the cut at their bottom edge.
            QRect tiled;
            for (const QRect& frame : frames)
                tiled |= frame;
            const QPoint origin = tiled.topLeft();
            QList<ScreenTextPicture::Line> shifted = lines;
            for (ScreenTextPicture::Line& line : shifted)
                line.box.translate(-origin);
            QList<QRect> cutFrames;
            for (const QRect& frame : frames)
                cutFrames << frame.translated(-origin);
            const QRect cutCrop = crop.translated(-origin) & QRect(QPoint(0, 0), tiled.size());
            samples.append({QStringLiteral("real-") + screen.name + QStringLiteral("-cut-nowin"),
                            screen.kind + QStringLiteral("-cut-nowin"), image.copy(tiled), shifted, cutCrop, {}, cutFrames});
        }
        desktop.closeWindows();
    }
}

} // namespace

QList<OcrWholeScreenSample> OcrRealScreenSet::build()
{
    const QStringList ps{QStringLiteral("-eo"), QStringLiteral("user,pid,pcpu,pmem,vsz,rss,stat,comm")};
    QList<Screen> screens;
    auto listing = [&](const QString& name, Terminal t, const QString& program, const QStringList& arguments) {
        t.title = QString(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))).left(40);
        t.lines = RealProgramDesktop::commandLines(program, arguments, t.columns);
        screens.append({name, QStringLiteral("real-listing"), {t}, false, {}});
    };
    listing(QStringLiteral("dpkg-l-liberation9-dark"), terminal({}, QStringLiteral("Liberation Mono"), 9, true, 150, 50),
            QStringLiteral("dpkg"), {QStringLiteral("-l")});
    listing(QStringLiteral("dpkg-l-6x13"), terminal(QStringLiteral("6x13"), {}, 0, false, 150, 60), QStringLiteral("dpkg"),
            {QStringLiteral("-l")});
    listing(QStringLiteral("df-h-9x15"), terminal(QStringLiteral("9x15"), {}, 0, false, 100, 30), QStringLiteral("df"),
            {QStringLiteral("-h")});
    listing(QStringLiteral("ps-dejavu10"), terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, false, 110, 40),
            QStringLiteral("ps"), ps);
    listing(QStringLiteral("ps-7x13-dark"), terminal(QStringLiteral("7x13"), {}, 0, true, 110, 40), QStringLiteral("ps"), ps);

    auto page = [&](const QString& name, Terminal t, const QStringList& lines) {
        t.title = name;
        t.lines = lines;
        screens.append({name, QStringLiteral("real-text"), {t}, false, {}});
    };
    page(QStringLiteral("man-ls-8x13"), terminal(QStringLiteral("8x13"), {}, 0, false, 100, 50),
         RealProgramDesktop::commandLines(QStringLiteral("man"), {QStringLiteral("-P"), QStringLiteral("cat"), QStringLiteral("ls")}, 100));
    page(QStringLiteral("gpl-dejavu11-dark"), terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, true, 90, 40),
         RealProgramDesktop::fileLines(QStringLiteral("/usr/share/common-licenses/GPL-3")));
    page(QStringLiteral("stdio-h-liberation10"), terminal({}, QStringLiteral("Liberation Mono"), 10, false, 110, 45),
         RealProgramDesktop::fileLines(QStringLiteral("/usr/include/stdio.h")).mid(20));

    // Three short terminals edge to edge, title bars level, the dark desktop below.
    auto tiles = [&](const QString& name, const Terminal& font) {
        screens.append({name, QStringLiteral("real-tiled"), {font}, true, {}});
    };
    tiles(QStringLiteral("tiled-dejavu11"), terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, false, 52, 6));
    tiles(QStringLiteral("tiled-9x15-dark"), terminal(QStringLiteral("9x15"), {}, 0, true, 52, 6));
    tiles(QStringLiteral("tiled-liberation9-dark"), terminal({}, QStringLiteral("Liberation Mono"), 9, true, 70, 6));

    // The GTK editor with code and with prose, its menus and bars around the text.
    auto edited = [&](const QString& name, const QString& fileName, const QStringList& lines) {
        Editor editor;
        editor.fileName = fileName;
        editor.lines = lines;
        editor.frame = QRect(40, 30, 1200, 900);
        screens.append({name, QStringLiteral("real-editor"), {}, false, {editor}});
    };
    edited(QStringLiteral("mousepad-stdio-h"), QStringLiteral("stdio.h"),
           RealProgramDesktop::fileLines(QStringLiteral("/usr/include/stdio.h")).mid(60, 40));
    edited(QStringLiteral("mousepad-gpl"), QStringLiteral("GPL-3"),
           RealProgramDesktop::fileLines(QStringLiteral("/usr/share/common-licenses/GPL-3")).mid(10, 40));

    QList<OcrWholeScreenSample> samples;
    // Scores against lines the screen does not show would mislead: a screen not shown as drawn
    // stops the benchmark, once its programs are gone.
    QString failure;
    grabScreens(screens, &samples, &failure);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        std::exit(1);
    }
    return samples;
}
