/*
 * Runs real programs on an X display and reports what text they show and where. start() makes the
 * connection that everything after it uses. showTerminal() and showEditor() each write a text
 * file, start the program, find its window by process id, wait until the picture settles and then
 * add a Shown entry with the frame, the client area and a box for each line. Terminal boxes are
 * computed from the character grid, editor boxes are measured from the drawn ink. m_programs holds
 * the processes and m_shown the results, both in starting order, and closeWindows() empties both.
 */
#include "support/RealProgramDesktop.h"

#include "support/ChildProcessLifetime.h"
#include "support/X11ScreenGrab.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <unistd.h>
#include <cstdlib>

namespace {

constexpr int kWindowWaitMs = 15000;
// Under a heavy load a terminal has taken more than eight seconds to print its text, and a
// whole screen more than thirty to settle.
constexpr int kDrawnWaitMs = 60000;
// xterm's inner border around its character cells (its internalBorder resource).
constexpr int kTerminalBorder = 2;

// A line as a terminal shows it: overstrikes (a manual page's bold) as their letter, tabs to the
// next multiple of 8, other control characters left out.
QString terminalText(const QString& raw)
{
    QString text;
    for (const QChar c : raw) {
        if (c == QLatin1Char('\b')) {
            // chop() on an empty text does nothing, so a leading backspace is ignored. "N\bN"
            // comes out as "N" and "_\bx" as "x".
            text.chop(1);
        } else if (c == QLatin1Char('\t')) {
            // After 3 characters a tab adds 5 spaces, at column 8 a full 8. It relies on text
            // holding one character per column.
            text += QString(8 - text.size() % 8, QLatin1Char(' '));
        } else if (c.unicode() >= 0x20) {
            text += c;
        }
    }
    return text;
}

QString rightTrimmed(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// The rows of text a window draws, top to bottom, each as the box of its ink. A pixel is ink when
// it stands out from its row's commonest colour (a menu's, a bar's or a page's ground), and only
// runs of ink clear of the window's sides count: a bar inset in the window has the window's colour
// at both ends of its rows, and a 1 px caret is no text. A row of only thin marks under the row
// above (underscores below the letters' baseline) belongs to that row.
QList<QRect> inkRows(const QImage& window)
{
    const QImage image = window.convertToFormat(QImage::Format_RGB32);
    // Three channels off by 16 each sum to 48 and still count as ground; one step more is ink.
    constexpr int kStandsOut = 48; // summed over the three channels
    auto differs = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > kStandsOut;
    };
    struct Row {
        int left = -1;
        int right = -1;
    };
    std::vector<Row> rows(size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QHash<QRgb, int> counts;
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x]];
        QRgb ground = line[0];
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                ground = it.key();
            }
        }
        int x = 0;
        while (x < image.width()) {
            if (!differs(line[x], ground)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && differs(line[x], ground))
                ++x;
            const bool atSide = start == 0 || x == image.width();
            if (atSide || x - start < 2)
                continue;
            Row& row = rows[size_t(y)];
            row.left = row.left < 0 ? start : std::min(row.left, start);
            row.right = std::max(row.right, x - 1);
        }
    }
    QList<QRect> found;
    for (int y = 0; y < image.height(); ++y) {
        if (rows[size_t(y)].left < 0)
            continue;
        QRect band(rows[size_t(y)].left, y, 1, 1);
        // The band grows over the following rows with ink. The row that ends it is blank, so the
        // outer loop's ++y may step over it.
        while (y < image.height() && rows[size_t(y)].left >= 0) {
            band |= QRect(QPoint(rows[size_t(y)].left, y), QPoint(rows[size_t(y)].right, y));
            ++y;
        }
        found << band;
    }
    // Thin rows (a third of the tallest or less) join the row above unless nearer to the row below:
    // underscores sit as low as descenders, midway between two rows of a code font.
    int tallest = 0;
    for (const QRect& band : found)
        tallest = std::max(tallest, band.height());
    for (qsizetype i = 1; i < found.size(); ++i) {
        // With a tallest band of 12, heights up to 4 count as thin and 5 does not (3 * 5 > 12).
        if (3 * found.at(i).height() > tallest)
            continue;
        const int above = found.at(i).top() - found.at(i - 1).bottom();
        // The last band has nothing below, so INT_MAX sends a thin one upwards; a tie goes up as
        // well.
        const int below = i + 1 < found.size() ? found.at(i + 1).top() - found.at(i).bottom() : INT_MAX;
        if (above <= below) {
            found[i - 1] |= found.at(i);
            found.removeAt(i--);
        }
    }
    return found;
}

} // namespace

