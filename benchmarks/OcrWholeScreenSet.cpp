/*
 * Draws synthetic screens full of text (terminals, editors, desktops, tiled windows, pages of
 * numbers and code) and returns each picture together with the lines it shows, its windows and a
 * crop rectangle. scenes() first makes a list of recipes, each with a size and a draw function.
 * build() then runs them one by one, giving each a fresh ScreenTextPicture and a random sequence
 * of its own. The draw functions fill Window objects with lines from the text makers and hand them
 * to the picture. The text hangs on the order of draws from the sequence, so one draw more or less
 * changes whatever that scene draws after it.
 */
#include "OcrWholeScreenSet.h"

#include <QFontMetricsF>

#include <cstdio>
#include <functional>
#include <iterator>

namespace {

using Face = ScreenTextPicture::Face;
using Window = ScreenTextPicture::Window;

// A fixed sequence of numbers, so that every run draws the same screens.
class Sequence
{
public:
    // Equal seeds give equal sequences. build() gives each scene its own, so what one scene draws
    // cannot shift the text of another.
    explicit Sequence(quint32 seed) : m_state(seed) {}
    // Returns a number from 0 to bound - 1; bound must be above zero, as it is the divisor. The
    // unsigned product wraps at 32 bits by design. The low 8 bits are dropped because they repeat
    // after short periods: the lowest one just alternates. From seed 7 the state becomes
    // 1025555898, shifted 4006077, and next(6) gives 3.
    int next(int bound)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return int((m_state >> 8) % quint32(bound));
    }
    // Works for C arrays and Qt containers alike, through std::size. The result is a reference
    // into the list, so the list has to outlive it, and an empty list would make the bound zero.
    // Adding an entry to one of the tables below changes the modulus and with it what existing
    // scenes show.
    template <typename List>
    const auto& pick(const List& list)
    {
        return list[next(int(std::size(list)))];
    }

private:
    // Moves on with each call of next(), so a value depends on how many were drawn before it.
    quint32 m_state;
};

// The literals hold Chinese text as well as ASCII, so they are decoded as UTF-8 and not as
// Latin-1.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Listings show these names whole. Build output and process tables take the part before the first
// dot: "backup.tar.gz" becomes "backup", while "Makefile" has no dot and stays as it is.
const char* const kFiles[] = {"main.cpp", "README.md", "notes.txt", "config.yaml", "build.sh", "Makefile",
                              "report.pdf", "photo_0412.jpg", "backup.tar.gz", "server.log", "index.html",
                              "styles.css", "package.json", "LICENSE", "todo.org", "data.csv"};
