#include "OcrEngine.h"
#include "OcrPipeline.h"
#include "OcrTestRoot.h"
#include "ScreenshotLanguage.h"
#include "support/OcrTextScore.h"
#include "support/RealProgramDesktop.h"
#include "support/ScreenTextPicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>

// Recognition with the real runtime and models, on text drawn in the test.
class tst_OcrEngineRecognize : public QObject
{
    Q_OBJECT

    QString m_root;
    std::unique_ptr<RealProgramDesktop> m_desktop;
    // The terminal the clipped selections are taken from, grabbed once per font and colours.
    QString m_clippedKey;
    QRect m_clippedClient;
    QRectF m_clippedLast;
    QImage m_clippedScreen;

    static QStringList clippedLines()
    {
        return {QStringLiteral("$ cat reply.txt"), QStringLiteral("Yes, no, maybe; ok. Done, really, done.")};
    }

    struct DrawnLine {
        QString text;
        QRect bounds;
    };

    static QImage drawLines(const QSize& size, const QList<QPair<QString, QPoint>>& lines, int pixelSize,
                            QList<DrawnLine>* drawn = nullptr)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QFontMetrics metrics(font);
        for (const auto& [text, baseline] : lines) {
            painter.drawText(baseline, text);
            if (drawn)
                drawn->append({text, metrics.tightBoundingRect(text).translated(baseline)});
        }
        return image;
    }

    struct ScreenLine {
        QImage image;
        QRectF glyphs;
    };

    // One line as a screen shows it: anti-aliased, or as a bitmap font looks (no anti-aliasing,
    // full hinting), on a dark or light ground, starting shift pixels right of a whole pixel.
    static ScreenLine drawScreenLine(const QString& text, const QString& family, int pixelSize, bool bitmap, bool dark,
                                     qreal shift)
    {
        QFont font(family);
        font.setPixelSize(pixelSize);
        font.setStyleStrategy(bitmap ? QFont::NoAntialias : QFont::PreferAntialias);
        if (bitmap)
            font.setHintingPreference(QFont::PreferFullHinting);
        const QFontMetrics metrics(font);
        ScreenLine line;
        line.image = QImage(metrics.horizontalAdvance(text) + 2 * pixelSize, metrics.height() * 3, QImage::Format_RGB32);
        line.image.fill(dark ? QColor(0x1e1e1e) : Qt::white);
        const QPointF baseline(pixelSize + shift, metrics.height() + metrics.ascent());
        QPainter painter(&line.image);
        painter.setFont(font);
        painter.setPen(dark ? QColor(0xe6e6e6) : QColor(0x1f1f1f));
        painter.drawText(baseline, text);
        line.glyphs = QRectF(metrics.tightBoundingRect(text)).translated(baseline);
        return line;
    }

    // Shell lines with the words and marks bitmap fonts were misread in: m and n, M and H, w and
    // u, W, full stops, colons and word spaces.
    static QStringList terminalSession()
    {
        return {QStringLiteral("user@devbox:~/project$ git log --oneline -n 4"),
                QStringLiteral("a3f9c21 Merge branch 'warehouse' into main"),
                QStringLiteral("0718de2 Fix the amount shown for the team in May."),
                QStringLiteral("5be0e14 Shipping by express courier: 2 days"),
                QStringLiteral("-rw-r--r-- 1 user user 5120 Mar 3 09:14 notes.txt"),
                QStringLiteral("The quick brown fox jumps over the lazy dog."),
                QStringLiteral("Warehouse total: 1,284 items (47 pending)")};
    }

    // The i-th of terminals tiled side by side, 640 x 300 each, in 6x13.
    static ScreenTextPicture::Window tiledTerminal(int i, const QStringList& lines)
    {
        ScreenTextPicture::Window w;
        w.frame = QRect(i * 640, 0, 640, 300);
        w.title = QStringLiteral("user@devbox: ~/project%1").arg(i + 1);
        w.face = ScreenTextPicture::Face::Fixed6x13;
        w.lineStep = 13;
        w.indent = 4;
        w.lines = lines;
        return w;
    }

