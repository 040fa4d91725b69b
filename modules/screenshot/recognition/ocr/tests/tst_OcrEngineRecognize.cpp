#include "OcrEngine.h"
#include "OcrTestRoot.h"
#include "ScreenshotLanguage.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

// Recognition with the real runtime and models, on text drawn in the test.
class tst_OcrEngineRecognize : public QObject
{
    Q_OBJECT

    QString m_root;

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
