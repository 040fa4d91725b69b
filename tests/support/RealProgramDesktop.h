#pragma once

#include "support/ScreenTextPicture.h"
#include "support/PrivateXDesktop.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

// Real program windows on an X desktop, for recognition tests and benchmarks that read what a
// user's screen shows rather than text drawn in code: xterm in X core fonts and in FreeType faces,
// light or reverse, and the GTK editor mousepad, under openbox on a dark desktop. Each window is
// shown with a given text, waited for until it is drawn, and reported with its frame (title bar
// and borders included) and the text lines it shows, each with its box on the screen. The screen
// is grabbed from the X server: the pixels a capture of that desktop gets.
//
//     RealProgramDesktop desktop(QSize(1920, 1080));
//     QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
//     RealProgramDesktop::Terminal t;
//     t.coreFont = "6x13";
//     t.lines = RealProgramDesktop::commandLines("dpkg", {"-l"}, t.columns);
//     QVERIFY2(desktop.showTerminal(t), qPrintable(desktop.errorString()));
//     const QImage screen = desktop.grab();
//     desktop.windows().first().lines; // what the window shows, top to bottom
//
// Every program started here is stopped by its process id when the desktop goes.
class RealProgramDesktop
{
public:
    using Line = ScreenTextPicture::Line;

    // The shapes xterm draws its cursor in (DECSCUSR, steady): a box, hollow where the window has
    // no focus; a line under the cell; a bar at its left.
    enum class CursorShape { Block, Underline, Bar };
    // Where the cursor stands: under the last line at its first column; right after the last
    // line's text (output without a final line feed); a blank cell after it (a shell's prompt
    // waiting); over the last line's third letter from its end (the cursor moved back into it).
    enum class CursorPlace { NextLine, AfterText, AfterSpace, OnLetter };

    struct Terminal {
        QString title = QStringLiteral("xterm");
        // An X core font ("6x13", "9x15"); empty: the FreeType face below.
        QString coreFont;
        QString face = QStringLiteral("DejaVu Sans Mono");
        double pointSize = 11;
        bool reverse = false; // -rv: light text on a dark background
        int columns = 80;
        int rows = 24;
        // Where the frame's top-left corner goes; with besidePrevious, right of the frame of the
        // window shown before, tops level (openbox tiles so, edge to edge).
        QPoint position;
        bool besidePrevious = false;
        // The text it shows, from its first row; lines past its width or height are cut as the
        // terminal cuts them (the shown lines say what remains).
        QStringList lines;
        // The terminal's cursor, of that shape and where it stands; hidden otherwise.
        bool cursor = false;
        CursorShape cursorShape = CursorShape::Block;
        CursorPlace cursorPlace = CursorPlace::NextLine;
    };
    // A terminal in an X core font, or in a FreeType face when coreFont is empty.
    static Terminal terminal(const QString& coreFont, const QString& face, double pointSize, bool reverse,
                             int columns = 80, int rows = 24);

    struct Editor {
        QString fileName = QStringLiteral("notes.txt");
        QStringList lines;
        QRect frame = QRect(0, 0, 900, 600);
        // The text's font as Pango names it ("DejaVu Serif 14px"), and the colours' style scheme
        // ("oblivion": light on dark); empty: the editor's own.
        QString font;
        QString colours;
    };

    struct Shown {
        QString title;
        QRect frame;  // the window manager's frame on the desktop
        QRect client; // the program's own window inside it
        // The non-blank lines the window shows, trailing spaces cut, top to bottom, the title
        // first (its box: the title bar); an editor's menu bar and warning bar come next.
        QList<Line> lines;
        QStringList texts() const;
    };

    // Its own X server of that size with openbox and a dark desktop.
    explicit RealProgramDesktop(const QSize& screen = QSize(1920, 1080), const QColor& desktop = QColor(0x1e2430));
    // On a desktop started elsewhere (an end-to-end test's): environment carries its DISPLAY.
    // With a valid colour the desktop's background is painted in it.
    explicit RealProgramDesktop(const QProcessEnvironment& environment, const QColor& desktop = QColor());
    ~RealProgramDesktop();
    RealProgramDesktop(const RealProgramDesktop&) = delete;
    RealProgramDesktop& operator=(const RealProgramDesktop&) = delete;

    bool start();
    QString errorString() const { return m_error; }
    QString display() const { return m_environment.value(QStringLiteral("DISPLAY")); }

    // Each returns once the window is drawn; false with a reason when it did not come.
    bool showTerminal(const Terminal& terminal);
    bool showEditor(const Editor& editor);
    // Three short terminals in this font, `rows` lines of a licence each, edge to edge from the
    // top-left corner, title bars level: the desktop a tiled reading is tried on.
    bool showTiledTerminals(const Terminal& font, int rows = 6);
    // The windows shown, in the order shown.
    const QList<Shown>& windows() const { return m_shown; }
    // Their frames topmost first, as a capture of the desktop knows them.
    QList<QRect> frames() const;
    // All shown lines, window by window.
    QList<Line> lines() const;
    QImage grab(const QRect& rect = QRect()) const;
    // Stops the windows shown so far; the desktop stays.
    void closeWindows();
    // The desktop's background painted in colour from now on; without one, in its own again.
    void paintDesktop(const QColor& colour = QColor());

    // Texts nobody here wrote: a command's output (run with COLUMNS set to the width it is
    // formatted for) or a file's lines, tabs set every 8 columns.
    static QStringList commandLines(const QString& program, const QStringList& arguments, int columns = 80);
    static QStringList fileLines(const QString& path);

private:
    struct Connection;
    bool startProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& extra = QProcessEnvironment());
    quint32 waitForWindow(qint64 pid);
    // Until two grabs of the area a moment apart are alike and show what ready looks for in the
    // grab: a program under load maps its window well before it draws its text.
    bool waitUntilDrawn(const QRect& area, const std::function<bool(const QImage&)>& ready);
    bool placeOf(quint32 window, QRect* frame, QRect* client) const;
    QString writeFile(const QString& name, const QStringList& lines, bool finalLineFeed);

    QSize m_screen;
    QColor m_desktop;
    bool m_ownServer = false;
    QProcessEnvironment m_environment;
    QTemporaryDir m_folder;
    std::unique_ptr<PrivateXDesktop> m_server;
    std::unique_ptr<Connection> m_x;
    std::vector<std::unique_ptr<QProcess>> m_programs;
    QList<Shown> m_shown;
    QString m_error;
};
