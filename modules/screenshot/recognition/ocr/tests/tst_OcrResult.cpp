#include "OcrResult.h"

#include <QTest>

#include <random>

namespace {

OcrLine line(const QString& text, double x, double y, double width, double height)
{
    return OcrLine{QRectF(x, y, width, height), text, 1.0f};
}

QStringList texts(const QList<OcrLine>& lines)
{
    QStringList out;
    for (const OcrLine& l : lines)
        out << l.text;
    return out;
}

} // namespace

class tst_OcrResult : public QObject
{
    Q_OBJECT
private slots:
    void readingOrder_data()
    {
        QTest::addColumn<QList<OcrLine>>("lines");
        QTest::addColumn<QStringList>("expected");
        // Centres of "a" and "b" as the rows say; boxes placed so the centres land there.
        auto at = [](const QString& t, double cx, double cy, double h, double w = 20) {
            return line(t, cx - w / 2, cy - h / 2, w, h);
        };
        QTest::newRow("10 high, centres 8 apart: one row, right one higher")
            << QList<OcrLine>{at("b", 100, 42, 10), at("a", 10, 50, 10)} << QStringList{"a", "b"};
        QTest::newRow("40 high, centres 15 apart: one row")
            << QList<OcrLine>{at("b", 100, 85, 40), at("a", 10, 100, 40)} << QStringList{"a", "b"};
        QTest::newRow("40 high, centres 25 apart: higher first")
            << QList<OcrLine>{at("a", 10, 100, 40), at("b", 100, 75, 40)} << QStringList{"b", "a"};
        QTest::newRow("4 high, centres 8 apart: still one row")
            << QList<OcrLine>{at("b", 100, 42, 4), at("a", 10, 50, 4)} << QStringList{"a", "b"};
        QTest::newRow("4 high, centres 9 apart: two rows")
            << QList<OcrLine>{at("a", 10, 50, 4), at("b", 100, 41, 4)} << QStringList{"b", "a"};
        QTest::newRow("100 high beside 10 high, 8 apart: one row")
            << QList<OcrLine>{at("b", 100, 42, 100), at("a", 10, 50, 10)} << QStringList{"a", "b"};
        QTest::newRow("100 high beside 10 high, 9 apart: two rows")
            << QList<OcrLine>{at("a", 10, 50, 10), at("b", 100, 41, 100)} << QStringList{"b", "a"};
        QTest::newRow("two rows of two, shuffled")
            << QList<OcrLine>{at("d", 300, 200, 30), at("a", 10, 50, 30), at("c", 10, 205, 30), at("b", 300, 45, 30)}
            << QStringList{"a", "b", "c", "d"};
        QTest::newRow("empty") << QList<OcrLine>{} << QStringList{};
    }

    void readingOrder()
    {
        QFETCH(QList<OcrLine>, lines);
        QFETCH(QStringList, expected);
        QCOMPARE(texts(sortOcrLines(lines)), expected);
    }

