// The navigation icons in a process whose resources are not registered: every key falls back to
// its vector glyph. Glyph points are in the 24-unit grid the glyphs are drawn on.

#include "SettingsNavIcon.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

namespace {

// The list icon's colour. makeSettingsNavIcon takes no colour argument, so this has to agree with
// the one it uses itself.
const QColor kInk(0x15, 0x24, 0x3b);

// Announces one failed image load and must be called before the icon is made or painted. One call
// covers one message. The pattern accepts any file name after "nav-", so it also serves keys that
// have no image.
void expectLoadFailure()
{
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^\\[Screenshot\\] loadSettingsNavPixmap failed: "
                                                           "\":/resource/icons/nav/nav-.*\\.png\"$")));
}

// The ratio goes only to the paint call. The canvas itself stays at 1, so a logical unit is one
// pixel and test coordinates hold for any ratio.
QImage paintedIcon(const QString& key, int size, const QColor& colour, double ratio = 1.0)
{
    QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    SettingsUi::paintSettingsNavIcon(&painter, QRect(0, 0, size, size), key, colour, ratio);
    // Painting has to end before the canvas is converted and returned.
    painter.end();
    return canvas.convertToFormat(QImage::Format_ARGB32);
}

// Looks at alpha only, so a drawn black pixel is not blank. An image without pixels counts as
// blank.
bool isBlank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

// The resource registration is shared by the whole process and the test functions run in the order
// they are declared, so a new fallback test belongs before the last one.
class tst_SettingsNavIconFallback : public QObject
{
    Q_OBJECT
private slots:
    // The tree registers itself when linked; take it away for every test but the last.
    void initTestCase() { Q_CLEANUP_RESOURCE(screenshot_resources); }

    void listIconIsTheGlyph_data()
    {
        QTest::addColumn<QString>("key");
        // Each row has one point on a line of the glyph and one that must stay empty. The second
        // catches a glyph that is filled or a rect painted solid.
        QTest::addColumn<QPointF>("stroke");
        QTest::addColumn<QPointF>("hollow");
        QTest::newRow("account") << "account" << QPointF(12, 4.5) << QPointF(12, 8);
        QTest::newRow("shortcuts") << "shortcuts" << QPointF(3, 12) << QPointF(12, 12);
        QTest::newRow("system") << "system" << QPointF(12, 18) << QPointF(12, 10);
        QTest::newRow("update") << "update" << QPointF(4, 12) << QPointF(20, 12);
        QTest::newRow("newFeature") << "newFeature" << QPointF(6.5, 13) << QPointF(12, 13);
        QTest::newRow("bugReport") << "bugReport" << QPointF(12, 10) << QPointF(8, 10);
        QTest::newRow("about") << "about" << QPointF(3, 12) << QPointF(8, 12);
    }

    void listIconIsTheGlyph()
    {
        QFETCH(QString, key);
        QFETCH(QPointF, stroke);
        QFETCH(QPointF, hollow);
        expectLoadFailure();
        const QIcon icon = SettingsUi::makeSettingsNavIcon(key, 48);
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(QSize(48, 48), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(48, 48));

        // 48 pixels = 2 per unit; the stroke is 2 units wide, so the pixel at a stroke point is solid.
        const QRgb on = image.pixel((stroke * 2).toPoint());
        QVERIFY2(qAlpha(on) > 200, qPrintable(QString::number(qAlpha(on))));
        // Building a QColor from a QRgb drops the alpha, so this compares the colour alone, and
        // the line above deals with the opacity.
        QCOMPARE(QColor(on).rgb(), kInk.rgb());
        QCOMPARE(qAlpha(image.pixel((hollow * 2).toPoint())), 0);
    }

    void delegateGlyphTakesTheColour()
    {
        expectLoadFailure();
        // The ratio of 2 must not move the glyph. The points are those of the "about" row at 2
        // pixels per unit: (3, 12) is pixel (6, 24) and (8, 12) is pixel (16, 24).
        const QImage image = paintedIcon(QStringLiteral("about"), 48, QColor(250, 0, 0), 2.0);
        const QRgb on = image.pixel(6, 24);
        QVERIFY(qAlpha(on) > 200);
        QCOMPARE(QColor(on).rgb(), QColor(250, 0, 0).rgb());
        QCOMPARE(qAlpha(image.pixel(16, 24)), 0);
    }

    void smallestGlyph_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("drawn");
        // Both sides have to reach 8: one side of 7 is enough to refuse the glyph.
        QTest::newRow("8 x 8") << QSize(8, 8) << true;
        QTest::newRow("7 x 8") << QSize(7, 8) << false;
        QTest::newRow("8 x 7") << QSize(8, 7) << false;
    }

    void smallestGlyph()
    {
        QFETCH(QSize, size);
        QFETCH(bool, drawn);
        QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        // The image is tried before the glyph checks its rect, so the load warning is expected in
        // each row and the size warning only in the refused ones.
        expectLoadFailure();
        if (!drawn)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("paintSettingsNavGlyph aborted: icon rect is too small")));
        SettingsUi::paintSettingsNavIcon(&painter, QRect(QPoint(0, 0), size), QStringLiteral("about"), Qt::black, 1.0);
        painter.end();
        // Checks both directions at once: an accepted rect must leave ink and a refused one none.
        QCOMPARE(isBlank(canvas), !drawn);
    }

    void unknownKeyDrawsNothing()
    {
        // An unknown key is not turned away before the image lookup. It gives two warnings, first
        // for the missing image and then for the missing glyph.
        expectLoadFailure();
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] paintSettingsNavGlyph skipped unknown nav key: \"printer\"");
        QVERIFY(isBlank(paintedIcon(QStringLiteral("printer"), 24, Qt::black)));
    }

    // Last: registers the resources for the rest of the process.
    void missingImageIsNotCached()
    {
        // The first request needs 24 pixels and fails to load, so the glyph is drawn. The second,
        // 12 at 2x, needs the same 24 pixels for the same key, so a remembered failure or glyph
        // would show up in the comparison below.
        expectLoadFailure();
        QVERIFY(!isBlank(paintedIcon(QStringLiteral("account"), 24, Qt::black)));

        // Has to come after the failed load above, or there would be no failure to remember.
        Q_INIT_RESOURCE(screenshot_resources);
        const QImage image = SettingsUi::makeSettingsNavIcon(QStringLiteral("account"), 12)
                                 .pixmap(QSize(12, 12), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage expected = QImage(QStringLiteral(":/resource/icons/nav/nav-account.png"))
                                    .scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QImage expectedAt2x = expected;
        // The icon's image carries a ratio of 2, so the reference is given the same before they
        // are compared.
        expectedAt2x.setDevicePixelRatio(2.0);
        QCOMPARE(image, expectedAt2x);
    }
};

// This test has its own main and so its own process, which keeps the removed resources from
// affecting the tests that need them.
QTEST_MAIN(tst_SettingsNavIconFallback)
#include "tst_SettingsNavIconFallback.moc"
