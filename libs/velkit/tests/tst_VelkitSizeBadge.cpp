/*
 * Checks the size badge's geometry and its painted plate. A badge is built from the preset names
 * and a height for its parts, given a size text, then laid out with adjustSize before anything is
 * measured or grabbed.
 */
#include <velkit/VelkitSizeBadge.h>

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

class tst_VelkitSizeBadge : public QObject
{
    Q_OBJECT

private slots:
    void buttonHoldsEveryPresetName_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("partHeight");
        QTest::newRow("word first") << QStringList{"Free ratio", "16:9", "4:3", "1:1"} << 24;
        // With the widest name last, a button sized by its first name, "1:1", would be too narrow.
        QTest::newRow("widest last, taller parts") << QStringList{"1:1", "16:9", QString::fromUtf8("自由比例自由")} << 28;
    }

    void buttonHoldsEveryPresetName()
    {
        QFETCH(QStringList, names);
        QFETCH(int, partHeight);
        VelkitSizeBadge badge(names, partHeight, VelkitPillButton::Look());
        badge.sizeLabel()->setText(QStringLiteral("10,20  300*200"));
        badge.adjustSize();
        // The badge stays 32 high for parts of 24 as well as of 28; only the parts follow
        // partHeight.
        QCOMPARE(badge.height(), 32);
        QPushButton* button = badge.presetButton();
        QCOMPARE(button->text(), names.first());
        QCOMPARE(button->height(), partHeight);
        QCOMPARE(badge.sizeLabel()->height(), partHeight);
        QVERIFY(button->isCheckable());
        // Switching presets never resizes the badge under the user's pointer.
        const int width = button->width();
        const QFontMetrics metrics(button->font());
        for (const QString& name : names) {
            button->setText(name);
            badge.adjustSize();
            QCOMPARE(button->width(), width);
            // Strictly less, so that some room is left beside even the widest name.
            QVERIFY2(metrics.horizontalAdvance(name) < width, qPrintable(name));
        }
    }

    void platePaintedWithRoundCorners()
    {
        VelkitSizeBadge badge({QStringLiteral("16:9")}, 24, VelkitPillButton::Look());
        badge.sizeLabel()->setText(QStringLiteral("0,0  100*100"));
        badge.adjustSize();
        // ARGB32 keeps the alpha channel, which the corner checks read: 0 means the plate does not
        // reach that pixel.
        const QImage image = badge.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
        // Inside the margin, beside the size text: the plate alone.
        QCOMPARE(image.pixelColor(3, image.height() / 2), VelkitSizeBadge::plateColour());
    }
};

QTEST_MAIN(tst_VelkitSizeBadge)
#include "tst_VelkitSizeBadge.moc"