// Owns the XCB connection for the desktop, with the two values placeOf() needs for its queries:
// the root window and the frame extents atom.
struct RealProgramDesktop::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t frameExtents = XCB_NONE;

    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }

    bool open(const QString& display)
    {
        c = xcb_connect(display.toLatin1().constData(), nullptr);
        // xcb_connect() returns an object even on failure, so the error flag has to be asked; the
        // destructor still disconnects it.
        if (!c || xcb_connection_has_error(c))
            return false;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const QByteArray name("_NET_FRAME_EXTENTS");
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
        frameExtents = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return true;
    }
};

QStringList RealProgramDesktop::Shown::texts() const
{
    QStringList out;
    for (const Line& line : lines)
        out << line.text;
    return out;
}

RealProgramDesktop::RealProgramDesktop(const QSize& screen, const QColor& desktop)
    : m_screen(screen), m_desktop(desktop), m_ownServer(true)
{
}

RealProgramDesktop::RealProgramDesktop(const QProcessEnvironment& environment, const QColor& desktop)
    : m_desktop(desktop), m_environment(environment)
{
}

// Programs and the connection are clients of the server, so it goes last.
RealProgramDesktop::~RealProgramDesktop()
{
    closeWindows();
    m_x.reset();
    m_server.reset();
}

bool RealProgramDesktop::start()
{
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    for (const char* tool : {"xterm", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            m_error = QString::fromLatin1(tool) + QStringLiteral(" is not installed (scripts/setup installs it)");
            return false;
        }
    }
    // Otherwise the environment is the caller's, and its DISPLAY must name a server that already
    // runs, with a window manager that sets frame extents.
    if (m_ownServer) {
        m_server = std::make_unique<PrivateXDesktop>(m_folder.path(), QList<QSize>{m_screen});
        if (!m_server->start()) {
            m_error = m_server->errorString();
            return false;
        }
        m_environment = m_server->environment();
    }
    // The text files are written as UTF-8, so the terminal has to run in a UTF-8 locale to show
    // them rightly.
    m_environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    m_x = std::make_unique<Connection>();
    if (!m_x->open(display())) {
        m_error = QStringLiteral("cannot connect to the X server ") + display();
        return false;
    }
    paintDesktop();
    return true;
}

void RealProgramDesktop::paintDesktop(const QColor& colour)
{
    QProcess root;
    root.setProcessEnvironment(m_environment);
    const QColor painted = colour.isValid() ? colour : m_desktop;
    if (!painted.isValid())
        return;
    root.start(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), painted.name()});
    root.waitForFinished(5000);
}

bool RealProgramDesktop::startProgram(const QString& program, const QStringList& arguments,
                                      const QProcessEnvironment& extra)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = m_environment;
    for (const QString& key : extra.keys())
        environment.insert(key, extra.value(key));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    ChildProcessLifetime::endWithTest(*process);
    process->start(program, arguments);
    const bool started = process->waitForStarted(5000);
    if (!started)
        m_error = program + QStringLiteral(" did not start: ") + process->errorString();
    m_programs.push_back(std::move(process));
    return started;
}

// Asks xdotool every 50 ms for visible windows of the process and returns the first that has a
// frame. Until the window manager has set the frame extents, placeOf() gives equal rectangles and
// the window is passed over, so the caller gets it decorated. Returns 0 when the time runs out.
quint32 RealProgramDesktop::waitForWindow(qint64 pid)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWindowWaitMs) {
        QProcess search;
        search.setProcessEnvironment(m_environment);
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
        search.waitForFinished(5000);
        const QList<QByteArray> ids = search.readAllStandardOutput().split('\n');
        for (const QByteArray& id : ids) {
            QRect frame;
            QRect client;
            // The top-level window with a frame around it, not a helper window of the toolkit.
            if (!id.trimmed().isEmpty() && placeOf(id.trimmed().toUInt(), &frame, &client) && frame != client)
                return id.trimmed().toUInt();
        }
        QThread::msleep(50);
    }
    return 0;
}