    // A whole screen: panes side by side (windows, a file list beside a page on a background of
    // its own) come out one after the other; inside one pane lines read row by row whatever the
    // gaps between them (a listing's columns, tables, forms, line numbers beside code).
    void blocksOfAScreen_data()
    {
        QTest::addColumn<QList<OcrLine>>("lines");
        QTest::addColumn<QList<QRect>>("panes");
        QTest::addColumn<QStringList>("expected");
        auto column = [](const QString& name, int count, double x, double top, double pitch, double height,
                         double width = 300) {
            QList<OcrLine> lines;
            for (int i = 0; i < count; ++i)
                lines.append(line(name + QString::number(i), x, top + i * pitch, width, height));
            return lines;
        };
        auto names = [](const QList<OcrLine>& lines) { return texts(lines); };
        auto shuffled = [](QList<OcrLine> lines) {
            std::mt19937 random(3);
            std::shuffle(lines.begin(), lines.end(), random);
            return lines;
        };

        const QList<OcrLine> terminal = column("t", 12, 10, 40, 15, 20, 600);
        const QList<OcrLine> notes = column("n", 8, 700, 45, 22, 18);
        const QList<QRect> twoWindows{QRect(0, 30, 650, 200), QRect(690, 30, 500, 200)};
        QTest::newRow("two windows, lines at other pitches")
            << shuffled(terminal + notes) << twoWindows << names(terminal) + names(notes);
        const QList<OcrLine> files = column("f", 10, 10, 30, 22, 16, 120);
        const QList<OcrLine> code = column("c", 12, 200, 33, 17, 15, 500);
        QTest::newRow("file list beside an editor")
            << shuffled(code + files) << QList<QRect>{QRect(0, 20, 150, 240), QRect(190, 20, 600, 240)}
            << names(files) + names(code);
        const QList<OcrLine> panel{line("clock", 1700, 5, 120, 16), line("menu", 10, 5, 80, 16)};
        QTest::newRow("panel above two windows")
            << shuffled(panel + terminal + notes) << twoWindows << QStringList{"menu", "clock"} + names(terminal) + names(notes);
        // dpkg -l: marks, names, versions, architectures, descriptions far apart on every row.
        QList<OcrLine> listing;
        QStringList listed;
        const double columns[] = {4, 40, 300, 520, 640};
        for (int i = 0; i < 12; ++i) {
            for (int c = 0; c < 5; ++c) {
                listing << line(QStringLiteral("r%1c%2").arg(i).arg(c), columns[c], 20 + i * 15, c == 0 ? 14 : 90, 13);
                listed << QStringLiteral("r%1c%2").arg(i).arg(c);
            }
        }
        QTest::newRow("listing in columns, one pane") << shuffled(listing) << QList<QRect>{QRect(0, 0, 800, 220)} << listed;
        QTest::newRow("listing in columns, no panes") << shuffled(listing) << QList<QRect>{} << listed;

        QList<OcrLine> table;
        QStringList rows;
        for (int i = 0; i < 6; ++i) {
            table << line(QStringLiteral("name%1").arg(i), 10, 40 + i * 30, 120, 18)
                  << line(QStringLiteral("value%1").arg(i), 400, 41 + i * 30, 60, 16);
            rows << QStringLiteral("name%1").arg(i) << QStringLiteral("value%1").arg(i);
        }
        QTest::newRow("table cells on shared rows") << shuffled(table) << QList<QRect>{} << rows;
        QList<OcrLine> numbered;
        QStringList numberedRows;
        for (int i = 0; i < 8; ++i) {
            numbered << line(QString::number(i + 1), 4, 22 + i * 20, 10, 12)
                     << line(QStringLiteral("code%1").arg(i), 40, 20 + i * 20, 300 - i * 20, 17);
            numberedRows << QString::number(i + 1) << QStringLiteral("code%1").arg(i);
        }
        QTest::newRow("line numbers beside code") << shuffled(numbered) << QList<QRect>{} << numberedRows;
        QTest::newRow("line numbers in a gutter of their own beside code")
            << shuffled(numbered) << QList<QRect>{QRect(0, 0, 30, 200)} << numberedRows;
        QList<OcrLine> chat;
        QStringList turns;
        for (int i = 0; i < 6; ++i) {
            const bool mine = i % 2 == 1;
            chat << line(QStringLiteral("m%1a").arg(i), mine ? 600 : 10, 20 + i * 70, 250, 18)
                 << line(QStringLiteral("m%1b").arg(i), mine ? 600 : 10, 42 + i * 70, 200, 18);
            turns << QStringLiteral("m%1a").arg(i) << QStringLiteral("m%1b").arg(i);
        }
        QTest::newRow("chat, left and right in turn") << shuffled(chat) << QList<QRect>{} << turns;
        // Bubbles of two or more lines are panes of their own; the sender and time above each one
        // (and a bubble of one line) stand outside them and keep their place between them.
        QList<OcrLine> bubbles;
        QList<QRect> bubblePanes;
        QStringList conversation;
        for (int i = 0; i < 5; ++i) {
            const bool mine = i % 2 == 1;
            const int top = 20 + i * 90;
            const int left = mine ? 400 : 10;
            bubbles << line(QStringLiteral("sender%1").arg(i), left, top, 120, 14);
            conversation << QStringLiteral("sender%1").arg(i);
            const int count = i == 2 ? 1 : 2;
            for (int k = 0; k < count; ++k) {
                bubbles << line(QStringLiteral("b%1l%2").arg(i).arg(k), left + 8, top + 24 + k * 22, 260, 18);
                conversation << QStringLiteral("b%1l%2").arg(i).arg(k);
            }
            if (count > 1)
                bubblePanes << QRect(left, top + 18, 280, 14 + count * 22);
        }
        QTest::newRow("chat bubbles as panes, senders above them") << shuffled(bubbles) << bubblePanes << conversation;
    }
    void blocksOfAScreen()
    {
        QFETCH(QList<OcrLine>, lines);
        QFETCH(QList<QRect>, panes);
        QFETCH(QStringList, expected);
        QCOMPARE(texts(sortOcrLines(lines, panes)), expected);
        if (panes.isEmpty())
            QCOMPARE(texts(sortOcrLines(lines)), expected);
    }