private slots:
    void initTestCase()
    {
        m_root = installedOcrRoot();
        LM_REQUIRE_OCR_ROOT(m_root);
        qputenv("OPALYN_OCR_ROOT", m_root.toUtf8());
        ScreenshotLanguage::applyPreference("en");
    }

    void readsTwoLinesInReadingOrderWithTheirBoxes()
    {
        QList<DrawnLine> drawn;
        const QImage image = drawLines(QSize(800, 200),
                                       {{QStringLiteral("Hello 2026"), QPoint(40, 80)},
                                        {QString::fromUtf8("文字识别"), QPoint(40, 170)}},
                                       56, &drawn);
        const OcrResult result = OcrEngine::instance()->recognize(image);
        QVERIFY2(result.ready, qPrintable(result.error));
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.lines.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const OcrLine& line = result.lines.at(i);
            QCOMPARE(line.text, drawn.at(i).text);
            QCOMPARE(line.score, 1.0f);
            // The detected box covers the drawn glyphs and stays near them.
            const QRectF glyphs = QRectF(drawn.at(i).bounds);
            QVERIFY2(line.box.adjusted(-3, -3, 3, 3).contains(glyphs),
                     qPrintable(QStringLiteral("line %1 box %2,%3 %4x%5").arg(i).arg(line.box.x()).arg(line.box.y())
                                    .arg(line.box.width()).arg(line.box.height())));
            QVERIFY(glyphs.adjusted(-30, -30, 30, 30).contains(line.box));
        }
        QCOMPARE(result.joinedText(), QString::fromUtf8("Hello 2026\n文字识别"));
    }

    // Giving the memory back closes the model sessions; the next call opens them again and reads
    // the same.
    void readsTheSameAfterGivingItsMemoryBack()
    {
        const QImage image = drawLines(QSize(800, 200),
                                       {{QStringLiteral("Hello 2026"), QPoint(40, 80)},
                                        {QString::fromUtf8("文字识别"), QPoint(40, 170)}},
                                       56, nullptr);
        const OcrResult first = OcrEngine::instance()->recognize(image);
        OcrEngine::instance()->releaseIdleMemory();
        OcrEngine::instance()->releaseIdleMemory(); // twice: nothing left to close
        const OcrResult again = OcrEngine::instance()->recognize(image);
        QVERIFY2(again.ready && again.error.isEmpty(), qPrintable(again.error));
        QCOMPARE(again.joinedText(), first.joinedText());
        QCOMPARE(again.lines.size(), first.lines.size());
        for (int i = 0; i < first.lines.size(); ++i)
            QCOMPARE(again.lines.at(i).box, first.lines.at(i).box);
    }

    void readingOrderFollowsRowsNotDetectionOrder()
    {
        // Right-hand word a little higher than the left-hand one: same row, left first.
        const QImage image = drawLines(QSize(900, 300),
                                       {{QStringLiteral("Alpha"), QPoint(40, 90)},
                                        {QStringLiteral("Beta"), QPoint(520, 84)},
                                        {QStringLiteral("Gamma"), QPoint(40, 240)}},
                                       56);
        const OcrResult result = OcrEngine::instance()->recognize(image);
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QStringList texts;
        for (const OcrLine& line : result.lines)
            texts << line.text;
        QCOMPARE(texts, QStringList({"Alpha", "Beta", "Gamma"}));
        QCOMPARE(OcrEngine::instance()->detectBoxes(image).size(), 3);
    }

    void callsFromSeveralThreadsRunOneAfterTheOther()
    {
        const QImage image = drawLines(QSize(800, 200),
                                       {{QStringLiteral("Hello 2026"), QPoint(40, 80)},
                                        {QString::fromUtf8("文字识别"), QPoint(40, 170)}},
                                       56);
        QList<QFuture<OcrResult>> futures;
        for (int i = 0; i < 4; ++i)
            futures.append(QtConcurrent::run([image] { return OcrEngine::instance()->recognize(image); }));
        for (QFuture<OcrResult>& future : futures)
            QCOMPARE(future.result().joinedText(), QString::fromUtf8("Hello 2026\n文字识别"));
    }

    // Word spaces survive on small screen text: anti-aliased UI fonts and terminal fonts drawn as
    // bitmaps (no anti-aliasing, full hinting), light on dark and dark on light, 12 to 28 px, and
    // wherever the text starts within a pixel.
    void wordSpacesAreKept_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bitmap");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<qreal>("shift");
        const QString phrases[] = {QStringLiteral("save time when writing"), QStringLiteral("3 lines recognized"),
                                   QStringLiteral("git commit -m fix the build")};
        const struct {
            const char* family;
            bool bitmap;
            bool dark;
        } faces[] = {{"DejaVu Sans", false, false}, {"DejaVu Sans Mono", false, true}, {"DejaVu Sans Mono", true, true},
                     {"DejaVu Sans Mono", true, false}};
        for (const auto& face : faces) {
            for (const int px : {12, 13, 14, 16, 20, 28}) {
                for (const QString& phrase : phrases) {
                    QTest::addRow("%s%s%s %d px: %s", face.family, face.bitmap ? " bitmap" : "",
                                  face.dark ? " dark" : "", px, qPrintable(phrase))
                        << phrase << QString::fromLatin1(face.family) << px << face.bitmap << face.dark << 0.0;
                }
            }
        }
        // A check box label in the UI font: the model saw these word gaps but scored the blank
        // above the space.
        for (const bool dark : {false, true}) {
            for (int px = 14; px <= 22; ++px) {
                for (const qreal shift : {0.0, 0.25, 0.5, 0.75}) {
                    QTest::addRow("DejaVu Sans%s %d px, %.2f px right: Show hidden files", dark ? " dark" : "", px, shift)
                        << QStringLiteral("Show hidden files") << QStringLiteral("DejaVu Sans") << px << false << dark
                        << shift;
                }
            }
        }
    }
    void wordSpacesAreKept()
    {
        QFETCH(QString, text);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(bool, bitmap);
        QFETCH(bool, dark);
        QFETCH(qreal, shift);
        const OcrResult result =
            OcrEngine::instance()->recognize(drawScreenLine(text, family, pixelSize, bitmap, dark, shift).image);
        QVERIFY2(result.ready, qPrintable(result.error));
        QCOMPARE(result.joinedText(), text);
    }

    // A terminal line that starts with a run of dashes is one line: the dashes mark weaker than
    // the letters, and the detector used to cut them off as a second, lower box.
    void dashedTerminalLinesStayWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bitmap");
        const QString lines[] = {QStringLiteral("-rw-r----- 1 syslog adm 52311 Mar 3 10:02 syslog"),
                                 QStringLiteral("-rw-r--r-- 1 user user 5120 Mar 3 09:14 notes.txt")};
        for (const bool bitmap : {false, true}) {
            for (const int px : {20, 22, 24, 26, 28}) {
                for (const QString& line : lines) {
                    QTest::addRow("DejaVu Sans Mono%s dark %d px: %s", bitmap ? " bitmap" : "", px, qPrintable(line))
                        << line << px << bitmap;
                }
            }
        }
    }
    void dashedTerminalLinesStayWhole()
    {
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        QFETCH(bool, bitmap);
        const ScreenLine drawn = drawScreenLine(text, QStringLiteral("DejaVu Sans Mono"), pixelSize, bitmap, true, 0.0);
        const OcrResult result = OcrEngine::instance()->recognize(drawn.image);
        QVERIFY2(result.ready, qPrintable(result.error));
        QStringList texts;
        for (const OcrLine& line : result.lines)
            texts << line.text;
        QVERIFY2(result.lines.size() == 1, qPrintable(texts.join(QLatin1Char('|'))));
        // Its box holds the whole line, dashes included; the reading starts with them.
        QVERIFY(result.lines.first().box.adjusted(-3, -3, 3, 3).contains(drawn.glyphs));
        QVERIFY2(texts.first().startsWith(QStringLiteral("-rw-r-")), qPrintable(texts.first()));
    }

    // A large picture is detected in tiles: its small and its large text are found, wherever they
    // lie, and nothing else is read.
    void largePicturesAreReadInTiles_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QList<QPoint>>("places");
        QTest::newRow("8K full selection, 120 px text")
            << QSize(7680, 4320) << 120 << QList<QPoint>{{300, 400}, {4200, 2300}, {5200, 4100}};
        QTest::newRow("8K full selection, 16 px text")
            << QSize(7680, 4320) << 16 << QList<QPoint>{{40, 60}, {3900, 2000}, {7200, 4280}};
        QTest::newRow("long screenshot 1920 x 20000, 16 px text")
            << QSize(1920, 20000) << 16
            << QList<QPoint>{{40, 100}, {900, 4000}, {300, 9990}, {1500, 15000}, {40, 19950}};
    }
    void largePicturesAreReadInTiles()
    {
        QFETCH(QSize, size);
        QFETCH(int, pixelSize);
        QFETCH(QList<QPoint>, places);
        QList<QPair<QString, QPoint>> lines;
        QStringList expected;
        const QString words[] = {QStringLiteral("Network"), QStringLiteral("Settings"), QStringLiteral("Storage"),
                                 QStringLiteral("Display"), QStringLiteral("Keyboard")};
        for (int i = 0; i < places.size(); ++i) {
            expected << words[i];
            lines.append({expected.last(), places.at(i)});
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(pixelSize);
            painter.setFont(font);
            painter.setPen(QColor(0x1f1f1f));
            for (const auto& [text, baseline] : lines)
                painter.drawText(baseline, text);
        }
        const OcrResult result = OcrEngine::instance()->recognize(image);
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QStringList texts;
        for (const OcrLine& line : result.lines)
            texts << line.text;
        // Each line found once, in place and order; small text may lose a letter to the reading.
        QCOMPARE(texts.size(), expected.size());
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY2(texts.at(i).startsWith(expected.at(i).left(3)), qPrintable(texts.join(QLatin1Char('|'))));
    }

    // Whole screens read like the same text in a small selection: every line found once, in a
    // reader's order (window by window), and read as well as from a selection of its window.
    void wholeScreensReadLikeASelection_data()
    {
        using Face = ScreenTextPicture::Face;
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QList<ScreenTextPicture::Window>>("windows");
        const QStringList shell{QStringLiteral("user@devbox:~/project$ git log --oneline -n 3"),
                                QStringLiteral("a3f9c21 Keep word spaces on small screen text"),
                                QStringLiteral("0718de2 Read the settings file once at start-up"),
                                QStringLiteral("-rw-r--r-- 1 user user 5120 Mar 3 09:14 notes.txt"),
                                QStringLiteral("[ 42%] Building CXX object src/CMakeFiles/app.dir/main.cpp.o"),
                                QStringLiteral("2024-03-19 10:25:33 INFO request finished in 105.162.177.107")};
        const QStringList code{QStringLiteral("bool ReportWriter::write(const QString& path, QString* error)"),
                               QStringLiteral("    QSaveFile file(path);"),
                               QStringLiteral("    if (!file.open(QIODevice::WriteOnly)) {"),
                               QStringLiteral("        *error = file.errorString();"),
                               QStringLiteral("    return file.commit();")};
        const QStringList prose{QStringLiteral("Backups run every night at 2:30 and keep the last 14 days."),
                                QStringLiteral("If a file was deleted by mistake, open the archive and restore it."),
                                QStringLiteral("Please include your order number and the version of the app.")};
        const QStringList mixed{QString::fromUtf8("使用 Qt 6 和 OpenCV 4.6 构建屏幕截图工具"),
                                QString::fromUtf8("请在 Settings 页面中打开 Auto Start 选项"),
                                QString::fromUtf8("服务器 web-01 的 CPU 使用率达到 78%，请检查")};
        auto window = [](const QRect& frame, const QString& title, Face face, int px, int step, bool dark,
                         const QStringList& lines) {
            ScreenTextPicture::Window w;
            w.frame = frame;
            w.title = title;
            w.face = face;
            w.pixelSize = px;
            w.lineStep = step;
            w.dark = dark;
            w.lines = lines;
            return w;
        };
        const QSize hd(1920, 1080);
        const QSize qhd(2560, 1440);
        QTest::newRow("1920 x 1080 terminal, DejaVu Sans Mono 13 px, dark")
            << hd << QList{window(QRect(QPoint(0, 0), hd), QStringLiteral("Terminal"), Face::Mono, 13, 16, true, shell)};
        QTest::newRow("1920 x 1080 xterm, misc-fixed 6x13, light")
            << hd << QList{window(QRect(QPoint(0, 0), hd), QStringLiteral("xterm"), Face::Fixed6x13, 13, 13, false, shell + code)};
        QTest::newRow("1920 x 1080 editor, DejaVu Sans Mono 12 px, light")
            << hd << QList{window(QRect(QPoint(0, 0), hd), QStringLiteral("Editor"), Face::Mono, 12, 16, false, code)};
        QTest::newRow("2560 x 1440 notes, DejaVu Sans 14 px, light")
            << qhd << QList{window(QRect(QPoint(0, 0), qhd), QStringLiteral("Notes"), Face::Sans, 14, 21, false, prose)};
        QTest::newRow("1920 x 1080 Chinese and English, 15 px")
            << hd << QList{window(QRect(QPoint(0, 0), hd), QStringLiteral("Wiki"), Face::Chinese, 15, 24, false, mixed)};
        QTest::newRow("1920 x 1080 terminal beside notes")
            << hd
            << QList{window(QRect(0, 0, 950, 1080), QStringLiteral("Terminal"), Face::Mono, 13, 16, true, shell + code),
                     window(QRect(970, 4, 950, 1076), QStringLiteral("Notes"), Face::Sans, 14, 22, false, prose)};
        QTest::newRow("2560 x 1440 three windows")
            << qhd
            << QList{window(QRect(0, 0, 1200, 1440), QStringLiteral("xterm"), Face::Fixed6x13, 13, 13, false, shell),
                     window(QRect(1240, 0, 1320, 700), QStringLiteral("Notes"), Face::Sans, 13, 20, true, prose),
                     window(QRect(1240, 740, 1320, 700), QStringLiteral("Wiki"), Face::Chinese, 14, 22, false, mixed)};
    }
    void wholeScreensReadLikeASelection()
    {
        QFETCH(QSize, screen);
        QFETCH(QList<ScreenTextPicture::Window>, windows);
        ScreenTextPicture picture(screen);
        for (const ScreenTextPicture::Window& window : windows) {
            if (!picture.addWindow(window))
                QSKIP("misc-fixed is not installed (xfonts-base)");
        }
        const OcrResult whole = OcrEngine::instance()->recognize(picture.image());
        QVERIFY2(whole.ready && whole.error.isEmpty(), qPrintable(whole.error));
        QStringList read;
        for (const OcrLine& line : whole.lines)
            read << line.text;
        QVERIFY2(read.size() == picture.lines().size(),
                 qPrintable(QStringLiteral("drawn:\n%1\nread:\n%2")
                                .arg(picture.texts().join(QLatin1Char('\n')), read.join(QLatin1Char('\n')))));

        // Each read line lies on its drawn line, in the drawn order.
        for (qsizetype i = 0; i < read.size(); ++i) {
            const QRectF drawn = picture.lines().at(i).box;
            QVERIFY2(whole.lines.at(i).box.intersects(drawn),
                     qPrintable(QStringLiteral("line %1 read as \"%2\", drawn \"%3\"")
                                    .arg(i).arg(read.at(i), picture.lines().at(i).text)));
        }

        // A selection of each window's text, small enough to be read whole, as it always was.
        QStringList selected;
        for (const ScreenTextPicture::Window& window : windows) {
            QRectF text;
            for (const ScreenTextPicture::Line& line : picture.lines()) {
                if (window.frame.contains(line.box.toRect()))
                    text |= line.box;
            }
            const QRect selection = text.toAlignedRect().adjusted(-12, -12, 12, 12) & QRect(QPoint(0, 0), screen);
            QVERIFY(selection.width() <= 960 && selection.height() <= 960);
            for (const OcrLine& line : OcrEngine::instance()->recognize(picture.image().copy(selection)).lines)
                selected << line.text;
        }
        const QString truth = picture.texts().join(QLatin1Char('\n'));
        const int wholeErrors = OcrTextScore::editDistance(read.join(QLatin1Char('\n')), truth);
        const int selectionErrors = OcrTextScore::editDistance(selected.join(QLatin1Char('\n')), truth);
        // The model misreads a few characters either way (0 for O in a bitmap font); a whole
        // screen read at half size lost most of them.
        QVERIFY2(wholeErrors <= selectionErrors * 3 / 2 + truth.size() / 50,
                 qPrintable(QStringLiteral("%1 errors on the whole screen, %2 in the selections:\n%3")
                                .arg(wholeErrors).arg(selectionErrors).arg(read.join(QLatin1Char('\n')))));
        QVERIFY2(wholeErrors <= truth.size() / 10, qPrintable(read.join(QLatin1Char('\n'))));
    }

    // A terminal in each X core font, dark on light and light on dark: every line is read, in
    // order, with at most the letters wrong that each font costs today (of 325). The larger fonts
    // read exactly or nearly; the model still merges a run of dashes in 6x13 now and then, and
    // the bold 6x13 fills the inside of M, m and w (Herge, tean) beyond it.
    void coreFontTerminalsReadExactly_data()
    {
        using Face = ScreenTextPicture::Face;
        QTest::addColumn<int>("face");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("errors");
        const struct {
            Face face;
            const char* name;
            int errors; // most letters wrong
        } faces[] = {{Face::Fixed6x13, "6x13", 5}, {Face::Fixed6x13Bold, "6x13bold", 22}, {Face::Fixed7x13, "7x13", 2},
                     {Face::Fixed7x14, "7x14", 1}, {Face::Fixed8x13, "8x13", 2},          {Face::Fixed9x15, "9x15", 1},
                     {Face::Fixed10x20, "10x20", 1}};
        for (const auto& face : faces) {
            for (const bool dark : {false, true})
                QTest::addRow("%s %s", face.name, dark ? "dark" : "light") << int(face.face) << dark << face.errors;
        }
    }
    void coreFontTerminalsReadExactly()
    {
        QFETCH(int, face);
        QFETCH(bool, dark);
        QFETCH(int, errors);
        ScreenTextPicture::Window w;
        w.frame = QRect(0, 0, 900, 260);
        w.title = QStringLiteral("xterm");
        w.face = ScreenTextPicture::Face(face);
        w.dark = dark;
        w.indent = 4;
        w.lines = terminalSession();
        QFont font;
        QVERIFY(ScreenTextPicture::font(w.face, 13, &font));
        w.lineStep = font.pixelSize();
        ScreenTextPicture picture(QSize(900, 260));
        if (!picture.addWindow(w))
            QSKIP("the core fonts are not installed (xfonts-base)");
        const OcrResult result = OcrEngine::instance()->recognize(picture.image());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QStringList read;
        for (const OcrLine& line : result.lines)
            read << line.text;
        QCOMPARE(read.size(), picture.lines().size());
        const QString truth = picture.texts().join(QLatin1Char('\n'));
        QVERIFY2(OcrTextScore::editDistance(read.join(QLatin1Char('\n')), truth) <= errors,
                 qPrintable(read.join(QLatin1Char('\n'))));
    }

    // Terminals tiled side by side, title bars and rows at one height: read window by window,
    // with the windows the capture knows and from the picture alone.
    void tiledTerminalsReadWindowByWindow_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("withWindows");
        for (const int count : {2, 3}) {
            for (const bool withWindows : {true, false})
                QTest::addRow("%d side by side, %s", count, withWindows ? "windows known" : "picture alone")
                    << count << withWindows;
        }
    }
    void tiledTerminalsReadWindowByWindow()
    {
        QFETCH(int, count);
        QFETCH(bool, withWindows);
        const QSize screen(count * 640, 300);
        ScreenTextPicture picture(screen);
        const QStringList session = terminalSession();
        for (int i = 0; i < count; ++i) {
            // Each window its own lines, at the same heights as its neighbours'.
            QStringList lines;
            for (int j = 0; j < session.size(); ++j)
                lines << session.at((j + 3 * i) % session.size());
            if (!picture.addWindow(tiledTerminal(i, lines)))
                QSKIP("misc-fixed is not installed (xfonts-base)");
        }
        const OcrResult result =
            OcrEngine::instance()->recognize(picture.image(), withWindows ? picture.windows() : QList<QRect>());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        // Window after window, left to right, each with all its lines.
        QStringList read;
        QList<int> windowOf;
        for (const OcrLine& line : result.lines) {
            read << line.text;
            windowOf << int(line.box.center().x()) / 640;
        }
        QList<int> drawnWindows;
        for (const ScreenTextPicture::Line& line : picture.lines())
            drawnWindows << int(line.box.center().x()) / 640;
        QVERIFY2(windowOf == drawnWindows, qPrintable(read.join(QLatin1Char('\n'))));
        const QString truth = picture.texts().join(QLatin1Char('\n'));
        QVERIFY2(OcrTextScore::editDistance(read.join(QLatin1Char('\n')), truth) <= truth.size() / 20,
                 qPrintable(read.join(QLatin1Char('\n'))));
    }

    // A window dragged partly off the screen is known past the picture's edges: its lines are
    // read within what the picture holds, as with the window cut to it.
    void windowsReachingPastThePictureAreReadWithinIt()
    {
        ScreenTextPicture picture(QSize(1280, 300));
        const QStringList session = terminalSession();
        for (int i = 0; i < 2; ++i) {
            if (!picture.addWindow(tiledTerminal(i, session)))
                QSKIP("misc-fixed is not installed (xfonts-base)");
        }
        // The screen ends just under the last line's letters; the windows go on past it and the
        // right one past the right edge.
        const QRect lastLine = picture.lines().last().box.toAlignedRect();
        const QImage shown = picture.image().copy(0, 0, 1200, lastLine.bottom() + 3);
        QList<QRect> windows;
        for (const QRect& window : picture.windows())
            windows << window.adjusted(0, 0, 200, 400);
        const OcrResult past = OcrEngine::instance()->recognize(shown, windows);
        QVERIFY2(past.ready && past.error.isEmpty(), qPrintable(past.error));
        QList<QRect> cut;
        for (const QRect& window : std::as_const(windows))
            cut << (window & shown.rect());
        QCOMPARE(texts(past), texts(OcrEngine::instance()->recognize(shown, cut)));
    }

    // Lines across the edges of detection tiles are read once, whole; nothing in the tiles'
    // shared bands is read twice.
    void linesAcrossTileEdgesAreReadOnce()
    {
        const QSize screen(1920, 1080);
        const std::vector<cv::Rect> tiles = ocrDetectionTiles(cv::Size(screen.width(), screen.height()));
        QVERIFY(tiles.size() > 1);
        // A line centred on each vertical tile edge, one row below the other.
        QList<int> edges;
        for (const cv::Rect& tile : tiles) {
            for (const int x : {tile.x, tile.x + tile.width}) {
                if (x > 0 && x < screen.width() && !edges.contains(x))
                    edges << x;
            }
        }
        std::sort(edges.begin(), edges.end());
        const QStringList words{QStringLiteral("Network settings are saved for every user"),
                                QStringLiteral("Storage of the backup archive is full"),
                                QStringLiteral("Display scaling changes after the next login"),
                                QStringLiteral("Keyboard layout follows the input method")};
        ScreenTextPicture picture(screen, Qt::white);
        int y = 60;
        for (int i = 0; i < edges.size(); ++i) {
            QFont font;
            QVERIFY(ScreenTextPicture::font(ScreenTextPicture::Face::Sans, 14, &font));
            const int width = QFontMetrics(font).horizontalAdvance(words.at(i % words.size()));
            picture.addLabel(QPoint(edges.at(i) - width / 2, y), words.at(i % words.size()),
                             ScreenTextPicture::Face::Sans, 14, QColor(0x1f1f1f));
            y += 137; // a tile's lower edge and the next tile's upper edge fall between these rows
        }
        // A line crossing the lower edge of the first row of tiles and the upper edge of the next.
        for (const cv::Rect& tile : tiles) {
            if (tile.y > 0 && !std::any_of(picture.lines().begin(), picture.lines().end(),
                                           [&](const ScreenTextPicture::Line& l) { return l.box.top() < tile.y && l.box.bottom() > tile.y; })) {
                picture.addLabel(QPoint(200, tile.y - 8), QStringLiteral("Printer queue is empty"),
                                 ScreenTextPicture::Face::Sans, 16, QColor(0x1f1f1f));
            }
        }
        const OcrResult result = OcrEngine::instance()->recognize(picture.image());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        // Each once, whole, from the top down.
        QList<ScreenTextPicture::Line> drawn = picture.lines();
        std::sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.box.top() < b.box.top(); });
        QStringList expected;
        for (const ScreenTextPicture::Line& line : drawn)
            expected << line.text;
        QStringList read;
        for (const OcrLine& line : result.lines)
            read << line.text;
        QCOMPARE(read, expected);
    }

    // Numbers as the screen writes them: no separator, comma or stop is changed, in smoothed text
    // (DejaVu Sans 16 px) and in bitmap fonts (DejaVu Sans Mono drawn without anti-aliasing, the
    // X core fonts of a terminal), dark on light and light on dark.
    void numbersAreReadAsWritten_data()
    {
        using Face = ScreenTextPicture::Face;
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("face"); // a core font, or -1: DejaVu Sans, -2: DejaVu Sans Mono as a bitmap
        QTest::addColumn<bool>("dark");
        const char* const texts[] = {"1,250.00",         "Population 1,653,173", "$6,414,554",     "Budget: 86,871",
                                     "743.041,84",       "Friday, 3 May",        "at 10:30 today", "2024-03-15",
                                     "Version 2.4.1",    "Total 12,345.67 USD",  "0.5 and 3.14",   "221 Elm Street, Springfield",
                                     "https://example.com/docs", "Open https: links", "cells: 4 rows",
                                     "mail: ann@example.org", "ftp://10.0.4.17/pub", "Balance: -7,789,408.87",
                                     "9,698,455 and 78,852,271"};
        // 7x13 draws the stop and the comma so alike that the model itself takes one for the
        // other: the ink under the mark decides there.
        // Smoothed text of 11 to 13 px reads its commas and the space after a colon as it does at 16.
        QTest::addColumn<int>("pixelSize");
        const struct {
            int face;
            bool dark;
            const char* name;
            int pixelSize;
        } faces[] = {{-1, false, "DejaVu Sans 16 light", 16}, {-1, true, "DejaVu Sans 16 dark", 16},
                     {-1, false, "DejaVu Sans 11 light", 11}, {-1, true, "DejaVu Sans 12 dark", 12},
                     {-1, false, "DejaVu Sans 13 light", 13}, {-1, true, "DejaVu Sans 11 dark", 11},
                     {-2, false, "DejaVu Sans Mono 16 bitmap light", 16}, {-2, true, "DejaVu Sans Mono 16 bitmap dark", 16},
                     {int(Face::Fixed6x13), false, "6x13 light", 13}, {int(Face::Fixed6x13), true, "6x13 dark", 13},
                     {int(Face::Fixed7x13), false, "7x13 light", 13}, {int(Face::Fixed7x13), true, "7x13 dark", 13}};
        for (const auto& face : faces) {
            for (const char* text : texts) {
                QTest::addRow("%s: %s", face.name, text)
                    << QString::fromUtf8(text) << face.face << face.dark << face.pixelSize;
            }
        }
    }
    void numbersAreReadAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(int, face);
        QFETCH(bool, dark);
        QFETCH(int, pixelSize);
        QImage image;
        if (face < 0) {
            image = drawScreenLine(text, face == -1 ? QStringLiteral("DejaVu Sans") : QStringLiteral("DejaVu Sans Mono"),
                                   pixelSize, face == -2, dark, 0.0)
                        .image;
        } else {
            ScreenTextPicture picture(QSize(420, 60));
            ScreenTextPicture::Window w;
            w.frame = QRect(0, 0, 420, 60);
            w.face = ScreenTextPicture::Face(face);
            w.lineStep = 13;
            w.dark = dark;
            w.lines = {text};
            if (!picture.addWindow(w))
                QSKIP("the core fonts are not installed (xfonts-base)");
            image = picture.image();
        }
        const OcrResult result = OcrEngine::instance()->recognize(image);
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        // The model misreads these letters at 11 and 12 px, and at 12 px dark still runs the
        // colon into the number.
        QEXPECT_FAIL("DejaVu Sans 11 light: Friday, 3 May", "the model reads Fridlay", Continue);
        QEXPECT_FAIL("DejaVu Sans 11 light: ftp://10.0.4.17/pub", "the model reads one slash", Continue);
        QEXPECT_FAIL("DejaVu Sans 12 dark: Budget: 86,871", "the model reads Budqet:86,871", Continue);
        QCOMPARE(result.joinedText(), text);
    }

    // A terminal's last line, with the cursor alone on the row under it (a 6x13 xterm after cat),
    // reads as it does without the cursor: solid where the window has the focus, hollow where it
    // has not. The detector's box of the line reached into the cursor's row, and the line, read
    // squeezed, lost letters ("Meeing notes budet review ved t Tuesda 13").
    void lineAboveALoneCursorReadsWhole_data()
    {
        QTest::addColumn<bool>("hollow");
        QTest::addColumn<bool>("dark");
        for (const bool hollow : {false, true}) {
            for (const bool dark : {false, true})
                QTest::addRow("%s cursor, %s", hollow ? "hollow" : "solid", dark ? "dark" : "light") << hollow << dark;
        }
    }
    void lineAboveALoneCursorReadsWhole()
    {
        QFETCH(bool, hollow);
        QFETCH(bool, dark);
        // A whole screen: read in tiles, as a capture is.
        const QSize screen(1280, 720);
        ScreenTextPicture picture(screen);
        ScreenTextPicture::Window w;
        w.frame = QRect(QPoint(0, 0), screen);
        w.title = QStringLiteral("xterm");
        w.face = ScreenTextPicture::Face::Fixed6x13;
        w.lineStep = 13;
        w.indent = 2;
        w.dark = dark;
        w.lines = {QStringLiteral("Meeting notes: budget review moved to Tuesday 10:30")};
        if (!picture.addWindow(w))
            QSKIP("misc-fixed is not installed (xfonts-base)");
        // The cursor fills the first cell of the next row.
        QImage image = picture.image();
        const QRectF last = picture.lines().last().box;
        const QRect cell(int(last.left()), int(last.top()) + 13, 6, 13);
        QPainter painter(&image);
        const QColor ink = dark ? QColor(0xdcdcdc) : QColor(0x1f1f1f);
        if (hollow) {
            painter.setPen(ink);
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
        } else {
            painter.fillRect(cell, ink);
        }
        painter.end();
        auto texts = [](const OcrResult& result) {
            QStringList read;
            for (const OcrLine& line : result.lines)
                read << line.text;
            return read;
        };
        const OcrResult withCursor = OcrEngine::instance()->recognize(image);
        QVERIFY2(withCursor.ready && withCursor.error.isEmpty(), qPrintable(withCursor.error));
        const QStringList read = texts(withCursor);
        const QStringList without = texts(OcrEngine::instance()->recognize(picture.image()));
        QCOMPARE(read.size(), 2);
        QCOMPARE(without.size(), 2);
        // No worse than without the cursor; 6x13 draws the colon as two small crosses, which the
        // model may take for a t either way.
        const int errors = OcrTextScore::editDistance(read.last(), w.lines.first());
        QVERIFY2(errors <= OcrTextScore::editDistance(without.last(), w.lines.first()) && errors <= 1,
                 qPrintable(read.last()));
    }

    // The X core fonts a terminal is set in, as xterm's -fn names them.
    static QList<const char*> coreFonts() { return {"6x13", "6x13bold", "7x13", "7x14", "8x13", "9x15", "10x20"}; }

    // One desktop with real xterms for the tests below, started once; false when it cannot start.
    bool realDesktop(QString* why)
    {
        if (!m_desktop) {
            m_desktop = std::make_unique<RealProgramDesktop>(QSize(800, 300));
            if (!m_desktop->start()) {
                *why = m_desktop->errorString();
                m_desktop.reset();
                return false;
            }
        }
        m_desktop->closeWindows();
        return true;
    }

    // An xterm in a core font showing lines (with its cursor under the last one, or none), and the
    // lines it shows, the title left out.
    RealProgramDesktop::Shown showTerminal(const char* font, bool reverse, const QStringList& lines, bool cursor)
    {
        RealProgramDesktop::Terminal t;
        t.coreFont = QString::fromLatin1(font);
        t.reverse = reverse;
        t.columns = 48;
        t.rows = int(lines.size()) + 1;
        t.position = QPoint(20, 20);
        t.lines = lines;
        t.cursor = cursor;
        if (!m_desktop->showTerminal(t))
            return {};
        RealProgramDesktop::Shown shown = m_desktop->windows().last();
        shown.lines.removeFirst();
        return shown;
    }

    static QStringList texts(const OcrResult& result)
    {
        QStringList read;
        for (const OcrLine& line : result.lines)
            read << line.text;
        return read;
    }

    // Code in a real xterm in every core font, dark on light and reversed (-rv): semicolons are
    // no colons, a zero in code is no letter O, and braces are no f or 3. At most the letters
    // wrong that each font costs today (of 112; 160 in all before the marks were read from their
    // ink, 122 now); the model still drops a semicolon or an opening brace now and then in the
    // smaller fonts, and reversed 6x13, 8x13 and 9x15 lines come out in pieces.
    void codeMarksAreReadAsWritten_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<int>("errors");
        const struct {
            const char* font;
            int light;
            int reverse;
        } fonts[] = {{"6x13", 8, 13}, {"6x13bold", 6, 6}, {"7x13", 9, 10}, {"7x14", 5, 0},
                     {"8x13", 8, 27}, {"9x15", 10, 17},  {"10x20", 2, 1}};
        for (const auto& font : fonts) {
            for (const bool reverse : {false, true}) {
                QTest::addRow("xterm -fn %s%s", font.font, reverse ? " -rv" : "")
                    << QString::fromLatin1(font.font) << reverse << (reverse ? font.reverse : font.light);
            }
        }
    }
    void codeMarksAreReadAsWritten()
    {
        QFETCH(QString, font);
        QFETCH(bool, reverse);
        QFETCH(int, errors);
        QString why;
        if (!realDesktop(&why))
            QSKIP(qPrintable(why));
        const QStringList code{QStringLiteral("for (int i = 0; i < n; ++i) { sum += a[i]; }"),
                               QStringLiteral("if (count == 0) { return 10; }"),
                               QStringLiteral("while (x > 0) { x = x / 2; y++; }")};
        const RealProgramDesktop::Shown shown = showTerminal(qPrintable(font), reverse, code, false);
        QVERIFY2(shown.lines.size() == code.size(), qPrintable(m_desktop->errorString()));
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab(shown.client));
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        const QString read = texts(result).join(QLatin1Char('\n'));
        const int wrong = int(OcrTextScore::editDistance(read, code.join(QLatin1Char('\n'))));
        QVERIFY2(wrong <= errors, qPrintable(read));
    }

    // A real xterm's cursor alone on the row under the last line, in every core font, light and
    // reversed: no line of its own, and the lines above read no worse than without it (the commas
    // of the line just above were read as stops, its descenders cut off).
    void loneCursorIsNoText_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<bool>("reverse");
        for (const char* font : coreFonts()) {
            for (const bool reverse : {false, true})
                QTest::addRow("xterm -fn %s%s", font, reverse ? " -rv" : "") << QString::fromLatin1(font) << reverse;
        }
    }
    void loneCursorIsNoText()
    {
        QFETCH(QString, font);
        QFETCH(bool, reverse);
        QString why;
        if (!realDesktop(&why))
            QSKIP(qPrintable(why));
        const QStringList lines{QStringLiteral("$ cat todo.txt"), QStringLiteral("Send the notes, please, before Friday.")};
        auto read = [&](bool cursor) {
            m_desktop->closeWindows();
            const RealProgramDesktop::Shown shown = showTerminal(qPrintable(font), reverse, lines, cursor);
            return shown.lines.size() == lines.size() ? texts(OcrEngine::instance()->recognize(m_desktop->grab(shown.client)))
                                                      : QStringList{m_desktop->errorString()};
        };
        const QStringList without = read(false);
        QCOMPARE(without.size(), lines.size());
        const QStringList withCursor = read(true);
        QCOMPARE(withCursor.size(), lines.size());
        // No line reads worse than without the cursor (without it, the model reads 6x13bold -rv's
        // "Send" as "Sernd" now and then).
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QVERIFY2(OcrTextScore::editDistance(withCursor.at(i), lines.at(i))
                         <= OcrTextScore::editDistance(without.at(i), lines.at(i)),
                     qPrintable(withCursor.at(i) + QStringLiteral(" / ") + without.at(i)));
        }
    }

    // A selection drawn tight under a real xterm's last line, its bottom edge on the descenders'
    // last row or a row or two above it, in core fonts and a FreeType face, light and reversed:
    // every letter's body is inside, and the last line is read whole (it was lost, or read as its
    // last word alone).
    void clippedDescendersKeepTheLastLine_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<int>("clip");
        for (const char* font : {"6x13", "7x13", "8x13", "9x15", "10x20", ""}) {
            for (const bool reverse : {false, true}) {
                for (const int clip : {0, 1, 2}) {
                    QTest::addRow("xterm %s%s, %d px clipped", *font ? font : "DejaVu Sans Mono 11",
                                  reverse ? " -rv" : "", clip)
                        << QString::fromLatin1(font) << reverse << clip;
                }
            }
        }
    }
    // Shows the terminal of the clipped selections (once per font and colours) and counts, row by
    // row of its last line's cells, the pixels unlike the ground (ink); the last row of ink is the
    // lowest with any. False with why set when no real desktop runs, or the terminal could not be
    // shown (failed set).
    bool showClippedTerminal(const QString& font, bool reverse, QString* why, bool* failed, QList<int>* ink)
    {
        *failed = false;
        const QString shownKey = QStringLiteral("xterm ") + font + (reverse ? QStringLiteral(" -rv") : QString());
        if (m_clippedKey != shownKey) {
            if (!realDesktop(why))
                return false;
            RealProgramDesktop::Terminal t;
            t.coreFont = font;
            t.reverse = reverse;
            t.columns = 44;
            t.rows = 3;
            t.position = QPoint(20, 20);
            t.lines = clippedLines();
            if (!m_desktop->showTerminal(t)) {
                *why = m_desktop->errorString();
                *failed = true;
                return false;
            }
            m_clippedClient = m_desktop->windows().last().client;
            m_clippedLast = m_desktop->windows().last().lines.last().box;
            m_clippedScreen = m_desktop->grab();
            m_clippedKey = shownKey;
        }
        const QImage& screen = m_clippedScreen;
        const QRect cells = m_clippedLast.toAlignedRect();
        *ink = inkRows(screen, cells, screen.pixel(m_clippedClient.topLeft() + QPoint(1, 1)));
        return true;
    }

    // Per row of cells, the pixels unlike the ground (ink).
    static QList<int> inkRows(const QImage& screen, const QRect& cells, QRgb ground)
    {
        QList<int> ink;
        for (int y = cells.top(); y <= cells.bottom(); ++y) {
            int count = 0;
            for (int x = cells.left(); x <= cells.right(); ++x)
                count += std::abs(qGray(screen.pixel(x, y)) - qGray(ground)) >= 64;
            ink.append(count);
        }
        return ink;
    }

    void clippedDescendersKeepTheLastLine()
    {
        QFETCH(QString, font);
        QFETCH(bool, reverse);
        QFETCH(int, clip);
        QString why;
        bool failed = false;
        QList<int> ink;
        if (!showClippedTerminal(font, reverse, &why, &failed, &ink)) {
            QVERIFY2(!failed, qPrintable(why));
            QSKIP(qPrintable(why));
        }
        const QImage& screen = m_clippedScreen;
        const QRect cells = m_clippedLast.toAlignedRect();
        while (!ink.isEmpty() && ink.last() == 0)
            ink.removeLast();
        const int inkBottom = cells.top() + int(ink.size()) - 1;
        QVERIFY(inkBottom > cells.top());
        const QRect selection(m_clippedClient.left(), m_clippedClient.top(), m_clippedClient.width(),
                              inkBottom + 1 - clip - m_clippedClient.top());
        const QRect roomy = selection.adjusted(0, 0, 0, clip + 4);
        const QStringList read = texts(OcrEngine::instance()->recognize(screen.copy(selection)));
        const QStringList unclipped = texts(OcrEngine::instance()->recognize(screen.copy(roomy)));
        const QStringList lines = clippedLines();
        QCOMPARE(unclipped.size(), lines.size());
        // One line, whole: a mark or letter whose tail is cut off may read as the one it then looks
        // like (y as u, a comma as a stop), one error at most for each of the line's seven with a
        // tail; with nothing cut, as with room below.
        const int errors = int(OcrTextScore::editDistance(read.last(), lines.last()));
        const int roomyErrors = int(OcrTextScore::editDistance(unclipped.last(), lines.last()));
        QVERIFY2(read.size() == lines.size() && errors <= roomyErrors + (clip == 0 ? 1 : 7),
                 qPrintable(read.join(QLatin1Char('\n')) + QStringLiteral(" / ") + unclipped.last()));
    }

    // A selection whose bottom edge runs through the middle of the last line's letters (between
    // the top of its small letters and its baseline) leaves that line out: its pieces are text the
    // user did not select, whatever the font.
    void lettersCutThroughTheirMiddleStayUnread_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<bool>("reverse");
        for (const char* font : {"6x13", "7x13", "8x13", "9x15", "10x20", ""}) {
            for (const bool reverse : {false, true}) {
                QTest::addRow("xterm %s%s", *font ? font : "DejaVu Sans Mono 11", reverse ? " -rv" : "")
                    << QString::fromLatin1(font) << reverse;
            }
        }
    }
    void lettersCutThroughTheirMiddleStayUnread()
    {
        QFETCH(QString, font);
        QFETCH(bool, reverse);
        QString why;
        bool failed = false;
        QList<int> inked;
        if (!showClippedTerminal(font, reverse, &why, &failed, &inked)) {
            QVERIFY2(!failed, qPrintable(why));
            QSKIP(qPrintable(why));
        }
        // The baseline is the last line's fullest row; the small letters' tops, the first row
        // above it holding a quarter as much.
        const qsizetype baseline = std::max_element(inked.begin(), inked.end()) - inked.begin();
        qsizetype smallTop = 0;
        while (smallTop < baseline && 4 * inked.at(smallTop) < inked.at(baseline))
            ++smallTop;
        const int middle = m_clippedLast.toAlignedRect().top() + int(smallTop + baseline) / 2;
        const QRect selection(m_clippedClient.left(), m_clippedClient.top(), m_clippedClient.width(),
                              middle + 1 - m_clippedClient.top());
        const QStringList read = texts(OcrEngine::instance()->recognize(m_clippedScreen.copy(selection)));
        // The line above, alone (the model misreads a letter of it now and then).
        QVERIFY2(read.size() == 1 && read.first().contains(QLatin1String("cat re")),
                 qPrintable(read.join(QLatin1Char('\n'))));
    }

    // A selection around a whole terminal (its frame and title bar taken in) whose bottom edge runs
    // along the baseline of its last line, a long one of digits, words and addresses, keeps that
    // line whole: the frame's colour is no ground for telling where the edge runs.
    void windowSelectionEndingOnABaselineKeepsTheLine_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<bool>("reverse");
        for (const char* font : {"6x13", "7x13", "8x13"}) {
            for (const bool reverse : {false, true})
                QTest::addRow("xterm %s%s", font, reverse ? " -rv" : "") << QString::fromLatin1(font) << reverse;
        }
    }
    void windowSelectionEndingOnABaselineKeepsTheLine()
    {
        QFETCH(QString, font);
        QFETCH(bool, reverse);
        QString why;
        if (!realDesktop(&why))
            QSKIP(qPrintable(why));
        const QString last = QStringLiteral("2024-03-07 04:53:07 INFO retrying upload of 87.153.157.53");
        RealProgramDesktop::Terminal t;
        t.coreFont = font;
        t.reverse = reverse;
        t.columns = 66;
        t.rows = 4;
        t.position = QPoint(20, 20);
        t.lines = {QStringLiteral("$ tail -n 2 server.log"),
                   QStringLiteral("2024-03-04 04:44:17 INFO connection accepted from 148.83.69.216"), last};
        QVERIFY2(m_desktop->showTerminal(t), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown shown = m_desktop->windows().last();
        const QImage screen = m_desktop->grab();
        // The baseline: the lowest row of the last line at least half as full as its fullest
        // (the descenders' rows below it are sparse).
        const QRect cells = shown.lines.last().box.toAlignedRect();
        const QList<int> inked = inkRows(screen, cells, screen.pixel(shown.client.topLeft() + QPoint(1, 1)));
        const int fullest = *std::max_element(inked.begin(), inked.end());
        qsizetype baseline = inked.size() - 1;
        while (baseline > 0 && 2 * inked.at(baseline) < fullest)
            --baseline;
        const QRect selection(QPoint(shown.frame.left(), shown.frame.top()),
                              QPoint(shown.frame.right(), cells.top() + int(baseline)));
        const QStringList read = texts(OcrEngine::instance()->recognize(screen.copy(selection)));
        // One line, whole: its y, g and p lose their tails and may read as the letters they then
        // look like, one error more at most.
        QVERIFY2(!read.isEmpty() && OcrTextScore::editDistance(read.last(), last) <= 4,
                 qPrintable(read.join(QLatin1Char('\n'))));
    }

    // A traceback and a compiler's note in a real xterm, light and reversed: the rows of marks
    // under the code (carets, tildes, dashes) are read as rows of their own, and the code above
    // each keeps its letters (a caret row taken into the line above was lost and garbled that
    // line: "print(lad("/t/issing_cnfi jsn")"). The fonts whose carets and tildes stand apart
    // from each other; where they touch (9x15's tildes, the FreeType faces' carets) the row is
    // not read yet.
    void markRowsUnderCodeAreTheirOwnRows_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("face");
        QTest::addColumn<bool>("reverse");
        for (const char* font : {"6x13", "7x14"}) {
            for (const bool reverse : {false, true})
                QTest::addRow("xterm %s%s", font, reverse ? " -rv" : "") << QString::fromLatin1(font) << QString() << reverse;
        }
    }
    void markRowsUnderCodeAreTheirOwnRows()
    {
        QFETCH(QString, font);
        QFETCH(QString, face);
        QFETCH(bool, reverse);
        QString why;
        if (!realDesktop(&why))
            QSKIP(qPrintable(why));
        const QStringList lines{
            QStringLiteral("Traceback (most recent call last):"),
            QStringLiteral("  File \"/srv/app/report.py\", line 14, in <module>"),
            QStringLiteral("    print(load(\"/tmp/missing_config.json\"))"),
            QStringLiteral("          ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^"),
            QStringLiteral("  File \"/srv/app/report.py\", line 5, in load"),
            QStringLiteral("    with open(path) as fh:"),
            QStringLiteral("         ^^^^^^^^^^"),
            QStringLiteral("    return totals[key] / count"),
            QStringLiteral("           ~~~~~~~~~~~~^~~~~~~"),
            QStringLiteral("report.c:7:9: warning: unused variable 'spare'"),
            QStringLiteral("    int spare = 0;"),
            QStringLiteral("        -----"),
            QStringLiteral("FileNotFoundError: [Errno 2] No such file"),
        };
        RealProgramDesktop::Terminal t = RealProgramDesktop::terminal(font, face, 10, reverse, 52, int(lines.size()) + 1);
        t.position = QPoint(20, 20);
        t.lines = lines;
        QVERIFY2(m_desktop->showTerminal(t), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown shown = m_desktop->windows().last();
        const QStringList read = texts(OcrEngine::instance()->recognize(m_desktop->grab(shown.client)));
        const QString all = read.join(QLatin1Char('\n'));
        // Every row: marks alone where the marks stand (a few more or fewer, as the model counts
        // a long run), code read as written but for a letter or two.
        QCOMPARE(read.size(), lines.size());
        static const QRegularExpression marks(QStringLiteral("^[\\^~-]+$"));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString truth = lines.at(i).trimmed();
            if (marks.match(truth).hasMatch())
                QVERIFY2(marks.match(read.at(i)).hasMatch() && OcrTextScore::editDistance(read.at(i), truth) <= 3, qPrintable(all));
            else
                QVERIFY2(OcrTextScore::editDistance(read.at(i), truth) <= 2, qPrintable(all));
        }
    }

    // A selection whose bottom edge runs along the last line's baseline, in core fonts and
    // FreeType faces, light and reversed, keeps that line as a looser box does (in DejaVu Sans
    // Mono and Liberation Mono it was lost): every line there, its letters and digits as written
    // but for a tail cut off ("y" read as "v" or "u"; commas cut at the baseline are stops).
    void selectionEndingOnTheBaselineKeepsTheLine_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("face");
        QTest::addColumn<bool>("reverse");
        const QList<std::pair<const char*, const char*>> fonts{
            {"6x13", ""}, {"7x14", ""}, {"9x15", ""}, {"10x20", ""}, {"", "DejaVu Sans Mono"}, {"", "Liberation Mono"}};
        for (const auto& [font, face] : fonts) {
            for (const bool reverse : {false, true}) {
                QTest::addRow("xterm %s%s", *font ? font : face, reverse ? " -rv" : "")
                    << QString::fromLatin1(font) << QString::fromLatin1(face) << reverse;
            }
        }
    }
    void selectionEndingOnTheBaselineKeepsTheLine()
    {
        QFETCH(QString, font);
        QFETCH(QString, face);
        QFETCH(bool, reverse);
        QString why;
        if (!realDesktop(&why))
            QSKIP(qPrintable(why));
        const QStringList lines{QStringLiteral("Please send the 14 forms by Friday, 9 May."),
                                QStringLiteral("Totals: 1,204 items; 87 left over (7%)."), QStringLiteral("Yes, no, maybe; ok.")};
        RealProgramDesktop::Terminal t = RealProgramDesktop::terminal(font, face, 10, reverse, 46, int(lines.size()));
        t.position = QPoint(20, 20);
        t.lines = lines;
        QVERIFY2(m_desktop->showTerminal(t), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown shown = m_desktop->windows().last();
        const QImage screen = m_desktop->grab();
        const QRgb ground = screen.pixel(shown.client.topLeft() + QPoint(1, 1));
        // The baseline: the lowest row of the last line at least half as full as its fullest.
        const QRect cells = shown.lines.last().box.toAlignedRect();
        const QList<int> rows = inkRows(screen, cells, ground);
        const int fullest = *std::max_element(rows.begin(), rows.end());
        qsizetype baseline = rows.size() - 1;
        while (baseline > 0 && 2 * rows.at(baseline) < fullest)
            --baseline;
        const QRect selection(shown.client.topLeft(), QPoint(shown.client.right(), cells.top() + int(baseline)));
        const QStringList read = texts(OcrEngine::instance()->recognize(screen.copy(selection)));
        auto letters = [](const QString& text) {
            QString kept;
            for (const QChar c : text) {
                if (c.isLetterOrNumber())
                    kept += c;
            }
            return kept;
        };
        bool whole = read.size() == lines.size();
        for (qsizetype i = 0; whole && i < lines.size(); ++i)
            whole = OcrTextScore::editDistance(letters(read.at(i)), letters(lines.at(i))) <= 1;
        QVERIFY2(whole, qPrintable(read.join(QLatin1Char('\n'))));
    }

    void blankImageGivesNoLinesAndNoError()
    {
        QImage image(400, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        const OcrResult result = OcrEngine::instance()->recognize(image);
        QVERIFY(result.ready);
        QVERIFY(result.lines.isEmpty());
        QVERIFY(result.error.isEmpty());
    }

    void nullImageIsAnInvalidSelection()
    {
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] OCR aborted: image is null");
        const OcrResult result = OcrEngine::instance()->recognize(QImage());
        QVERIFY(result.ready);
        QVERIFY(result.lines.isEmpty());
        QCOMPARE(result.error, ScreenshotLanguage::trSettings("ui.invalidSelection"));
    }
};

QTEST_MAIN(tst_OcrEngineRecognize)
#include "tst_OcrEngineRecognize.moc"