// Fills both rectangles in root window coordinates, or leaves them alone and returns false if the
// window is gone. Without usable frame extents the frame equals the client, which waitForWindow()
// reads as not framed yet.
bool RealProgramDesktop::placeOf(quint32 window, QRect* frame, QRect* client) const
{
    xcb_connection_t* c = m_x->c;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    // The geometry reply counts x and y from the parent, which may be the window manager's frame,
    // so the origin is translated to the root.
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, m_x->root, 0, 0), nullptr);
    xcb_get_property_reply_t* extents = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, m_x->frameExtents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    const bool known = geometry && origin;
    if (known) {
        *client = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        *frame = *client;
        // Four 32-bit values make 16 bytes: left, right, top, bottom. Extents of 5, 5, 25, 5
        // around a client at (5, 25) of 800 by 600 give a frame at (0, 0) of 810 by 630.
        if (extents && extents->format == 32 && xcb_get_property_value_length(extents) == 16) {
            const auto* e = static_cast<const quint32*>(xcb_get_property_value(extents));
            *frame = client->adjusted(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
        }
    }
    std::free(geometry);
    std::free(origin);
    std::free(extents);
    return known;
}

// Grabs the area every 200 ms until two grabs in a row are equal and ready() accepts the picture.
// Equality alone is not enough, since a window that has not drawn yet is still as well. At least
// two grabs are needed, because the first has nothing to match.
bool RealProgramDesktop::waitUntilDrawn(const QRect& area, const std::function<bool(const QImage&)>& ready)
{
    QImage last;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kDrawnWaitMs) {
        QThread::msleep(200);
        const QImage now = grab(area);
        if (!now.isNull() && now == last && ready(now))
            return true;
        last = now;
    }
    m_error = QStringLiteral("the window did not settle");
    return false;
}

// Returns the full path, or an empty string on failure. Lines are joined by line feeds with none
// after the last, unless finalLineFeed asks for it; showTerminal() uses that to place the cursor.
// A subfolder in the name must exist already.
QString RealProgramDesktop::writeFile(const QString& name, const QStringList& lines, bool finalLineFeed)
{
    const QString path = m_folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(lines.join(QLatin1Char('\n')).toUtf8());
    if (finalLineFeed)
        file.write("\n");
    return file.error() == QFileDevice::NoError ? path : QString();
}