    // Tiled windows: terminals side by side with their title bars at one height and their rows
    // at the same heights read window by window, with the windows the capture knows (or the
    // panes the picture shows: tst_OcrPipeline).
    void windowByWindow_data()
    {
        QTest::addColumn<QList<OcrLine>>("lines");
        QTest::addColumn<QList<QRect>>("windows");
        QTest::addColumn<QStringList>("expected");
        // A terminal at x of 13-px rows under a title bar, its lines of varying length.
        // Boxes as detected are taller than the rows' pitch (boxHeight).
        // With an icon, the title bar shows the window's icon at its left and the first row's box
        // reaches up into the title bar, as xterm's under a window manager's frame.
        auto terminal = [](const QString& name, double x, double width, int rows, double top = 0, double boxHeight = 13,
                           bool icon = false) {
            QList<OcrLine> lines{line(name, x + 8, top + 6, 90, 12)};
            if (icon)
                lines = {line(name + "icon", x, top, 18, 22), line(name, x + 290, top + 2, 50, 18)};
            const double firstRow = icon ? 19 : 30;
            for (int i = 0; i < rows; ++i)
                lines.append(line(name + QString::number(i), x + 4, top + firstRow + i * 13 - (boxHeight - 13) / 2,
                                  width * (0.3 + 0.6 * ((i * 7) % 5) / 4.0), boxHeight));
            return lines;
        };
        auto shuffled = [](QList<OcrLine> lines) {
            std::mt19937 random(5);
            std::shuffle(lines.begin(), lines.end(), random);
            return lines;
        };
        const QList<OcrLine> a = terminal("a", 0, 620, 30);
        const QList<OcrLine> b = terminal("b", 640, 620, 30);
        const QList<OcrLine> c = terminal("c", 1280, 620, 30);
        const QList<QRect> two{QRect(0, 0, 640, 440), QRect(640, 0, 640, 440)};
        const QList<QRect> three = two + QList<QRect>{QRect(1280, 0, 640, 440)};
        // Shell output fills less than half of each terminal's width.
        const QList<OcrLine> shortA = terminal("a", 0, 300, 8, 0, 20);
        const QList<OcrLine> shortB = terminal("b", 640, 300, 8, 0, 20);
        const QList<OcrLine> shortC = terminal("c", 1280, 300, 8, 0, 20);
        QTest::newRow("three side by side, short lines, title bars, windows")
            << shuffled(shortA + shortB + shortC) << three << texts(shortA + shortB + shortC);
        const QList<OcrLine> framedA = terminal("a", 0, 620, 30, 0, 23, true);
        const QList<OcrLine> framedB = terminal("b", 640, 620, 30, 0, 23, true);
        QTest::newRow("two side by side, icons in the title bars, windows")
            << shuffled(framedA + framedB) << two << texts(framedA + framedB);
        QTest::newRow("two side by side, windows") << shuffled(a + b) << two << texts(a + b);
        QTest::newRow("three side by side, windows") << shuffled(a + b + c) << three << texts(a + b + c);
        // Without title bars nothing in the lines tells aligned terminals from a table; the
        // windows do.
        QTest::newRow("three side by side without title bars, windows")
            << shuffled(a.mid(1) + b.mid(1) + c.mid(1)) << three << texts(a.mid(1) + b.mid(1) + c.mid(1));
        // The capture lists windows topmost first, in any order on the screen.
        QTest::newRow("three side by side, windows listed right to left")
            << shuffled(a + b + c) << QList<QRect>{three.at(2), three.at(1), three.at(0)} << texts(a + b + c);

        const QList<OcrLine> upper = terminal("u", 0, 1200, 10);
        const QList<OcrLine> lower = terminal("l", 0, 1200, 10, 200);
        QTest::newRow("stacked windows")
            << shuffled(lower + upper) << QList<QRect>{QRect(0, 200, 1280, 200), QRect(0, 0, 1280, 200)}
            << texts(upper + lower);

        // A dialog over part of a terminal: the lines under it are the dialog's, the terminal's
        // lines around it stay the terminal's.
        QList<OcrLine> dialog{line("dialog0", 410, 100, 180, 14), line("dialog1", 410, 130, 180, 14)};
        QTest::newRow("window over another")
            << shuffled(a + dialog) << QList<QRect>{QRect(400, 90, 220, 80), QRect(0, 0, 640, 440)}
            << texts(a) + texts(dialog);
        // Text on the desktop: a top panel reads first, icons below the windows last.
        QList<OcrLine> panel{line("clock", 1800, 2, 60, 14)};
        QList<OcrLine> icon{line("Trash", 20, 700, 40, 14)};
        QList<OcrLine> below = a;
        for (OcrLine& l : below)
            l.box.translate(0, 20);
        QTest::newRow("desktop text around the windows")
            << shuffled(panel + below + icon) << QList<QRect>{QRect(0, 20, 640, 440)}
            << texts(panel) + texts(below) + texts(icon);
    }

