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