// Shows the lines in an xterm and computes each line's box from the window's size and the grid. On
// failure nothing is added to m_shown, but a started process stays in m_programs for
// closeWindows() to end.
bool RealProgramDesktop::showTerminal(const Terminal& terminal)
{
    // What the terminal keeps of the text: its width of each line, its rows (one for the cursor).
    QStringList shown;
    for (const QString& raw : terminal.lines) {
        // With a cursor one row is kept free: 24 rows take 23 lines, so a final line feed does not
        // scroll the first one away.
        if (shown.size() == terminal.rows - (terminal.cursor ? 1 : 0))
            break;
        // Cut to the width because a wrapped line would push the later rows down, off the boxes
        // computed from their row numbers.
        shown << rightTrimmed(terminalText(raw).left(terminal.columns));
    }
    const bool nextLine = terminal.cursor && terminal.cursorPlace == CursorPlace::NextLine;
    const QString path = writeFile(QStringLiteral("terminal%1.txt").arg(m_programs.size()), shown, nextLine);
    if (path.isEmpty()) {
        m_error = QStringLiteral("cannot write the terminal's text");
        return false;
    }
    QPoint position = terminal.position;
    if (terminal.besidePrevious && !m_shown.isEmpty())
        position = QPoint(m_shown.last().frame.right() + 1, m_shown.last().frame.top());
    // With title operations off, the window keeps the given title, which is also reported as its
    // first line.
    QStringList arguments{QStringLiteral("-title"), terminal.title,
                          QStringLiteral("-geometry"),
                          QStringLiteral("%1x%2+%3+%4").arg(terminal.columns).arg(terminal.rows).arg(position.x()).arg(position.y()),
                          QStringLiteral("-xrm"), QStringLiteral("XTerm*allowTitleOps: false")};
    if (terminal.coreFont.isEmpty())
        arguments << QStringLiteral("-fa") << terminal.face << QStringLiteral("-fs") << QString::number(terminal.pointSize);
    else
        arguments << QStringLiteral("-fn") << terminal.coreFont;
    if (terminal.reverse)
        arguments << QStringLiteral("-rv");
    // The text, then nothing more: the shell stays so the window does.
    QString script = QStringLiteral("printf '\\033[?25l'; cat \"$1\"; exec sleep 100000");
    if (terminal.cursor) {
        // These are the steady shapes of the cursor escape sequence; a blinking one could keep
        // waitUntilDrawn() from seeing two equal pictures.
        const int shape = terminal.cursorShape == CursorShape::Block ? 2
            : terminal.cursorShape == CursorShape::Underline         ? 4
                                                                     : 6;
        // Moving back 3 cells after "hello" puts the cursor on its third letter.
        const QString back = terminal.cursorPlace == CursorPlace::OnLetter ? QStringLiteral("printf '\\033[3D'; ")
            : terminal.cursorPlace == CursorPlace::AfterSpace             ? QStringLiteral("printf ' '; ")
                                                                           : QString();
        script = QStringLiteral("printf '\\033[%1 q'; cat \"$1\"; %2exec sleep 100000").arg(shape).arg(back);
    }
    // The second "sh" becomes $0 and the path $1, so the path needs no quoting inside the script.
    arguments << QStringLiteral("-e") << QStringLiteral("sh") << QStringLiteral("-c") << script << QStringLiteral("sh") << path;
    if (!startProgram(QStringLiteral("xterm"), arguments))
        return false;
    const quint32 window = waitForWindow(m_programs.back()->processId());
    Shown result;
    result.title = terminal.title;
    if (!window || !placeOf(window, &result.frame, &result.client)) {
        m_error = QStringLiteral("xterm showed no window: ") + QString::fromLocal8Bit(m_programs.back()->readAll());
        return false;
    }
    // The character cells fill the window inside its inner border.
    const double cellWidth = double(result.client.width() - 2 * kTerminalBorder) / terminal.columns;
    // For 24 rows in a client 316 high a cell is (316 - 2 * 2) / 24 = 13 high. Fractions are kept,
    // so that rounding does not add up over the rows.
    const double cellHeight = double(result.client.height() - 2 * kTerminalBorder) / terminal.rows;
    // The title comes first, with the strip between frame top and client top as its box; printed()
    // below skips the first line because it is no row of cells.
    result.lines << Line{terminal.title, QRectF(result.frame.left(), result.frame.top(), result.frame.width(),
                                               result.client.top() - result.frame.top())};
    for (qsizetype row = 0; row < shown.size(); ++row) {
        const QString& text = shown.at(row);
        const QString trimmed = text.trimmed();
        // Blank rows give no line but still count in row, so later boxes stay in place.
        if (trimmed.isEmpty())
            continue;
        // Only white space precedes the first visible character, so its index is the indent. With
        // cells 6 wide, "int x" after 4 spaces starts 2 + 4 * 6 = 26 inside the client and is 5 *
        // 6 = 30 wide.
        const qsizetype indent = text.indexOf(trimmed.front());
        result.lines << Line{trimmed, QRectF(result.client.left() + kTerminalBorder + indent * cellWidth,
                                             result.client.top() + kTerminalBorder + row * cellHeight,
                                             trimmed.size() * cellWidth, cellHeight)};
    }
    // Each line's cells hold ink: a pixel unlike their first one, the ground.
    const auto printed = [&result](const QImage& frame) {
        return std::all_of(result.lines.begin() + 1, result.lines.end(), [&](const Line& line) {
            const QRect box = line.box.toAlignedRect().translated(-result.frame.topLeft()) & frame.rect();
            if (box.isEmpty())
                return false;
            const QRgb ground = frame.pixel(box.topLeft());
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    if (frame.pixel(x, y) != ground)
                        return true;
                }
            }
            return false;
        });
    };
    if (!waitUntilDrawn(result.frame, printed))
        return false;
    m_shown << result;
    return true;
}

RealProgramDesktop::Terminal RealProgramDesktop::terminal(const QString& coreFont, const QString& face, double pointSize,
                                                          bool reverse, int columns, int rows)
{
    Terminal t;
    t.coreFont = coreFont;
    t.face = face;
    t.pointSize = pointSize;
    t.reverse = reverse;
    t.columns = columns;
    t.rows = rows;
    return t;
}

