#include "OcrRealScreenSet.h"

#include "support/RealProgramDesktop.h"

#include <cstdio>

namespace {

using Terminal = RealProgramDesktop::Terminal;

Terminal terminal(const QString& coreFont, const QString& face, double points, bool reverse, int columns, int rows)
{
    Terminal t;
    t.coreFont = coreFont;
    t.face = face;
    t.pointSize = points;
    t.reverse = reverse;
    t.columns = columns;
    t.rows = rows;
    return t;
}

struct Screen {
    QString name;
    QString kind;
    QList<Terminal> terminals;
};

// A selection of the kind a user drags: the first window's text, at most 920 x 500.
QRect selectionOf(const RealProgramDesktop::Shown& window)
{
    return QRect(window.client.topLeft(), QSize(std::min(920, window.client.width()), std::min(500, window.client.height())));
}

} // namespace

QList<OcrWholeScreenSample> OcrRealScreenSet::build()
{
    const QStringList ps{QStringLiteral("-eo"), QStringLiteral("user,pid,pcpu,pmem,vsz,rss,stat,comm")};
    QList<Screen> screens;
    auto listing = [&](const QString& name, Terminal t, const QString& program, const QStringList& arguments) {
        t.title = QString(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))).left(40);
        t.lines = RealProgramDesktop::commandLines(program, arguments, t.columns);
        screens.append({name, QStringLiteral("real-listing"), {t}});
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
        screens.append({name, QStringLiteral("real-text"), {t}});
    };
    page(QStringLiteral("man-ls-8x13"), terminal(QStringLiteral("8x13"), {}, 0, false, 100, 50),
         RealProgramDesktop::commandLines(QStringLiteral("man"), {QStringLiteral("-P"), QStringLiteral("cat"), QStringLiteral("ls")}, 100));
    page(QStringLiteral("gpl-dejavu11-dark"), terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, true, 90, 40),
         RealProgramDesktop::fileLines(QStringLiteral("/usr/share/common-licenses/GPL-3")));
    page(QStringLiteral("stdio-h-liberation10"), terminal({}, QStringLiteral("Liberation Mono"), 10, false, 110, 45),
         RealProgramDesktop::fileLines(QStringLiteral("/usr/include/stdio.h")).mid(20));

    // Three short terminals edge to edge, title bars level, the dark desktop below.
    QStringList licence = RealProgramDesktop::fileLines(QStringLiteral("/usr/share/common-licenses/Apache-2.0"));
    licence.removeIf([](const QString& line) { return line.trimmed().size() < 20; });
    auto tiles = [&](const QString& name, const Terminal& font) {
        QList<Terminal> three;
        for (int i = 0; i < 3; ++i) {
            Terminal t = font;
            t.title = QStringLiteral("term%1:~/project%1").arg(i + 1);
            t.besidePrevious = i > 0;
            for (int j = 0; j < t.rows; ++j)
                t.lines << licence.value(20 * i + 3 * j).trimmed();
            three << t;
        }
        screens.append({name, QStringLiteral("real-tiled"), three});
    };
    tiles(QStringLiteral("tiled-dejavu11"), terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, false, 52, 6));
    tiles(QStringLiteral("tiled-9x15-dark"), terminal(QStringLiteral("9x15"), {}, 0, true, 52, 6));
    tiles(QStringLiteral("tiled-liberation9-dark"), terminal({}, QStringLiteral("Liberation Mono"), 9, true, 70, 6));

    RealProgramDesktop desktop(QSize(1920, 1080));
    if (!desktop.start()) {
        std::fprintf(stderr, "real-program screens left out: %s\n", qPrintable(desktop.errorString()));
        return {};
    }
    QList<OcrWholeScreenSample> samples;
    for (const Screen& screen : screens) {
        bool shown = true;
        for (const Terminal& t : screen.terminals)
            shown = shown && desktop.showTerminal(t);
        if (!shown) {
            std::fprintf(stderr, "%s left out: %s\n", qPrintable(screen.name), qPrintable(desktop.errorString()));
            desktop.closeWindows();
            continue;
        }
        const QImage image = desktop.grab();
        const QList<ScreenTextPicture::Line> lines = desktop.lines();
        const QList<QRect> frames = desktop.frames();
        const QList<QRect> scored = screen.terminals.size() > 1 ? frames : QList<QRect>();
        const QRect crop = selectionOf(desktop.windows().first());
        samples.append({QStringLiteral("real-") + screen.name, screen.kind, image, lines, crop, frames, scored});
        samples.append({QStringLiteral("real-") + screen.name + QStringLiteral("-nowin"), screen.kind + QStringLiteral("-nowin"),
                        image, lines, crop, {}, scored});
        if (screen.terminals.size() > 1) {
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
    return samples;
}