    void windowByWindow()
    {
        QFETCH(QList<OcrLine>, lines);
        QFETCH(QList<QRect>, windows);
        QFETCH(QStringList, expected);
        QCOMPARE(texts(sortOcrLines(lines, windows)), expected);
    }

    // An image viewer's window, the one a capture knows, showing a picture of three terminals side
    // by side: its title first, then the terminals the picture shows, one by one, each whole.
    void panesInsideAKnownWindow()
    {
        QList<OcrLine> terminals;
        QList<QRect> panes;
        for (int t = 0; t < 3; ++t) {
            for (int i = 0; i < 6; ++i)
                terminals.append(line(QStringLiteral("%1%2").arg(QChar('a' + t)).arg(i), 20 + t * 400, 60 + i * 13, 300, 13));
            panes.append(QRect(10 + t * 400, 50, 390, 100));
        }
        const QList<OcrLine> title{line(QStringLiteral("capture.png - Viewer"), 500, 8, 160, 14)};
        std::mt19937 random(3);
        QList<OcrLine> lines = title + terminals;
        std::shuffle(lines.begin(), lines.end(), random);
        const QList<QRect> viewer{QRect(0, 0, 1230, 200)};
        QCOMPARE(texts(sortOcrLines(lines, viewer, panes)), texts(title + terminals));
        // Without the panes, the window reads row across row.
        QCOMPARE(texts(sortOcrLines(lines, viewer, {})), texts(sortOcrLines(lines)));
    }