bool RealProgramDesktop::showTiledTerminals(const Terminal& font, int rows)
{
    QStringList licence = fileLines(QStringLiteral("/usr/share/common-licenses/Apache-2.0"));
    licence.removeIf([](const QString& line) { return line.trimmed().size() < 20; });
    for (int i = 0; i < 3; ++i) {
        Terminal t = font;
        t.title = QStringLiteral("term%1:~/project%1").arg(i + 1);
        t.rows = rows;
        t.besidePrevious = i > 0;
        t.lines.clear();
        for (int j = 0; j < rows; ++j)
            t.lines << licence.value(20 * i + 3 * j).trimmed();
        if (!showTerminal(t))
            return false;
    }
    return true;
}

// Shows the text in mousepad, moves its window to the asked frame and measures where each line is
// drawn. The texts expected, menu bar first, are paired one by one with the rows of ink found, so
// a count that differs is an error and not a guess.
bool RealProgramDesktop::showEditor(const Editor& editor)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mousepad")).isEmpty()) {
        m_error = QStringLiteral("mousepad is not installed (scripts/setup installs it)");
        return false;
    }
    // mousepad shows the file's whole path in its title: a folder named after the text keeps that
    // title the same from run to run, where a random folder's name read differently each time.
    const QByteArray text = editor.lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    const QByteArray named = editor.fileName.toUtf8() + '\0' + text;
    const QByteArray key = QCryptographicHash::hash(named, QCryptographicHash::Sha1).toHex().left(8);
    const QString folder = QDir::tempPath() + QStringLiteral("/lmscreen-editor-") + QString::fromLatin1(key);
    QString path = folder + QLatin1Char('/') + editor.fileName;
    // The folder is shared by runs with the same name and text; QSaveFile renames the finished
    // file into place, so another run does not meet a half-written one.
    QSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        path.clear();
    // Its font and colours from settings of its own, in a file no other program reads.
    QProcessEnvironment settings;
    if (!editor.font.isEmpty() || !editor.colours.isEmpty()) {
        const QString config = QStringLiteral("editor-settings%1").arg(m_programs.size());
        QStringList keys{QStringLiteral("[org/xfce/mousepad/preferences/view]")};
        if (!editor.font.isEmpty())
            keys << QStringLiteral("use-default-monospace-font=false") << QStringLiteral("font-name='%1'").arg(editor.font);
        if (!editor.colours.isEmpty())
            keys << QStringLiteral("color-scheme='%1'").arg(editor.colours);
        QDir(m_folder.path()).mkpath(config + QStringLiteral("/glib-2.0/settings"));
        if (writeFile(config + QStringLiteral("/glib-2.0/settings/keyfile"), keys, true).isEmpty())
            return false;
        // The keyfile backend looks for glib-2.0/settings/keyfile under XDG_CONFIG_HOME, so the
        // two variables only work together.
        settings.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        settings.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(config));
    }
    // Without --disable-server a mousepad already running could open the file itself, and the
    // window would not belong to this process id.
    if (path.isEmpty() || !startProgram(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), path}, settings))
        return false;
    const quint32 window = waitForWindow(m_programs.back()->processId());
    Shown result;
    if (!window || !placeOf(window, &result.frame, &result.client)) {
        m_error = QStringLiteral("mousepad showed no window: ") + QString::fromLocal8Bit(m_programs.back()->readAll());
        return false;
    }
    // Its frame where asked: the client inside the frame's borders.
    const QMargins border(result.client.left() - result.frame.left(), result.client.top() - result.frame.top(),
                          result.frame.right() - result.client.right(), result.frame.bottom() - result.client.bottom());
    // xdotool is given the client's size but the frame's corner. A frame of 800 by 600 with
    // borders of 5, 25, 5 and 5 leaves 790 by 570.
    const QRect client = editor.frame.marginsRemoved(border);
    QProcess move;
    move.setProcessEnvironment(m_environment);
    move.start(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QString::number(window), QString::number(client.width()),
                                           QString::number(client.height()), QStringLiteral("windowmove"), QString::number(window),
                                           QString::number(editor.frame.x()), QString::number(editor.frame.y())});
    move.waitForFinished(5000);
    QElapsedTimer timer;
    timer.start();
    // placeOf() refreshes both rectangles on each pass. If the window manager settles for another
    // place the wait runs out, and the boxes follow the place the window really has.
    while (timer.elapsed() < kWindowWaitMs && placeOf(window, &result.frame, &result.client) && result.frame != editor.frame)
        QThread::msleep(50);
    // mousepad names the file by its whole path.
    result.title = path + QStringLiteral(" - Mousepad");
    result.lines << Line{result.title, QRectF(result.frame.left(), result.frame.top(), result.frame.width(),
                                              result.client.top() - result.frame.top())};
    // Above the text: the menu bar, and for root the editor's warning bar.
    QStringList texts{QStringLiteral("File Edit Search View Document Help")};
    if (::geteuid() == 0)
        texts << QStringLiteral("Warning: you are using the root account. You may harm your system.");
    for (const QString& line : editor.lines) {
        // Blank lines are left out, since they draw no ink and would upset the count.
        const QString text = terminalText(line).trimmed();
        if (!text.isEmpty())
            texts << text;
    }
    // Each text where the window draws it: its rows of ink, top to bottom.
    const QRect clientInFrame = result.client.translated(-result.frame.topLeft());
    const bool drawn = waitUntilDrawn(result.frame, [&](const QImage& frame) {
        return inkRows(frame.copy(clientInFrame)).size() == texts.size();
    });
    // Grabbed again even after a timeout, so that the message can name the rows found, which tells
    // more than that the window did not settle.
    const QList<QRect> rows = inkRows(grab(result.client));
    if (rows.size() != texts.size()) {
        QStringList found;
        for (const QRect& row : rows)
            found << QStringLiteral("%1+%2").arg(row.top()).arg(row.height());
        m_error = QStringLiteral("mousepad drew %1 rows of text for its %2 lines (rows at %3)")
                      .arg(rows.size())
                      .arg(texts.size())
                      .arg(found.join(QLatin1Char(' ')));
        return false;
    }
    if (!drawn)
        return false;
    // Rows count from the client's corner and are moved to screen coordinates. The boxes hug the
    // ink, unlike the full cells of a terminal.
    for (qsizetype i = 0; i < texts.size(); ++i)
        result.lines << Line{texts.at(i), QRectF(rows.at(i).translated(result.client.topLeft()))};
    m_shown << result;
    return true;
}