const char* const kUsers[] = {"user", "root", "www-data", "alice", "syslog"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kCommits[] = {
    "Fix the build on Debian 12 when Qt 6.4 is installed", "Add a test for the empty dictionary",
    "Read the settings file once at start-up", "Keep word spaces on small screen text",
    "Show the error in the status bar instead of the log", "Update the README with the new options",
    "Move the parser into its own class", "Release 2.4.1", "Handle a missing model file gracefully",
    "Speed up the export of large tables by 30%"};
const char* const kCommands[] = {"git status", "make -j8", "ls -la", "df -h", "ping -c 3 example.com",
                                 "tail -n 20 server.log", "grep -rn TODO src/", "python3 manage.py migrate",
                                 "docker ps", "ssh deploy@10.0.4.17"};
const char* const kLogWords[] = {"connection accepted from", "request finished in", "cache miss for key",
                                 "worker started with pid", "retrying upload of", "session closed by"};

// A shell session: prompts, listings, build output, logs and process tables.
QStringList terminalLines(Sequence& seq, int count)
{
    // Each pass adds a block of one to six lines, picked by kind, until there are at least count.
    // The last block may run over, so the result is cut at the end and can stop in the middle of a
    // listing.
    QStringList lines;
    while (lines.size() < count) {
        switch (seq.next(6)) {
        case 0:
            lines << QStringLiteral("user@devbox:~/project$ %1").arg(u(seq.pick(kCommands)));
            break;
        case 1:
            // The number of rows is drawn once, in the loop's initializer; in the condition it
            // would be drawn again at each pass and use up the sequence. The format names %1
            // twice, so a single pick fills both owner and group. Days stop at 28, which exists in
            // every month.
            for (int i = 0, n = 2 + seq.next(5); i < n; ++i)
                lines << QStringLiteral("-rw-r--r-- 1 %1 %1 %2 %3 %4 %5:%6 %7")
                             .arg(u(seq.pick(kUsers)))
                             .arg(100 + seq.next(90000))
                             .arg(u(seq.pick(kMonths)))
                             .arg(1 + seq.next(28))
                             .arg(seq.next(24), 2, 10, QLatin1Char('0'))
                             .arg(seq.next(60), 2, 10, QLatin1Char('0'))
                             .arg(u(seq.pick(kFiles)));
            break;
        case 2:
            // The percentage runs from 10 to 99 and is set in a field of three, which puts a space
            // before it: "[ 45%]".
            for (int i = 0, n = 2 + seq.next(4); i < n; ++i)
                lines << QStringLiteral("[%1%] Building CXX object src/CMakeFiles/app.dir/%2.o")
                             .arg(10 + seq.next(90), 3)
                             .arg(u(seq.pick(kFiles)).section(QLatin1Char('.'), 0, 0) + QStringLiteral(".cpp"));
            break;
        case 3:
            for (int i = 0, n = 2 + seq.next(4); i < n; ++i) {
                // The value lies between 0x100000 and 0xfffffe and so has six hex digits. The
                // field of seven below pads it with a zero: 0x1a2b3c is shown as "01a2b3c".
                const int hex = 0x100000 + seq.next(0xefffff);
                lines << QStringLiteral("%1 %2").arg(hex, 7, 16, QLatin1Char('0')).arg(u(seq.pick(kCommits)));
            }
            break;
        case 4:
            // Date and time parts are padded to two digits. The four numbers at the end stay
            // within 10-249, 0-254, 0-254 and 1-254, so they read as an IPv4 address.
            for (int i = 0, n = 2 + seq.next(4); i < n; ++i)
                lines << QStringLiteral("2024-03-%1 %2:%3:%4 INFO %5 %6.%7.%8.%9")
                             .arg(1 + seq.next(28), 2, 10, QLatin1Char('0'))
                             .arg(seq.next(24), 2, 10, QLatin1Char('0'))
                             .arg(seq.next(60), 2, 10, QLatin1Char('0'))
                             .arg(seq.next(60), 2, 10, QLatin1Char('0'))
                             .arg(u(seq.pick(kLogWords)))
                             .arg(10 + seq.next(240))
                             .arg(seq.next(255))
                             .arg(seq.next(255))
                             .arg(1 + seq.next(254));
            break;
        // Only 5 gets here. The column heads count as a line of their own, followed by two to five
        // processes. Columns are parted by single spaces and not lined up, and the format relies
        // on QString reading %10 to %13 as two-digit markers.
        default:
            lines << QStringLiteral("PID USER PR NI VIRT RES SHR S %CPU %MEM TIME+ COMMAND");
            for (int i = 0, n = 2 + seq.next(4); i < n; ++i)
                lines << QStringLiteral("%1 %2 20 0 %3 %4 %5 S %6.%7 %8.%9 %10:%11.%12 %13")
                             .arg(1000 + seq.next(30000))
                             .arg(u(seq.pick(kUsers)))
                             .arg(100000 + seq.next(3000000))
                             .arg(10000 + seq.next(900000))
                             .arg(1000 + seq.next(90000))
                             .arg(seq.next(40))
                             .arg(seq.next(10))
                             .arg(seq.next(20))
                             .arg(seq.next(10))
                             .arg(seq.next(10))
                             .arg(seq.next(60), 2, 10, QLatin1Char('0'))
                             .arg(seq.next(100), 2, 10, QLatin1Char('0'))
                             .arg(u(seq.pick(kFiles)).section(QLatin1Char('.'), 0, 0));
            break;
        }
    }
    // Takes off what the last block added beyond count, so that callers get exactly the number
    // they asked for.
    return lines.mid(0, count);
}

// Thirty lines of C++, Python and SQL. The empty strings become blank lines and the leading spaces
// are part of the text, so both reach the window as lines in their own right.
const char* const kCode[] = {
    "#include \"ReportWriter.h\"",
    "",
    "namespace {",
    "constexpr int kMaxRows = 500;",
    "} // namespace",
    "",
    "bool ReportWriter::write(const QString& path, QString* error)",
    "{",
    "    QSaveFile file(path);",
    "    if (!file.open(QIODevice::WriteOnly)) {",
    "        *error = file.errorString();",
    "        return false;",
    "    }",
    "    for (int row = 0; row < std::min(m_rows.size(), kMaxRows); ++row) {",
    "        const Row& r = m_rows.at(row);",
    "        file.write(r.name.toUtf8() + ';' + QByteArray::number(r.total) + '\\n');",
    "    }",
    "    return file.commit();",
    "}",
    "",
    "def load_config(path, defaults=None):",
    "    with open(path, encoding=\"utf-8\") as f:",
    "        data = json.load(f)",
    "    if \"version\" not in data:",
    "        raise ValueError(f\"missing version in {path}\")",
    "    return {**(defaults or {}), **data[\"settings\"]}",
    "",
    "SELECT u.id, u.name, COUNT(o.id) AS orders",
    "FROM users u LEFT JOIN orders o ON o.user_id = u.id",
    "WHERE u.created_at >= '2024-01-01' GROUP BY u.id;",
};

// Repeats the listing from its top until count is reached, then cuts it. It takes nothing from a
// Sequence, so equal counts give equal text: 80 lines are two full passes of 30 and the first 20
// of a third.
QStringList codeLines(int count)
{
    QStringList lines;
    while (lines.size() < count) {
        for (const char* line : kCode)
            lines << u(line);
    }
    return lines.mid(0, count);
}

// One string without line breaks, which wrapped() splits at single spaces. Each piece but the last
// ends in a space, or the words at the joins would run together.
const char* const kProse =
    "Backups run every night at 2:30 and keep the last 14 days of history. If a file was deleted by mistake, "
    "open the archive, choose the date before the change and restore only the folders you need. Our support "
    "team answers most questions within one business day. Please include your order number, the version of "
    "the app and a short description of the steps that led to the problem. The quick brown fox jumps over the "
    "lazy dog while the committee reviews the annual budget. Screen readers announce each heading, so short "
    "and descriptive titles help people find their way through long documents.";

// Chinese sentences with Latin words, digits and units inside the line, so one line changes script
// several times. They are used as they are, without wrapping.
const char* const kMixed[] = {
    "使用 Qt 6 和 OpenCV 4.6 构建屏幕截图工具",
    "本周发布 LMScreen 2.4 版本，修复了 12 个问题",
    "请在 Settings 页面中打开 Auto Start 选项",
    "服务器 web-01 的 CPU 使用率达到 78%，请检查",
    "下载 Debian 12 镜像后运行 sudo apt update",
    "会议改到周三下午 3 点，地点在 B 栋 201 室",
    "文件 report_2024.xlsx 已上传到共享文件夹",
    "如果 Python 版本低于 3.9，请先升级再安装",
    "我们使用 Git 管理代码，每次提交前运行 make test",
    "这台 Linux 服务器有 64 GB 内存和 2 TB 硬盘",
};

// Prose wrapped to a width in a font.
QStringList wrapped(const QString& text, Face face, int pixelSize, int width)
{
    // Measures with the face and size passed in, so these must be the ones the window is drawn
    // with, or the lines will be broken for another width.
    QFont f;
    ScreenTextPicture::font(face, pixelSize, &f);
    const QFontMetricsF metrics(f);
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The whole candidate line is measured, spaces included, and not a sum of word widths. A
        // word wider than the limit is neither split nor dropped: the test for an empty line keeps
        // a blank line from being added before it, and it ends up alone on a line that is too
        // wide.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    // The loop stores a line only when the next word does not fit, so the last one is still
    // waiting here.
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// Picks with repeats, so the same sentence can come up more than once in a window. Each line costs
// one draw from the sequence.
QStringList mixedLines(Sequence& seq, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << u(seq.pick(kMixed));
    return lines;
}

// The recipe for one screen. Nothing is drawn while the list is being made; build() calls draw
// later, with a picture of this size.
struct Scene {
    // Kept as a bare pointer, so the characters must live at least until build() has read them:
    // string literals do, and names put together at run time are held in static lists.
    const char* name;
    const char* kind;
    QSize size;
    // Returns false when the picture does not take a window, and build() then leaves the scene
    // out. It runs after the function that made it has returned, so the lambdas capture by value.
    std::function<bool(ScreenTextPicture&, Sequence&)> draw;
    // A part of the screen in the picture's own pixels. It is only handed on with the sample; the
    // image stays whole.
    QRect crop;
};

// Windows tiled edge to edge, as a tiling window manager or a user's careful placing leaves them:
// short windows of a few lines, thin dark frames between them, title bars with an icon, a
// centred title and buttons. Read from the picture alone (a pinned screen, a file), and scored
// window by window.
void addEdgeToEdgeTiles(QList<Scene>& list)
{
    // One window of a layout: its place on the screen, its font and the number of lines to ask
    // terminalLines() for. That number is set by hand and not worked out from the height of the
    // frame, so the two have to be changed together.
    struct Tile {
        QRect frame;
        Face face;
        int pixelSize;
        int lines;
    };
    // Each tile is a terminal: its lines from the shell session at its font's own line height.
    auto tiles = [](const QList<Tile>& layout, bool dark, int frameWidth) {
        // The copy of layout matters: the parameter refers to a temporary list that is gone by the
        // time the scene is drawn.
        return [=](ScreenTextPicture& picture, Sequence& seq) {
            for (qsizetype i = 0; i < layout.size(); ++i) {
                const Tile& tile = layout.at(i);
                Window term;
                term.frame = tile.frame;
                // Numbered from 1, so that the title bars of one screen differ.
                term.title = QStringLiteral("user@devbox: ~/work%1").arg(i + 1);
                term.face = tile.face;
                term.pixelSize = tile.pixelSize;
                term.dark = dark;
                // A wider frame adds as much to the indent: 5 for a frame of 1, 6 for a frame of
                // 2.
                term.indent = 4 + frameWidth;
                term.frameWidth = frameWidth;
                term.frameColor = QColor(0x161616);
                term.decorated = true;
                term.lines = terminalLines(seq, tile.lines);
                // The first window refused ends the drawing. Those added before it stay in the
                // picture, but build() throws the whole picture away.
                if (!picture.addWindow(term))
                    return false;
            }
            return true;
        };
    };
    // In the first two layouts three frames of 640 fill the width of 1920 without a gap, and the
    // crop of 1280 by 150 holds exactly the first two.
    const QSize hd(1920, 1080);
    // Six lines in each: DejaVu Sans Mono 11 pt is 15 px.
    list.append({"tiles-3term-short-mono15-1920", "tiles", hd,
                 tiles({{QRect(0, 0, 640, 150), Face::Mono, 15, 6}, {QRect(640, 0, 640, 150), Face::Mono, 15, 6},
                        {QRect(1280, 0, 640, 150), Face::Mono, 15, 6}},
                       false, 1),
                 QRect(0, 0, 1280, 150)});
    list.append({"tiles-3term-short-mono15-dark-1920", "tiles", hd,
                 tiles({{QRect(0, 0, 640, 150), Face::Mono, 15, 6}, {QRect(640, 0, 640, 150), Face::Mono, 15, 6},
                        {QRect(1280, 0, 640, 150), Face::Mono, 15, 6}},
                       true, 2),
                 QRect(0, 0, 1280, 150)});
    // The crop runs from (500, 300) to (1420, 800), across the borders at x = 960 and y = 540, so
    // it takes in a part of all four windows.
    list.append({"tiles-2x2-mono13-1920", "tiles", hd,
                 tiles({{QRect(0, 0, 960, 540), Face::Mono, 13, 40}, {QRect(960, 0, 960, 540), Face::Mono, 13, 40},
                        {QRect(0, 540, 960, 540), Face::Mono, 13, 40}, {QRect(960, 540, 960, 540), Face::Mono, 13, 40}},
                       false, 1),
                 QRect(500, 300, 920, 500)});
    list.append({"tiles-2x2-6x13-dark-1920", "tiles", hd,
                 tiles({{QRect(0, 0, 960, 200), Face::Fixed6x13, 13, 10}, {QRect(960, 0, 960, 200), Face::Fixed6x13, 13, 10},
                        {QRect(0, 200, 960, 200), Face::Fixed6x13, 13, 10},
                        {QRect(960, 200, 960, 200), Face::Fixed6x13, 13, 10}},
                       true, 1),
                 QRect(500, 0, 920, 400)});
    // Heights of 130, 420 and 260 leave empty screen under the first and third columns. The crop
    // is as tall as the tallest window and touches all three.
    list.append({"tiles-3col-unequal-mono14-1920", "tiles", hd,
                 tiles({{QRect(0, 0, 640, 130), Face::Mono, 14, 5}, {QRect(640, 0, 640, 420), Face::Mono, 14, 20},
                        {QRect(1280, 0, 640, 260), Face::Mono, 14, 12}},
                       false, 1),
                 QRect(500, 0, 920, 420)});
    // The tops lie at 0, 70 and 150, so neither title bars nor rows of text share a height across
    // the windows. The crop's 450 pixels reach the bottom of the lowest one, 150 + 300.
    list.append({"tiles-staggered-mono14-1920", "tiles", hd,
                 tiles({{QRect(0, 0, 640, 300), Face::Mono, 14, 14}, {QRect(640, 70, 640, 300), Face::Mono, 14, 14},
                        {QRect(1280, 150, 640, 300), Face::Mono, 14, 14}},
                       false, 1),
                 QRect(500, 0, 920, 450)});
}

// Numbers as plain text writes them: thousands separators, decimal points and commas, European
// amounts, dates, times, versions and addresses. Every number must come out exactly as drawn.
QString thousands(qint64 value, QChar separator)
{
    // Goes from the right, so an insertion does not move the places still to come: 1234567 becomes
    // 1234,567 and then 1,234,567. Stopping above 0 keeps 123456 from getting a separator in
    // front. The value must not be negative, since the minus sign would count as a digit; callers
    // here pass results of big(), which are above zero.
    QString digits = QString::number(value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    return digits;
}

const char* const kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const kMonthNames[] = {"January", "February", "March", "April", "May", "June", "July", "August",
                                   "September", "October", "November", "December"};
const char* const kStreets[] = {"Elm Street", "Station Road", "Oak Avenue", "Mill Lane", "Harbour View", "Park Row"};
const char* const kTowns[] = {"Springfield, IL", "Riverside, CA", "Fairview, TX", "Greenville, SC", "Kingston, NY"};

QStringList numberLines(Sequence& seq, int count)
{
    QStringList lines;
    // A number of exactly this many digits: the first is drawn from 1 to 9, so it never starts
    // with a zero, and the others from 0 to 9.
    auto big = [&seq](int digits) {
        qint64 value = 1 + seq.next(9);
        for (int i = 1; i < digits; ++i)
            value = value * 10 + seq.next(10);
        return value;
    };
    // Always two digits, so 5 comes out as "05".
    auto cents = [&seq] { return QStringLiteral("%1").arg(seq.next(100), 2, 10, QLatin1Char('0')); };
    const QChar comma(QLatin1Char(','));
    const QChar stop(QLatin1Char('.'));
    while (lines.size() < count) {
        switch (seq.next(10)) {
        case 0:
            lines << QStringLiteral("Population %1 (census of %2)").arg(thousands(big(6 + seq.next(2)), comma)).arg(1990 + seq.next(35));
            break;
        // An amount of four to seven digits before the point, with the date as month, day, year:
        // "$1,234.05 by 03/09/2022".
        case 1:
            lines << QStringLiteral("Total due: $%1.%2 by %3/%4/%5")
                         .arg(thousands(big(4 + seq.next(4)), comma), cents())
                         .arg(1 + seq.next(12), 2, 10, QLatin1Char('0'))
                         .arg(1 + seq.next(28), 2, 10, QLatin1Char('0'))
                         .arg(2020 + seq.next(6));
            break;
        // Puts both conventions into one line on purpose of contrast: "12,345" beside
        // "123.456,07", where comma and point swap their roles.
        case 2:
            lines << QStringLiteral("Budget: %1, spent %2,%3 EUR").arg(thousands(big(5), comma), thousands(big(6), stop), cents());
            break;
        case 3:
            lines << QStringLiteral("%1, %2 %3 at %4:%5")
                         .arg(u(seq.pick(kWeekdays)))
                         .arg(1 + seq.next(28))
                         .arg(u(seq.pick(kMonthNames)))
                         .arg(8 + seq.next(10))
                         .arg(seq.next(60), 2, 10, QLatin1Char('0'));
            break;
        case 4:
            lines << QStringLiteral("Version %1.%2.%3 released on %4-%5-%6")
                         .arg(1 + seq.next(9))
                         .arg(seq.next(20))
                         .arg(seq.next(30))
                         .arg(2018 + seq.next(8))
                         .arg(1 + seq.next(12), 2, 10, QLatin1Char('0'))
                         .arg(1 + seq.next(28), 2, 10, QLatin1Char('0'));
            break;
        case 5:
            lines << QStringLiteral("%1 %2, %3 %4").arg(1 + seq.next(2400)).arg(u(seq.pick(kStreets)), u(seq.pick(kTowns))).arg(10000 + seq.next(89999));
            break;
        // The figures are drawn independently, here and in the invoice line below. The percentage
        // does not follow from the two amounts, nor the total from items and price; only the way
        // they are written counts.
        case 6:
            lines << QStringLiteral("Revenue rose from $%1 to $%2 (+%3.%4%)")
                         .arg(thousands(big(7), comma), thousands(big(7), comma))
                         .arg(1 + seq.next(40))
                         .arg(seq.next(10));
            break;
        case 7:
            lines << QStringLiteral("Invoice %1: %2 items at %3.%4 each, %5.%6 in all")
                         .arg(10000 + seq.next(89999))
                         .arg(2 + seq.next(300))
                         .arg(1 + seq.next(900))
                         .arg(cents())
                         .arg(thousands(big(4 + seq.next(2)), comma), cents());
            break;
        case 8:
            lines << QStringLiteral("Downloads: %1 / users: %2").arg(thousands(big(8), comma), thousands(big(5), comma));
            break;
        // Only 9 gets here. The German form has points between thousands, a comma before the cents
        // and the day ahead of the month.
        default:
            lines << QStringLiteral("Betrag: %1,%2 EUR am %3.%4.%5").arg(thousands(big(4 + seq.next(3)), stop), cents())
                         .arg(1 + seq.next(28), 2, 10, QLatin1Char('0'))
                         .arg(1 + seq.next(12), 2, 10, QLatin1Char('0'))
                         .arg(2020 + seq.next(6));
            break;
        }
    }
    // No cut is needed, unlike in terminalLines(): each pass adds exactly one line.
    return lines;
}

// Pages of numbers in a UI font, a code font and the bitmap fonts of a terminal, light and dark.
void appendNumberScenes(QList<Scene>& list)
{
    const QSize size(1280, 720);
    auto page = [size](Face face, int px, int step, bool dark) {
        return [=](ScreenTextPicture& picture, Sequence& seq) {
            Window w;
            w.frame = QRect(QPoint(0, 0), size);
            w.title = u("Figures - Notes");
            w.face = face;
            w.pixelSize = px;
            w.lineStep = step;
            w.dark = dark;
            // Asks for as many lines as fit the height less 40 pixels: 28 at a step of 24, 52 at a
            // step of 13. The step is a divisor and must not be zero.
            w.lines = numberLines(seq, (size.height() - 40) / step);
            return picture.addWindow(w);
        };
    };
    list.append({"numbers-sans16-light-1280", "numbers", size, page(Face::Sans, 16, 24, false), QRect(0, 0, 920, 500)});
    list.append({"numbers-sans13-dark-1280", "numbers", size, page(Face::Sans, 13, 20, true), QRect(0, 0, 920, 500)});
    list.append({"numbers-mono14-dark-1280", "numbers", size, page(Face::Mono, 14, 18, true), QRect(0, 0, 920, 500)});
    list.append({"numbers-6x13-light-1280", "numbers", size, page(Face::Fixed6x13, 13, 13, false), QRect(0, 0, 920, 500)});
    list.append({"numbers-7x13-dark-1280", "numbers", size, page(Face::Fixed7x13, 13, 13, true), QRect(0, 0, 920, 500)});
}

// Source code in every core font a terminal is set in, light and reversed: semicolons, zeros and
// braces among letters.
void appendCodeScenes(QList<Scene>& list)
{
    const QSize size(1280, 400);
    const Face faces[] = {Face::Fixed6x13,  Face::Fixed6x13Bold, Face::Fixed7x13,  Face::Fixed7x14,
                          Face::Fixed8x13,  Face::Fixed9x15,     Face::Fixed10x20};
    // Static, because the scenes outlive this function. When the list grows, the QByteArray
    // objects may move but the characters they own do not, so pointers taken earlier stay valid as
    // long as no entry is changed or removed.
    static QList<QByteArray> names; // the scenes keep their names as C strings
    for (const Face face : faces) {
        for (const bool dark : {false, true}) {
            names.append(QStringLiteral("code-%1-%2-1280")
                             .arg(ScreenTextPicture::coreFontName(face), dark ? u("reverse") : u("light"))
                             .toLatin1());
            list.append({names.last().constData(), "code", size,
                         [=](ScreenTextPicture& picture, Sequence&) {
                             QFont f;
                             // Asked for only to learn the font's own pixel size, which then
                             // serves as the line step and as the divisor for the number of lines.
                             ScreenTextPicture::font(face, 13, &f);
                             Window w;
                             w.frame = QRect(QPoint(0, 0), size);
                             w.title = u("xterm");
                             w.face = face;
                             w.lineStep = f.pixelSize();
                             w.dark = dark;
                             w.indent = 4;
                             // The loop statement comes first in each font, so every one of these
                             // screens shows the same semicolons, brackets and operators at its
                             // top. It is added to the counted lines, not taken out of them.
                             w.lines = QStringList{u("for (int i = 0; i < n; ++i) { sum += a[i]; }")}
                                 + codeLines(size.height() / w.lineStep);
                             return picture.addWindow(w);
                         },
                         QRect(0, 0, 920, 300)});
        }
    }
}

QList<Scene> scenes()
{
    // Makes the draw function for a screen that is one single window. The content function gets
    // the scene's sequence and the number of lines wanted, which lets terminals and mixed text
    // share this code.
    auto fullScreen = [](const QSize& size, const QString& title, Face face, int px, int step, bool dark,
                         std::function<QStringList(Sequence&, int)> content) {
        return [=](ScreenTextPicture& picture, Sequence& seq) {
            Window w;
            w.frame = QRect(QPoint(0, 0), size);
            w.title = title;
            w.face = face;
            w.pixelSize = px;
            w.lineStep = step;
            w.dark = dark;
            // The lower limit of 10 keeps a zero or tiny step from dividing by zero or asking for
            // a huge number of lines. The title bar is not allowed for: 1080 pixels at a step of
            // 16 ask for 67 lines.
            w.lines = content(seq, size.height() / std::max(step, 10));
            return picture.addWindow(w);
        };
    };
    auto terminal = [](Sequence& seq, int n) { return terminalLines(seq, n); };
    auto mixed = [](Sequence& seq, int n) { return mixedLines(seq, n); };

    // The place in this list decides the seed a scene gets in build(). A scene put in the middle
    // changes the text of those after it that draw from the sequence; one added at the very end
    // leaves the others as they are.
    QList<Scene> list;
    const QSize hd(1920, 1080);
    const QSize qhd(2560, 1440);
    list.append({"terminal-mono13-dark-1920", "terminal", hd,
                 fullScreen(hd, u("user@devbox: ~/project"), Face::Mono, 13, 16, true, terminal), QRect(0, 0, 920, 500)});
    list.append({"terminal-mono14-light-2560", "terminal", qhd,
                 fullScreen(qhd, u("Terminal"), Face::Mono, 14, 17, false, terminal), QRect(600, 300, 920, 500)});
    list.append({"xterm-6x13-light-1920", "xterm", hd, fullScreen(hd, u("xterm"), Face::Fixed6x13, 13, 13, false, terminal),
                 QRect(0, 0, 920, 500)});
    list.append({"xterm-6x13-dark-2560", "xterm", qhd, fullScreen(qhd, u("xterm"), Face::Fixed6x13, 13, 13, true, terminal),
                 QRect(800, 500, 920, 500)});
    list.append({"mixed-zh-en-15-light-1920", "mixed", hd,
                 fullScreen(hd, u("内部文档 - Wiki"), Face::Chinese, 15, 24, false, mixed), QRect(0, 0, 920, 500)});

    // An editor: a file list at the left, the code beside it.
    auto editor = [](const QSize& size, int px, bool dark) {
        return [=](ScreenTextPicture& picture, Sequence& seq) {
            Window files;
            files.frame = QRect(0, 0, 300, size.height());
            files.title = u("EXPLORER");
            files.face = Face::Sans;
            files.pixelSize = 13;
            files.lineStep = 22;
            files.dark = dark;
            // The file list is the only part of this screen that comes from the sequence; the code
            // beside it is fixed. Thirty rows of 22 pixels take 660, less than the height of
            // either screen.
            for (int i = 0; i < 30; ++i)
                files.lines << u(seq.pick(kFiles));
            Window editorWindow;
            editorWindow.frame = QRect(300, 0, size.width() - 300, size.height());
            editorWindow.title = u("ReportWriter.cpp - project - Editor");
            editorWindow.face = Face::Mono;
            editorWindow.pixelSize = px;
            // The step grows with the font, in whole numbers: 12 gives 12 + 4 + 2 = 18, and 16
            // gives 16 + 5 + 2 = 23.
            editorWindow.lineStep = px + px / 3 + 2;
            editorWindow.dark = dark;
            editorWindow.indent = 24;
            editorWindow.lines = codeLines(size.height() / editorWindow.lineStep);
            return picture.addWindow(files) && picture.addWindow(editorWindow);
        };
    };
    // Both crops begin at x = 300, where the file list ends, so they hold code and no file names.
    list.append({"editor-mono12-light-1920", "editor", hd, editor(hd, 12, false), QRect(300, 0, 920, 500)});
    list.append({"editor-mono16-dark-2560", "editor", qhd, editor(qhd, 16, true), QRect(300, 200, 920, 500)});

    // Desktops: a panel with the clock, and windows side by side and one above the other.
    auto desktop = [](const QSize& size, int px) {
        return [=](ScreenTextPicture& picture, Sequence& seq) {
            // The height of the panel; the windows start 20 pixels below it.
            const int top = 40;
            const int w = size.width();
            const int h = size.height();
            picture.addLabel(QPoint(16, 10), u("Activities"), Face::Sans, 14, Qt::white);
            picture.addLabel(QPoint(w - 200, 10), u("Mon 14 Dec 09:41"), Face::Sans, 14, Qt::white);
            Window term;
            term.frame = QRect(20, top + 20, w * 45 / 100, h - top - 40);
            term.title = u("user@devbox: ~/project");
            term.face = Face::Mono;
            term.pixelSize = px;
            term.lineStep = px + 3;
            term.dark = true;
            // Enough for both sizes: the window is 1000 pixels high with a step of 15 on the small
            // screen, and 1360 with a step of 17 on the large one, which is 66 and 80 lines.
            term.lines = terminalLines(seq, 80);
            Window doc;
            // At 1920 by 1080 the terminal ends at x = 884. This window starts at 914 and is 986
            // wide, which leaves 30 pixels between the two and 20 at the right edge.
            doc.frame = QRect(w * 45 / 100 + 50, top + 20, w - w * 45 / 100 - 70, (h - top) / 2 - 30);
            doc.title = u("Backup policy - Notes");
            doc.face = Face::Sans;
            doc.pixelSize = px + 1;
            doc.lineStep = (px + 1) * 3 / 2;
            doc.indent = 20;
            // The 40 pixels taken off are the indent of 20 on both sides. Face and size repeat
            // those set above and have to change with them.
            doc.lines = wrapped(QString::fromUtf8(kProse), Face::Sans, px + 1, doc.frame.width() - 40);
            Window chat;
            // QRect::bottom() is the last row inside, one less than top plus height. At 1080 the
            // notes end in row 549, so the chat starts at 579 with a height of 481 and ends level
            // with the terminal, at 1060.
            chat.frame = QRect(doc.frame.left(), doc.frame.bottom() + 30, doc.frame.width(), h - doc.frame.bottom() - 50);
            chat.title = u("Team chat");
            chat.face = Face::Chinese;
            chat.pixelSize = px + 2;
            chat.lineStep = (px + 2) * 8 / 5;
            chat.lines = mixedLines(seq, 30);
            return picture.addWindow(term) && picture.addWindow(doc) && picture.addWindow(chat);
        };
    };
    list.append({"desktop-3win-12px-1920", "desktop", hd, desktop(hd, 12), QRect(20, 60, 920, 500)});
    list.append({"desktop-3win-14px-2560", "desktop", qhd, desktop(qhd, 14), QRect(1200, 60, 920, 500)});
    // An xterm beside an editor in the default bitmap font.
    list.append({"desktop-xterm-editor-1920", "desktop", hd,
                 [](ScreenTextPicture& picture, Sequence& seq) {
                     // The windows leave a gap of two pixels, from 960 to 962. Both are given more
                     // lines than their height holds, 90 at 13 pixels and 80 at 17, so the text
                     // runs to the bottom.
                     Window term;
                     term.frame = QRect(0, 0, 960, 1080);
                     term.title = u("xterm");
                     term.face = Face::Fixed6x13;
                     term.lineStep = 13;
                     term.lines = terminalLines(seq, 90);
                     Window edit;
                     edit.frame = QRect(962, 0, 958, 1080);
                     edit.title = u("notes.txt - Editor");
                     edit.face = Face::Mono;
                     edit.pixelSize = 13;
                     edit.lineStep = 17;
                     edit.dark = true;
                     edit.lines = codeLines(80);
                     return picture.addWindow(term) && picture.addWindow(edit);
                 },
                 QRect(0, 0, 920, 500)});

    // Terminals in the other core fonts, a screen each, light and dark in turn.
    const QSize hdReady(1280, 720);
    const Face coreFaces[] = {Face::Fixed6x13Bold, Face::Fixed7x13, Face::Fixed7x14, Face::Fixed8x13, Face::Fixed9x15,
                              Face::Fixed10x20};
    bool dark = true;
    for (const Face face : coreFaces) {
        const QString name = ScreenTextPicture::coreFontName(face);
        // Static for the same reason as the list in appendCodeScenes(): Scene keeps just the
        // pointer.
        static QList<QByteArray> names; // the scenes keep their names as C strings
        names.append(QStringLiteral("xterm-%1-%2-1280").arg(name, dark ? u("dark") : u("light")).toLatin1());
        QFont f;
        ScreenTextPicture::font(face, 13, &f);
        // The font's own pixel size is used both as the size and as the line step, so the rows
        // follow each other without extra space.
        const int step = f.pixelSize();
        list.append({names.last().constData(), "xterm", hdReady,
                     fullScreen(hdReady, u("xterm"), face, step, step, dark, terminal), QRect(0, 0, 920, 500)});
        // fullScreen() has already copied the value, so the switch affects the next font only: the
        // bold 6x13 is dark, 7x13 light, 7x14 dark and so on.
        dark = !dark;
    }

    // Terminals tiled side by side: title bars in one row and the rows of text at the same
    // heights in every window.
    auto tiled = [](const QSize& size, const QList<Face>& faces, bool dark) {
        return [=](ScreenTextPicture& picture, Sequence& seq) {
            // Whole-number division: two windows get 960 pixels each and three get 640. A count
            // that does not divide the width would leave a strip free at the right, and an empty
            // list would divide by zero.
            const int width = size.width() / int(faces.size());
            for (qsizetype i = 0; i < faces.size(); ++i) {
                QFont f;
                ScreenTextPicture::font(faces.at(i), 13, &f);
                Window term;
                term.frame = QRect(int(i) * width, 0, width, size.height());
                term.title = QStringLiteral("user@devbox: ~/project%1").arg(i + 1);
                term.face = faces.at(i);
                term.lineStep = f.pixelSize();
                term.dark = dark;
                term.indent = 4;
                term.lines = terminalLines(seq, size.height() / term.lineStep);
                if (!picture.addWindow(term))
                    return false;
            }
            return true;
        };
    };
    // The crops of this group span x = 500 to 1420, so they cross the border at 960 between two
    // windows, or those at 640 and 1280 between three.
    list.append({"tiled-2xterm-6x13-light-1920", "tiled", hd, tiled(hd, {Face::Fixed6x13, Face::Fixed6x13}, false),
                 QRect(500, 0, 920, 500)});
    list.append({"tiled-3xterm-6x13-dark-1920", "tiled", hd,
                 tiled(hd, {Face::Fixed6x13, Face::Fixed6x13, Face::Fixed6x13}, true), QRect(500, 0, 920, 500)});
    list.append({"tiled-3xterm-7x13-light-1920", "tiled", hd,
                 tiled(hd, {Face::Fixed7x13, Face::Fixed7x13, Face::Fixed7x13}, false), QRect(500, 0, 920, 500)});
    addEdgeToEdgeTiles(list);
    appendNumberScenes(list);
    appendCodeScenes(list);
    return list;
}

} // namespace

QList<OcrWholeScreenSample> OcrWholeScreenSet::build()
{
    // With all fonts present the 44 scenes give 53 samples, as the nine of kind "tiled" or "tiles"
    // are added twice.
    QList<OcrWholeScreenSample> samples;
    quint32 seed = 7;
    for (const Scene& scene : scenes()) {
        // The seed moves on before anything is drawn, so a scene left out for want of a font still
        // uses up its number and the others keep their text on every machine.
        Sequence seq(seed++);
        ScreenTextPicture picture(scene.size);
        // A refused window is no error for the set: the scene is named on stderr and skipped, so
        // the result can be shorter than the list of scenes.
        if (!scene.draw(picture, seq)) {
            std::fprintf(stderr, "%s left out: its font is not installed (xfonts-base?)\n", scene.name);
            continue;
        }
        const QString name = QString::fromLatin1(scene.name);
        const QString kind = QString::fromLatin1(scene.kind);
        // The kind is compared as text, so renaming "tiles" or "tiled" in the scene list without
        // changing it here would silently drop the scored windows or the second sample.
        const bool tiles = kind == QLatin1String("tiles");
        // Only "tiles" scenes carry windows to score by; for the other kinds the list is empty.
        // The "-nowin" sample of such a scene has an empty window list but still keeps this one.
        const QList<QRect> scored = tiles ? picture.windows() : QList<QRect>();
        samples.append({name, kind, picture.image(), picture.lines(), scene.crop, picture.windows(), scored});
        // The same screen read from the picture alone, as a pinned image or a file is.
        if (kind == QLatin1String("tiled") || tiles)
            samples.append({name + QStringLiteral("-nowin"), kind + QStringLiteral("-nowin"), picture.image(),
                            picture.lines(), scene.crop, {}, scored});
    }
    return samples;
}