    // Windows tiled edge to edge as a window manager frames them: a title bar with the program's
    // icon at its left, the title in its middle and the buttons at its right, then rows of text
    // of varying length; short windows of a few lines, grids, columns of unequal height and
    // staggered tops. Window by window (from the picture alone: tst_OcrPipeline, the real
    // terminals' tests).
    void tiledWindowsReadWindowByWindow_data()
    {
        QTest::addColumn<QList<OcrLine>>("lines");
        QTest::addColumn<QList<QRect>>("windows");
        QTest::addColumn<QStringList>("expected");
        // The lines of a terminal framed at `frame`: icon, title, buttons, then `rows` rows at
        // the pitch, boxes as high as their ink.
        // Spread buttons: the buttons read as a few marks over a box that reaches past the frame
        // into the next window. Longest: the longest line's share of the width; short lines
        // leave the centred title standing beyond them.
        auto tile = [](const QString& name, const QRect& frame, int rows, bool spreadButtons, double longest) {
            const double pitch = 17;
            const double box = 16;
            QList<OcrLine> lines{line(name + "icon", frame.x() + 2, frame.y() + 2, 16, 16),
                                 line(name, frame.center().x() - 60, frame.y() + 4, 120, 13),
                                 spreadButtons ? line(QStringLiteral("-\u00d7|x"), frame.right() - 75, frame.y() + 2, 96, 25)
                                               : line(name + "buttons", frame.right() - 60, frame.y() + 3, 56, 15)};
            for (int i = 0; i < rows; ++i) {
                const double width = (frame.width() - 12) * (0.15 + (longest - 0.15) * ((i * 7) % 6) / 5.0);
                lines.append(line(name + QString::number(i), frame.x() + 4, frame.y() + 24 + i * pitch, width, box));
            }
            return lines;
        };
        auto shuffled = [](QList<OcrLine> lines) {
            std::mt19937 random(11);
            std::shuffle(lines.begin(), lines.end(), random);
            return lines;
        };
        struct Layout {
            const char* name;
            QList<QRect> frames;
            QList<int> rows;
            bool spreadButtons = false;
            double longest = 0.95;
        };
        const QList<Layout> layouts{
            {"three short terminals edge to edge", {QRect(0, 0, 640, 150), QRect(640, 0, 640, 150), QRect(1280, 0, 640, 150)},
             {6, 6, 6}},
            {"three terminals of three lines", {QRect(0, 0, 640, 90), QRect(640, 0, 640, 90), QRect(1280, 0, 640, 90)},
             {3, 3, 3}},
            {"2x2 grid",
             {QRect(0, 0, 960, 300), QRect(0, 300, 960, 300), QRect(960, 0, 960, 300), QRect(960, 300, 960, 300)},
             {14, 14, 14, 14}},
            {"three columns of unequal height",
             {QRect(0, 0, 640, 130), QRect(640, 0, 640, 420), QRect(1280, 0, 640, 260)},
             {5, 20, 12}},
            // 70 px lower, 4 rows and 2 px: the rows of neighbours still line up.
            {"staggered tops", {QRect(0, 0, 640, 300), QRect(640, 70, 640, 300), QRect(1280, 150, 640, 300)},
             {14, 14, 14}},
            {"three short terminals, buttons read across the frames",
             {QRect(0, 0, 640, 150), QRect(640, 0, 640, 150), QRect(1280, 0, 640, 150)},
             {6, 6, 6},
             true},
            {"2x2 grid of short lines, titles beyond them",
             {QRect(0, 0, 960, 200), QRect(0, 200, 960, 200), QRect(960, 0, 960, 200), QRect(960, 200, 960, 200)},
             {10, 10, 10, 10},
             false,
             0.35},
            {"three short terminals of short lines, buttons read across the frames",
             {QRect(0, 0, 640, 150), QRect(640, 0, 640, 150), QRect(1280, 0, 640, 150)},
             {6, 6, 6},
             true,
             0.35},
        };
        for (const Layout& layout : layouts) {
            QList<OcrLine> all;
            for (qsizetype i = 0; i < layout.frames.size(); ++i)
                all += tile(QString(QChar(char16_t(u'a' + i))), layout.frames.at(i), layout.rows.at(i),
                            layout.spreadButtons, layout.longest);
            QTest::addRow("%s", layout.name) << shuffled(all) << layout.frames << texts(all);
        }
    }