// Newest window first, the reverse of lines().
QList<QRect> RealProgramDesktop::frames() const
{
    QList<QRect> frames;
    for (const Shown& shown : m_shown)
        frames.prepend(shown.frame);
    return frames;
}

QList<RealProgramDesktop::Line> RealProgramDesktop::lines() const
{
    QList<Line> all;
    for (const Shown& shown : m_shown)
        all += shown.lines;
    return all;
}

QImage RealProgramDesktop::grab(const QRect& rect) const
{
    return m_x ? X11ScreenGrab::grab(m_x->c, rect) : QImage();
}

// Ends programs newest first: SIGTERM, three seconds to leave, then a kill. The results are
// dropped too, so the next terminal has no previous one to stand beside.
void RealProgramDesktop::closeWindows()
{
    for (auto it = m_programs.rbegin(); it != m_programs.rend(); ++it) {
        QProcess* process = it->get();
        if (process->state() == QProcess::NotRunning)
            continue;
        ::kill(pid_t(process->processId()), SIGTERM);
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    m_programs.clear();
    m_shown.clear();
}

// Gives a program's output as a terminal would show it, without trailing blank lines. The result
// is empty if it does not start or takes over 20 seconds; the exit code is not looked at.
QStringList RealProgramDesktop::commandLines(const QString& program, const QStringList& arguments, int columns)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Plain ASCII quotes and dashes from the manual pages, and output formatted to the width.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("COLUMNS"), QString::number(columns));
    environment.insert(QStringLiteral("MANWIDTH"), QString::number(columns));
    environment.remove(QStringLiteral("MAN_KEEP_FORMATTING"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n')))
        lines << rightTrimmed(terminalText(line));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Unlike commandLines() this keeps blank lines at the end: a file that closes with a line feed
// gives a last empty line. An unreadable file gives an empty list.
QStringList RealProgramDesktop::fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        lines << rightTrimmed(terminalText(line));
    return lines;
}
