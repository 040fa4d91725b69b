// The navigation icons with the module's resources registered: each key's image, tinted and
// loaded at the screen's pixel density.

#include "SettingsNavIcon.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

namespace {

// Builds the reference the drawn icons are compared with. The size is a bounding box because the
// aspect ratio is kept, so the per-pixel comparisons below rely on square source images. A path
// that does not load gives a null image.
QImage scaledResource(const QString& path, int pixels)
{
    return QImage(path)
        .scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

// Counts every pixel that is not fully transparent, faint edge pixels included and colour ignored.
// A null image has no rows and gives 0.
int inkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

} // namespace

class tst_SettingsNavIcon : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test function. Resources linked in from a static library are not
    // registered by themselves, and both the icons and scaledResource read from them.
    void initTestCase() { Q_INIT_RESOURCE(screenshot_resources); }

    void listIconIsTheKeysImage_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("path");
        const QString dir = QStringLiteral(":/resource/icons/nav/");
        QTest::newRow("account") << "account" << dir + "nav-account.png";
        QTest::newRow("shortcuts") << "shortcuts" << dir + "nav-shortcuts.png";
        QTest::newRow("system") << "system" << dir + "nav-system.png";
        QTest::newRow("update") << "update" << dir + "nav-update.png";
        // The key is in camel case and the file name is hyphenated, so the path is listed per row
        // instead of being built from the key.
        QTest::newRow("newFeature") << "newFeature" << dir + "nav-new-feature.png";
        QTest::newRow("bugReport") << "bugReport" << dir + "nav-bug-report.png";
        QTest::newRow("about") << "about" << dir + "nav-about.png";
    }

    void listIconIsTheKeysImage()
    {
        QFETCH(QString, key);
        QFETCH(QString, path);
        const QIcon icon = SettingsUi::makeSettingsNavIcon(key, 16);
        QVERIFY(!icon.isNull());

        // A 16-pixel list icon holds the image at twice the size, for 2x screens.
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(pixmap.size(), QSize(32, 32));
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
        // The reference gets the format and pixel ratio of the icon's image, so that only the
        // pixels can differ in the comparison.
        QImage expected = scaledResource(path, 32);
        expected.setDevicePixelRatio(2.0);
        // Without ink in the reference, two blank images would pass as equal.
        QVERIFY(inkPixels(expected) > 20);
        QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), expected);
    }

    void paintTintsAtScreenDensity_data()
    {
        // The pixels column is size times ratio, with the ratio raised to at least 1: 16 at 1.25
        // gives 20, while 16 at 0.5 stays 16 and not 8.
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("pixels");
        QTest::newRow("dpr 1") << 16 << 1.0 << 16;
        QTest::newRow("dpr 1.5") << 16 << 1.5 << 24;
        QTest::newRow("dpr 2") << 16 << 2.0 << 32;
        QTest::newRow("dpr 1.25") << 16 << 1.25 << 20;
        QTest::newRow("dpr below 1 counts as 1") << 16 << 0.5 << 16;
    }

    void paintTintsAtScreenDensity()
    {
        QFETCH(int, size);
        QFETCH(double, ratio);
        QFETCH(int, pixels);
        QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        // The canvas ratio comes from the expected pixels, not from the ratio column. For the 0.5
        // row it is 16 / 16 = 1, so the logical 16 x 16 rect covers the canvas exactly in each
        // row.
        canvas.setDevicePixelRatio(qreal(pixels) / size);
        canvas.fill(Qt::transparent);
        {
            // The inner block ends the painter before the canvas is read.
            QPainter painter(&canvas);
            SettingsUi::paintSettingsNavIcon(&painter, QRect(0, 0, size, size), QStringLiteral("system"),
                                             QColor(220, 30, 40), ratio);
        }

        // Drawn one to one: the image was scaled to exactly this many pixels, so the alpha matches
        // the resource's; only the colour changed.
        const QImage expected = scaledResource(QStringLiteral(":/resource/icons/nav/nav-system.png"), pixels);
        // Undoes the premultiplication, so that colours can be compared directly: at alpha 160 a
        // red of 220 is stored as about 138.
        const QImage result = canvas.convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < pixels; ++y) {
            for (int x = 0; x < pixels; ++x) {
                const QRgb got = result.pixel(x, y);
                QVERIFY2(qAbs(qAlpha(got) - qAlpha(expected.pixel(x, y))) <= 2,
                         qPrintable(QStringLiteral("alpha at %1,%2").arg(x).arg(y)));
                // Dividing by a low alpha magnifies rounding errors, so the colour is checked only
                // where the pixel is fairly solid. At alpha 160 one stored step is about 1.6 in
                // the result, within the tolerance of 3.
                if (qAlpha(got) >= 160) {
                    ++opaque;
                    QVERIFY(qAbs(qRed(got) - 220) <= 3 && qAbs(qGreen(got) - 30) <= 3 && qAbs(qBlue(got) - 40) <= 3);
                }
            }
        }
        // Makes sure the colour check really ran: at 24 pixels, at least 25 solid pixels are
        // needed.
        QVERIFY(opaque > pixels);
    }

    void onePixelSizeServesTwoLogicalSizes()
    {
        // 32 device pixels at 1x first, then the 16-pixel list icon that also needs 32 pixels.
        QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            SettingsUi::paintSettingsNavIcon(&painter, QRect(0, 0, 32, 32), QStringLiteral("update"),
                                             Qt::black, 1.0);
        }
        // Shows that the first call drew something, so the second request really follows a
        // successful one of the same pixel size.
        QVERIFY(inkPixels(canvas) > 32);

        const QIcon icon = SettingsUi::makeSettingsNavIcon(QStringLiteral("update"), 16);
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(pixmap.size(), QSize(32, 32));
        // The ratio has to come from this request, 32 / 16 = 2, and not from the earlier one at
        // 1x.
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    }

    void invalidArgumentsDrawNothing()
    {
        // An expected message is registered before the call that emits it, and the test fails if
        // it never arrives, so these lines check the warning as well as keep it out of the log.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("makeSettingsNavIcon aborted: invalid size 0")));
        QVERIFY(SettingsUi::makeSettingsNavIcon(QStringLiteral("about"), 0).isNull());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("makeSettingsNavIcon aborted: invalid size -3")));
        QVERIFY(SettingsUi::makeSettingsNavIcon(QStringLiteral("about"), -3).isNull());

        // A plain string has to match the whole message, prefix included, while the expressions
        // above may match any part of it.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] paintSettingsNavIcon aborted: painter is null");
        SettingsUi::paintSettingsNavIcon(nullptr, QRect(0, 0, 16, 16), QStringLiteral("about"), Qt::black, 1.0);
    }
};

QTEST_MAIN(tst_SettingsNavIcon)
#include "tst_SettingsNavIcon.moc"