    // Three xterms (DejaVu Sans Mono 11 pt, six lines each) tiled edge to edge under openbox, as
    // recognition read them from the screen: the first window's buttons and the second one's
    // icon came as one piece ("000 X"), the third icon as "T".
    void tiledXtermsFromARealScreen()
    {
        const QList<OcrLine> read{
            line("X", 0.9, 2.7, 21.3, 14.6),
            line("terml:~/project1", 261.7, 4.4, 111.5, 12.3),
            line("Left window first line of notes", 3.9, 23.9, 278.2, 14.1),
            line("second line with numbers 42 and 17", 3.9, 42.9, 305.3, 14.2),
            line("the third one talks about apples", 4.9, 59.8, 286.3, 19.0),
            line("fourth: build finished in 12 S", 4.6, 81.2, 268.8, 14.6),
            line("fifth line is a little longer here", 4.6, 98.7, 304.7, 18.8),
            line("sixth and last line of the left", 3.9, 118.9, 279.2, 14.1),
            line("000 X", 585.6, 1.0, 75.9, 19.1),
            line("term2:~/project2", 901.7, 4.4, 112.5, 11.3),
            line("Middle column begins with this text", 642.9, 23.9, 316.3, 17.2),
            line("Apples cost more than pears today", 642.9, 42.9, 297.2, 17.2),
            line("a short line", 641.1, 61.2, 111.8, 15.4),
            line("grep -rn ToD0 src/ found 3 hits", 641.2, 79.6, 281.6, 17.9),
            line("the weather is fine and dry", 642.9, 99.9, 243.2, 17.1),
            line("end of the middle window", 643.6, 119.2, 215.7, 14.6),
            line("T", 1283.8, 0.3, 15.4, 17.3),
            line("term3:~/project3", 1541.7, 4.4, 113.5, 11.3),
            line("Right pane opening words go here", 1281.9, 23.9, 290.2, 17.2),
            line("oranges and lemons on the table", 1282.9, 42.9, 281.2, 17.2),
            line("make-j8 finished without errors", 1282.6, 62.2, 288.8, 16.7),
            line("another row of plain words", 1281.9, 80.9, 235.2, 17.1),
            line("ping example.com replied fast", 1282.3, 98.4, 263.4, 19.4),
            line("closing line of the right pane", 1282.9, 118.5, 271.2, 18.4)};
        QList<OcrLine> shuffled = read;
        std::mt19937 random(13);
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        // Known windows take each piece by its centre: in the first window's title bar.
        QStringList byWindow = texts(read);
        byWindow.move(byWindow.indexOf(QStringLiteral("000 X")), 2);
        const QList<QRect> windows{QRect(0, 0, 640, 140), QRect(640, 0, 640, 140), QRect(1280, 0, 640, 140)};
        QCOMPARE(texts(sortOcrLines(shuffled, windows)), byWindow);
    }

    void tiledWindowsReadWindowByWindow()
    {
        QFETCH(QList<OcrLine>, lines);
        QFETCH(QList<QRect>, windows);
        QFETCH(QStringList, expected);
        QCOMPARE(texts(sortOcrLines(lines, windows)), expected);
    }

    void sortKeepsEveryLineWhenRowsChainAcrossTheList()
    {
        // Each line shares a row with its neighbour but not with the one after: the comparison is
        // not a strict weak ordering. The sort must still terminate and keep every line.
        QList<OcrLine> lines;
        std::mt19937 random(7);
        for (int i = 0; i < 300; ++i)
            lines.append(line(QString::number(i), double(random() % 500), i * 7.0, 20, 10));
        std::shuffle(lines.begin(), lines.end(), random);
        const QList<OcrLine> sorted = sortOcrLines(lines);
        QCOMPARE(sorted.size(), lines.size());
        QStringList before = texts(lines);
        QStringList after = texts(sorted);
        before.sort();
        after.sort();
        QCOMPARE(after, before);
    }

    void join_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("joined");
        QTest::newRow("padded, empty, plain") << QStringList{"  a  ", "", "b"} << "a\nb";
        QTest::newRow("empty list") << QStringList{} << QString();
        QTest::newRow("blank lines only") << QStringList{" ", "\t", ""} << QString();
        QTest::newRow("order kept, no trailing line feed") << QStringList{"z", "y"} << "z\ny";
    }

    void join()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, joined);
        QList<OcrLine> lines;
        for (const QString& t : texts)
            lines.append(line(t, 0, 0, 10, 10));
        QCOMPARE(joinOcrLines(lines), joined);
        OcrResult result;
        result.lines = lines;
        QCOMPARE(result.joinedText(), joined);
    }

    void valueInitialisedLineHasNoScore()
    {
        QCOMPARE(OcrLine{}.score, 0.0f);
        QVERIFY(!OcrResult{}.ready);
    }
};

QTEST_GUILESS_MAIN(tst_OcrResult)
#include "tst_OcrResult.moc"
