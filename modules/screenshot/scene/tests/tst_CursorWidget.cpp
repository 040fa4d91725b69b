/*
 * Checks the magnifier by building its grid from small images and by feeding it cursor positions,
 * then reading back the text and the copied mark. The colour format outlives a widget, so a test
 * that depends on it must first bring it to a known state.
 */
#include "CursorWidget.h"

#include <QTest>

// The magnifier's grid, its colour read-out and the copied mark.
class tst_CursorWidget : public QObject
{
    Q_OBJECT
private slots:
    // Test mode points Qt's standard writable locations at test folders, away from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void cornerShowsBlackOutside()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        CursorWidget widget;
        // With 7 columns left of the centre and 4 rows above it the grid is 15 x 9, so a cell is
        // 12 pixels each way (180 / 15, 108 / 9). Point (89, 53) thus falls in column 7, row 4,
        // the centre.
        const QImage magnifier = widget.buildMagnifierPixmap(QRect(0, 0, 4, 4), image, QPoint(0, 0)).toImage();
        QCOMPARE(magnifier.size(), QSize(180, 108));
        // Column 0, row 0 is the pixel (-7, -4): outside, black.
        QCOMPARE(magnifier.pixelColor(5, 5), QColor(Qt::black));
        // The centre cell shows pixel (0, 0).
        QCOMPARE(magnifier.pixelColor(89, 53), QColor(10, 200, 30));
    }

    void colorText_data()
    {
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<QString>("text");
        QTest::newRow("stored format") << false << QStringLiteral("RGB(255, 0, 0)");
        QTest::newRow("toggled to hex") << true << QStringLiteral("#ff0000");
    }
    void colorText()
    {
        QFETCH(bool, toggle);
        QFETCH(QString, text);
        QImage image(3, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        CursorWidget widget;
        if (widget.colorFormat() == 1)
            widget.toggleColorFormat(); // start from RGB whatever an earlier run stored
        if (toggle)
            widget.toggleColorFormat();
        // The position is in desktop coordinates: (101, 51) is pixel (1, 1) of an image that
        // starts at (100, 50).
        widget.updateCursorInfo(QRect(100, 50, 3, 3), image, QPoint(101, 51));
        QCOMPARE(widget.currentColorText(), text);
        QCOMPARE(widget.positionText(), QStringLiteral("当前坐标：101, 51"));
    }

    void copiedMarkLastsUntilTheNextMove()
    {
        QImage image(3, 3, QImage::Format_RGB32);
        CursorWidget widget;
        widget.showColorCopiedFeedback();
        QVERIFY(widget.colorCopied());
        widget.updateCursorInfo(QRect(0, 0, 3, 3), image, QPoint(1, 1));
        QVERIFY(!widget.colorCopied());
    }
};

QTEST_MAIN(tst_CursorWidget)
#include "tst_CursorWidget.moc"
