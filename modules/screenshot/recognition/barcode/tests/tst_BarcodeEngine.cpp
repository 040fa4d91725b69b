/*
 * Drives the barcode engine from finished picture to list of hits. A test paints symbols of known
 * text onto a canvas, passes it to recognize() and compares text, format, order or box with what
 * was painted; boxes are mostly checked through roughlyCovers() against the dark pixels of the
 * pasted symbol. The helpers above the test class draw and report, and the table slots vary size,
 * angle, pixel format and neighbours. The engine is one shared instance that lives through the
 * whole run, so the last two tests look at parallel calls and at traces left by earlier readings.
 */
#include "BarcodeEngine.h"
#include "BarcodeTestImages.h"

#include <QFuture>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTransform>
#include <QtConcurrent>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace Images = BarcodeTestImages;

namespace {

// Must match the engine's warning to the letter, because nullImage() hands it to
// QTest::ignoreMessage(), which compares the whole text.
const char* const kNullWarning = "[Screenshot] barcode recognize aborted: image is null";

QImage whiteCanvas(const QSize& size)
{
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    return canvas;
}

// The box runs along the outermost dark modules, give or take a pixel of sampling.
bool roughlyCovers(const QRectF& box, const QRect& area, double slack = 2.0)
{
    // QRect::right() is the last pixel inside, while QRectF::right() is the edge after it, hence
    // the + 1: an area from x = 10 with width 5 has right() 14 and its edge at 15. Each of the
    // four sides may be off by the slack on its own.
    return std::abs(box.left() - area.left()) <= slack && std::abs(box.top() - area.top()) <= slack
        && std::abs(box.right() - (area.right() + 1)) <= slack
        && std::abs(box.bottom() - (area.bottom() + 1)) <= slack;
}

// Symbologies that qrcodegen does not draw come from zxing-cpp's own writer.
QImage writtenSymbol(ZXing::BarcodeFormat format, const QString& text, const QSize& size)
{
    // The writer adds no quiet zone here, so the caller must paste the symbol with enough white
    // around it.
    const ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(format).setMargin(0).encode(text.toStdString(), size.width(), size.height());
    QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x)
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    return image;
}

// A symbol drawn by zxing-cpp's writer at `module` px per module with its quiet zone; linear
// symbols get bars 40 modules high.
QImage symbolWithModules(ZXing::BarcodeFormat format, const QString& text, int module)
{
    // Asking for 0 x 0 yields the smallest matrix, one cell per module, which the code below can
    // enlarge by a whole factor.
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(format).setMargin(0).encode(text.toStdString(), 0, 0);
    // True when the format's bit lies inside the mask of linear formats; masking leaves a matrix
    // format as zero.
    const bool linear = (ZXing::BarcodeFormats(format) & ZXing::BarcodeFormat::LinearCodes) == format;
    const int quiet = linear ? 10 : 4;
    const int rows = linear ? 40 : matrix.height();
    QImage unit(matrix.width() + 2 * quiet, rows + 2 * quiet, QImage::Format_RGB32);
    unit.fill(Qt::white);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            // A linear symbol has the same bars at every height, so its row 0 is repeated for all
            // 40 rows; a matrix code is read row by row.
            if (matrix.get(x, linear ? 0 : y))
                unit.setPixel(x + quiet, y + quiet, qRgb(0, 0, 0));
        }
    }
    // The default fast transformation copies pixels without blending, so a module becomes a sharp
    // block of module x module px. A linear symbol at 2 px is (40 + 2 * 10) * 2 = 120 px high.
    return unit.scaled(unit.size() * module);
}

// Keeps the order of the hits, which lets a comparison with a list check reading order, missing
// codes and duplicates at once.
QStringList textsOf(const BarcodeResult& result)
{
    QStringList texts;
    for (const BarcodeHit& hit : result.hits)
        texts << hit.text;
    return texts;
}

// Lists the error and one line per hit, so a failed QVERIFY2 shows what the engine returned and
// not just that a condition was false.
QString describe(const BarcodeResult& result)
{
    QStringList lines{QStringLiteral("error=\"%1\"").arg(result.error)};
    for (const BarcodeHit& hit : result.hits) {
        lines << QStringLiteral("#%1 %2 \"%3\" (%4, %5 %6x%7)")
                     .arg(hit.index)
                     .arg(hit.format, hit.text)
                     .arg(hit.rect.x())
                     .arg(hit.rect.y())
                     .arg(hit.rect.width())
                     .arg(hit.rect.height());
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Black-box tests: what they know about the engine comes from instance() and recognize() alone. A
// failing QCOMPARE or QVERIFY returns from the slot, which is why the number of hits is settled
// before hits are accessed by position.
class tst_BarcodeEngine : public QObject
{
    Q_OBJECT

private slots:
    void instanceIsOnePerProcess();
    void decodesQrCode_data();
    void decodesQrCode();
    void qrCodeOnNoisyBackground();
    void qrCodeTurnedQuarter();
    void linearCodes_data();
    void linearCodes();
    void hardToReadCodes_data();
    void hardToReadCodes();
    void otherSymbologies_data();
    void otherSymbologies();
    void severalCodesComeInReadingOrder();
    void everyCodeBesideOthersIsFound_data();
    void everyCodeBesideOthersIsFound();
    void mixesOfCodesOnSelectionsAndWholeScreens_data();
    void mixesOfCodesOnSelectionsAndWholeScreens();
    void identicalLinearCodes_data();
    void identicalLinearCodes();
    void lightCodesOnDarkGround();
    void atMost64Codes_data();
    void atMost64Codes();
    void largeCaptures_data();
    void largeCaptures();
    void rowOfTwoCodes_data();
    void rowOfTwoCodes();
    void anyPixelFormat_data();
    void anyPixelFormat();
    void nothingToFind_data();
    void nothingToFind();
    void nullImage_data();
    void nullImage();
    void hugeImagesAreReadScaledDown_data();
    void hugeImagesAreReadScaledDown();
    void concurrentCallsEachGetTheirOwnResult();
    void readingsOfOtherSizesDoNotCarryOver();
};

void tst_BarcodeEngine::instanceIsOnePerProcess()
{
    BarcodeEngine* engine = BarcodeEngine::instance();
    QVERIFY(engine);
    QCOMPARE(BarcodeEngine::instance(), engine);
    // Asks again from a pool thread; result() waits for it, so the pointers are compared after
    // both calls are done.
    QCOMPARE(QtConcurrent::run([] { return BarcodeEngine::instance(); }).result(), engine);
}

void tst_BarcodeEngine::decodesQrCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("moduleSize");
    QTest::addColumn<bool>("isUrl");

    const QString plain = QStringLiteral("LMScreen barcode test 42");
    const QString url = QStringLiteral("https://example.com/scan?id=7&lang=de");
    const QString chinese = QStringLiteral("条码识别测试：二维码，中文内容");
    // Three texts at three module sizes make nine rows. The Chinese text has to survive the way
    // through UTF-8 bytes unchanged, and the web address is the one expected to set isUrl.
    for (const int scale : {2, 4, 9}) {
        QTest::addRow("text, module %d px", scale) << plain << scale << false;
        QTest::addRow("url, module %d px", scale) << url << scale << true;
        QTest::addRow("utf-8 chinese, module %d px", scale) << chinese << scale << false;
    }
}

void tst_BarcodeEngine::decodesQrCode()
{
    QFETCH(QString, text);
    QFETCH(int, moduleSize);
    QFETCH(bool, isUrl);

    const QImage symbol = Images::qrCode(text, moduleSize);
    // The place (40, 30) leaves 30 px on the right and 20 px below, so a box with swapped axes or
    // a missing offset would not fit.
    QImage canvas = whiteCanvas(symbol.size() + QSize(70, 50));
    const QPoint at(40, 30);
    Images::paste(canvas, symbol, at);

    const BarcodeResult result = BarcodeEngine::instance()->recognize(canvas);
    QVERIFY2(result.error.isEmpty(), qPrintable(describe(result)));
    QCOMPARE(result.hits.size(), 1);
    const BarcodeHit hit = result.hits.first();
    QCOMPARE(hit.text, text);
    QCOMPARE(hit.format, QStringLiteral("QRCode"));
    QCOMPARE(hit.index, 1);
    QCOMPARE(hit.isUrl, isUrl);
    QCOMPARE(hit.confidence, -1.0);
    const QRect area = Images::darkArea(symbol, at);
    QVERIFY2(roughlyCovers(hit.rect, area),
             qPrintable(describe(result) + QStringLiteral("\nsymbol at %1,%2 %3x%4")
                                               .arg(area.x())
                                               .arg(area.y())
                                               .arg(area.width())
                                               .arg(area.height())));
}

void tst_BarcodeEngine::qrCodeOnNoisyBackground()
{
    const QString text = QStringLiteral("noise all around");
    const QImage symbol = Images::qrCode(text, 4);
    QImage canvas = Images::noise(QSize(400, 300), 20240607);
    const QPoint at(150, 90);
    // The symbol brings its own white border of 4 modules, 16 px at this size, which keeps the
    // noise from touching the dark modules.
    Images::paste(canvas, symbol, at);

    const BarcodeResult result = BarcodeEngine::instance()->recognize(canvas);
    QCOMPARE(result.hits.size(), 1);
    QCOMPARE(result.hits.first().text, text);
    QVERIFY2(roughlyCovers(result.hits.first().rect, Images::darkArea(symbol, at)), qPrintable(describe(result)));
}

void tst_BarcodeEngine::qrCodeTurnedQuarter()
{
    const QString text = QStringLiteral("turned by ninety degrees");
    QImage canvas = whiteCanvas(QSize(320, 200));
    const QImage symbol = Images::qrCode(text, 4);
    Images::paste(canvas, symbol, QPoint(10, 20));
    // A quarter turn clockwise swaps the sides. The 25-module code starts with its dark part at
    // (26, 36), 100 px square, and must end at x = 200 - 36 - 100 = 64 and y = 26.
    const QImage turned = canvas.transformed(QTransform().rotate(90));
    QCOMPARE(turned.size(), QSize(200, 320));

    const BarcodeResult result = BarcodeEngine::instance()->recognize(turned);
    QCOMPARE(result.hits.size(), 1);
    QCOMPARE(result.hits.first().text, text);
    // The symbol's own box, turned with the canvas.
    const QRect area = Images::darkArea(turned);
    QVERIFY2(roughlyCovers(result.hits.first().rect, area), qPrintable(describe(result)));
}

void tst_BarcodeEngine::linearCodes_data()
{
    QTest::addColumn<QString>("drawn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");

    QTest::newRow("EAN-13, China prefix") << "6901234567892" << "6901234567892" << "EAN-13";
    QTest::newRow("EAN-13, German prefix") << "4006381333931" << "4006381333931" << "EAN-13";
    // A leading zero makes an EAN-13 symbol a UPC-A code, and the decoder names it so.
    QTest::newRow("leading zero reads as UPC-A") << "0036000291452" << "036000291452" << "UPC-A";
    // The bars are well formed and just the last digit is off: the first twelve ask for a 2, the
    // symbol carries a 3. The engine must report nothing rather than correct it.
    QTest::newRow("wrong check digit is not read") << "6901234567893" << QString() << QString();
    QTest::newRow("another wrong check digit") << "4006381333930" << QString() << QString();
}

void tst_BarcodeEngine::linearCodes()
{
    QFETCH(QString, drawn);
    QFETCH(QString, text);
    QFETCH(QString, format);

    // At 3 px a module the symbol is 351 x 90 px. Pasted at (20, 20), its bars begin at x = 20 +
    // 33 = 53 and y = 20 + 10 = 30 and measure 285 x 70, which is the box to expect.
    const QImage symbol = Images::ean13(drawn, 3, 70);
    QImage canvas = whiteCanvas(symbol.size() + QSize(40, 40));
    const QPoint at(20, 20);
    Images::paste(canvas, symbol, at);

    const BarcodeResult result = BarcodeEngine::instance()->recognize(canvas);
    QVERIFY(result.error.isEmpty());
    // An empty expected text marks a symbol that must stay unread, and that is no error either.
    if (text.isEmpty()) {
        QVERIFY2(result.hits.isEmpty(), qPrintable(describe(result)));
        return;
    }
    QCOMPARE(result.hits.size(), 1);
    const BarcodeHit hit = result.hits.first();
    QCOMPARE(hit.text, text);
    QCOMPARE(hit.format, format);
    QCOMPARE(hit.isUrl, false);
    // The scan lines that agreed span the bars from guard to guard, top to bottom.
    QVERIFY2(roughlyCovers(hit.rect, Images::darkArea(symbol, at)), qPrintable(describe(result)));
}

void tst_BarcodeEngine::hardToReadCodes_data()
{
    QTest::addColumn<bool>("linear");
    QTest::addColumn<int>("module");
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("blurred");

    QTest::newRow("EAN-13, 1 px modules") << true << 1 << 0.0 << false;
    QTest::newRow("EAN-13 turned 7 degrees") << true << 2 << 7.0 << false;
    QTest::newRow("EAN-13 turned 20 degrees") << true << 2 << 20.0 << false;
    QTest::newRow("EAN-13 turned 30 degrees") << true << 3 << -30.0 << false;
    QTest::newRow("EAN-13, 2 px modules, blurred") << true << 2 << 0.0 << true;
    QTest::newRow("QR code, 1 px modules") << false << 1 << 0.0 << false;
    QTest::newRow("QR code turned 15 degrees") << false << 3 << 15.0 << false;
}

void tst_BarcodeEngine::hardToReadCodes()
{
    QFETCH(bool, linear);
    QFETCH(int, module);
    QFETCH(double, angle);
    QFETCH(bool, blurred);

    const QString text = linear ? QStringLiteral("4006381333931") : QStringLiteral("https://example.com/a");
    const QImage symbol = linear ? Images::ean13(text, module, 30 * module) : Images::qrCode(text, module);
    // A screen-sized picture with a line of letter-like blocks, the code turned about its centre.
    QImage canvas = whiteCanvas(QSize(900, 600));
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Remainders of x vary place and size without random numbers: x = 20 gives a block at y =
        // 32, 3 px wide and 9 px high. The marks must not yield a hit of their own.
        for (int x = 20; x < 600; x += 11)
            painter.fillRect(QRect(x, 30 + (x % 3), 3 + x % 5, 9 + x % 4), Qt::black);
        // Moving the origin to (450, 330) first and drawing at minus half the size makes the
        // symbol turn about its own middle. The painter ends with the block, before the canvas is
        // scaled and replaced.
        painter.translate(450, 330);
        painter.rotate(angle);
        painter.drawImage(QPoint(-symbol.width() / 2, -symbol.height() / 2), symbol);
    }
    if (blurred) {
        // Shrunk to two thirds and enlarged again, as a scaled screenshot looks.
        const QImage soft = canvas.scaled(canvas.size() * 2 / 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Smooth scaling may hand back another pixel format; converting to RGB32 keeps this test
        // about blur alone.
        canvas = soft.scaled(canvas.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB32);
    }

    const BarcodeResult result = BarcodeEngine::instance()->recognize(canvas);
    QVERIFY(result.error.isEmpty());
    // Found once, never twice.
    QVERIFY2(result.hits.size() == 1, qPrintable(describe(result)));
    QCOMPARE(result.hits.first().text, text);
    // Turned or soft edges move the box, so it is enough that it meets a 240 px square around the
    // centre: 330 + 120 = 450 and 210 + 120 = 330.
    QVERIFY(QRectF(330, 210, 240, 240).intersects(result.hits.first().rect));
}

void tst_BarcodeEngine::otherSymbologies_data()
{
    QTest::addColumn<int>("symbology");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("format"); // empty: not looked for

    const auto row = [](const char* name, ZXing::BarcodeFormat symbology, const char* text, QSize size,
                        const char* format) {
        QTest::newRow(name) << int(symbology) << QString::fromLatin1(text) << size << QString::fromLatin1(format);
    };
    row("Code 128", ZXing::BarcodeFormat::Code128, "LMS-2024/abc", QSize(360, 80), "Code128");
    row("Code 39", ZXing::BarcodeFormat::Code39, "CODE39 TEST", QSize(420, 80), "Code39");
    row("Data Matrix", ZXing::BarcodeFormat::DataMatrix, "data matrix content", QSize(120, 120), "DataMatrix");
    row("PDF417", ZXing::BarcodeFormat::PDF417, "pdf417 content", QSize(400, 120), "PDF417");
    // Symbols from here on belong to formats the engine is not expected to search for; an empty
    // format tells the test that no hit may come back.
    row("Aztec is not looked for", ZXing::BarcodeFormat::Aztec, "aztec content", QSize(120, 120), "");
    row("EAN-8 is not looked for", ZXing::BarcodeFormat::EAN8, "9638507", QSize(240, 80), "");
    row("ITF is not looked for", ZXing::BarcodeFormat::ITF, "12345678", QSize(300, 80), "");
    row("Codabar is not looked for", ZXing::BarcodeFormat::Codabar, "A123456A", QSize(300, 80), "");
}

void tst_BarcodeEngine::otherSymbologies()
{
    QFETCH(int, symbology);
    QFETCH(QString, text);
    QFETCH(QSize, size);
    QFETCH(QString, format);

    const QImage symbol = writtenSymbol(ZXing::BarcodeFormat(symbology), text, size);
    QImage canvas = whiteCanvas(symbol.size() + QSize(80, 80));
    const QPoint at(40, 40);
    Images::paste(canvas, symbol, at);

    const BarcodeResult result = BarcodeEngine::instance()->recognize(canvas);
    QVERIFY(result.error.isEmpty());
    if (format.isEmpty()) {
        QVERIFY2(result.hits.isEmpty(), qPrintable(describe(result)));
        return;
    }
    QCOMPARE(result.hits.size(), 1);
    QCOMPARE(result.hits.first().text, text);
    QCOMPARE(result.hits.first().format, format);
    QVERIFY2(roughlyCovers(result.hits.first().rect, Images::darkArea(symbol, at), 3.0), qPrintable(describe(result)));
}

void tst_BarcodeEngine::severalCodesComeInReadingOrder()
{
    // Upper row: two QR codes, the right one slightly higher; lower row: an EAN-13 symbol on the
    // left and a QR code on the right.
    QImage canvas = whiteCanvas(QSize(620, 420));
    Images::paste(canvas, Images::qrCode(QStringLiteral("top left"), 4), QPoint(20, 30));
    // Its top is 6 px higher than that of the left code, yet the two middles lie at 98 and 88,
    // close enough for one row. Sorting by the top edge alone would put this code first.
    Images::paste(canvas, Images::qrCode(QStringLiteral("https://example.org/top-right"), 4), QPoint(330, 24));
    // Middles at 305 and 308 make the lower row, so the bars on the left come before the QR code
    // although that one starts higher.
    Images::paste(canvas, Images::ean13(QStringLiteral("6901234567892"), 2, 70), QPoint(20, 260));
    Images::paste(canvas, Images::qrCode(QStringLiteral("bottom right"), 4), QPoint(380, 250));

    const BarcodeResult result = BarcodeEngine::instance()->recognize(canvas);
    QVERIFY(result.error.isEmpty());
    QStringList texts;
    QStringList formats;
    QList<int> indexes;
    QList<bool> urls;
    for (const BarcodeHit& hit : result.hits) {
        texts << hit.text;
        formats << hit.format;
        indexes << hit.index;
        urls << hit.isUrl;
    }
    QCOMPARE(texts, (QStringList{"top left", "https://example.org/top-right", "6901234567892", "bottom right"}));
    QCOMPARE(formats, (QStringList{"QRCode", "QRCode", "EAN-13", "QRCode"}));
    QCOMPARE(indexes, (QList<int>{1, 2, 3, 4}));
    QCOMPARE(urls, (QList<bool>{false, true, false, false}));
}

void tst_BarcodeEngine::identicalLinearCodes_data()
{
    QTest::addColumn<QImage>("symbol");
    QTest::addColumn<QList<QPoint>>("places");
    QTest::addColumn<int>("turn");

    const QImage ean = Images::ean13(QStringLiteral("6901234567892"), 2, 60);
    const QImage code128 = writtenSymbol(ZXing::BarcodeFormat::Code128, QStringLiteral("SAME-LABEL"), QSize(240, 50));
    // The places stand in reading order, because the test pairs the first hit with the first place
    // and so on.
    QTest::newRow("two EAN-13 side by side") << ean << QList<QPoint>{{10, 10}, {300, 10}} << 0;
    QTest::newRow("two EAN-13 on a large capture") << ean << QList<QPoint>{{40, 40}, {700, 500}} << 0;
    QTest::newRow("three Code 128 in a column")
        << code128 << QList<QPoint>{{30, 20}, {30, 120}, {30, 220}} << 0;
    QTest::newRow("two EAN-13 turned a quarter") << ean << QList<QPoint>{{10, 10}, {150, 200}} << 90;
}

void tst_BarcodeEngine::identicalLinearCodes()
{
    QFETCH(QImage, symbol);
    QFETCH(QList<QPoint>, places);
    QFETCH(int, turn);

    // The same label more than once in a capture: each copy is its own hit, in its own place.
    const QImage turned = symbol.transformed(QTransform().rotate(turn));
    // Collects the space all copies need. For two 234 x 80 symbols at (10, 10) and (300, 10) the
    // right edge is 533, so the canvas becomes 573 wide, and expandedTo() lifts its height from
    // 129 to 300.
    QRect extent;
    for (const QPoint& at : places)
        extent |= QRect(at, turned.size());
    QImage canvas = whiteCanvas(QSize(extent.right() + 40, extent.bottom() + 40).expandedTo(QSize(500, 300)));
    for (const QPoint& at : places)
        Images::paste(canvas, turned, at);

    const BarcodeResult result = BarcodeEngine::instance()->recognize(canvas);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.hits.size(), places.size());
    const QString text = result.hits.first().text;
    QVERIFY(!text.isEmpty());
    for (int i = 0; i < places.size(); ++i) {
        QCOMPARE(result.hits.at(i).text, text);
        QVERIFY2(roughlyCovers(result.hits.at(i).rect, Images::darkArea(turned, places.at(i)), 3.0),
                 qPrintable(describe(result)));
    }
}

void tst_BarcodeEngine::lightCodesOnDarkGround()
{
    // A dark-theme page: a light QR code and a light EAN-13 symbol on dark grey, next to an
    // ordinary dark code on its white label.
    QImage canvas(QSize(700, 300), QImage::Format_RGB32);
    canvas.fill(QColor(30, 30, 36));
    QImage lightQr = Images::qrCode(QStringLiteral("light on dark"), 4);
    // Inverting also turns the white quiet zone black, which then borders on the dark grey of the
    // page.
    lightQr.invertPixels();
    QImage lightEan = Images::ean13(QStringLiteral("6901234567892"), 2, 60);
    lightEan.invertPixels();
    const QImage darkQr = Images::qrCode(QStringLiteral("dark on light"), 4);
    Images::paste(canvas, lightQr, QPoint(20, 20));
    Images::paste(canvas, darkQr, QPoint(480, 20));
    Images::paste(canvas, lightEan, QPoint(20, 200));

    const BarcodeResult result = BarcodeEngine::instance()->recognize(canvas);
    QVERIFY(result.error.isEmpty());
    QStringList texts;
    for (const BarcodeHit& hit : result.hits)
        texts << hit.text;
    QCOMPARE(texts, (QStringList{"light on dark", "dark on light", "6901234567892"}));
    QCOMPARE(result.hits.at(2).format, QStringLiteral("EAN-13"));
    QCOMPARE(result.hits.at(2).index, 3);
    // darkArea() looks for dark pixels, and in the light symbol those are the gaps and the quiet
    // zone. Inverting a copy back restores dark modules in the same places.
    QImage darkModules = lightQr;
    darkModules.invertPixels();
    QVERIFY2(roughlyCovers(result.hits.first().rect, Images::darkArea(darkModules, QPoint(20, 20))),
             qPrintable(describe(result)));
}

void tst_BarcodeEngine::atMost64Codes_data()
{
    QTest::addColumn<int>("drawn");
    QTest::addColumn<int>("found");

    // 64 lies exactly on the limit, 70 goes beyond it: surplus codes are dropped without an error.
    QTest::newRow("64 codes") << 64 << 64;
    QTest::newRow("70 codes") << 70 << 64;
}

void tst_BarcodeEngine::atMost64Codes()
{
    QFETCH(int, drawn);
    QFETCH(int, found);

    // Code 128 labels three to a row (zxing-cpp 1.4 loses track of many QR codes in a grid).
    const int columns = 3;
    const QSize pitch(300, 80);
    // Adding columns - 1 before dividing rounds the rows up: 64 labels need 66 / 3 = 22 rows or
    // 1760 px, 70 need 24 rows or 1920 px.
    QImage canvas = whiteCanvas(QSize(columns * pitch.width(), (drawn + columns - 1) / columns * pitch.height()));
    QSet<QString> texts;
    for (int i = 0; i < drawn; ++i) {
        texts << QStringLiteral("label %1").arg(i);
        // Label 4 falls in column 1 of row 1 and is pasted at (340, 100). Each cell of 300 x 80 px
        // leaves white around the 220 x 40 px requested for a symbol.
        Images::paste(canvas, writtenSymbol(ZXing::BarcodeFormat::Code128, QStringLiteral("label %1").arg(i), QSize(220, 40)),
                      QPoint(i % columns * pitch.width() + 40, i / columns * pitch.height() + 20));
    }

    const BarcodeResult result = BarcodeEngine::instance()->recognize(canvas);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.hits.size(), found);
    // A set drops repeats, so its size proves that the reported hits are all different labels.
    // Which 64 of the 70 are returned is left open.
    QSet<QString> seen;
    for (int i = 0; i < result.hits.size(); ++i) {
        const BarcodeHit& hit = result.hits.at(i);
        QCOMPARE(hit.index, i + 1);
        QCOMPARE(hit.format, QStringLiteral("Code128"));
        QVERIFY2(texts.contains(hit.text), qPrintable(hit.text));
        seen << hit.text;
    }
    QCOMPARE(seen.size(), found);
}

void tst_BarcodeEngine::largeCaptures_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("moduleWidth");

    // Both sides from 500 px on: where zxing-cpp 1.4 would also read a downscaled copy.
    QTest::newRow("800 x 600, EAN-13 at 3 px a module") << QSize(800, 600) << 3;
    QTest::newRow("1920 x 1080, EAN-13 at 4 px a module") << QSize(1920, 1080) << 4;
    QTest::newRow("1920 x 1080, EAN-13 at 2 px a module") << QSize(1920, 1080) << 2;
}

void tst_BarcodeEngine::largeCaptures()
{
    QFETCH(QSize, size);
    QFETCH(int, moduleWidth);

    QImage canvas = whiteCanvas(size);
    const QImage ean = Images::ean13(QStringLiteral("6901234567892"), moduleWidth, 80);
    const QImage qr = Images::qrCode(QStringLiteral("https://example.com/large"), 5);
    // The bars go to the lower left and the QR code to the upper right, so the QR code must come
    // first: the higher row wins over the position further left. On 800 x 600 the picture with the
    // bars starts at y = 600 - 100 - 30 = 470.
    const QPoint eanAt(30, size.height() - ean.height() - 30);
    Images::paste(canvas, ean, eanAt);
    Images::paste(canvas, qr, QPoint(size.width() - qr.width() - 30, 30));

    const BarcodeResult result = BarcodeEngine::instance()->recognize(canvas);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.hits.size(), 2);
    QCOMPARE(result.hits.at(0).text, QStringLiteral("https://example.com/large"));
    QCOMPARE(result.hits.at(0).isUrl, true);
    QCOMPARE(result.hits.at(1).text, QStringLiteral("6901234567892"));
    // Tall pictures are scanned every few rows, so the box may stop a row or two short of the bars.
    QVERIFY2(roughlyCovers(result.hits.at(1).rect, Images::darkArea(ean, eanAt), 4.0), qPrintable(describe(result)));
}

// One symbol drawn by zxing-cpp's writer at a place on white (its quiet zone).
struct Placed {
    ZXing::BarcodeFormat format;
    QString text;
    QSize size;
    // Top left corner of the symbol itself, as writtenSymbol() adds no margin.
    QPoint at;
};
Q_DECLARE_METATYPE(Placed)

void tst_BarcodeEngine::everyCodeBesideOthersIsFound_data()
{
    QTest::addColumn<QList<Placed>>("codes");
    QTest::addColumn<QStringList>("texts"); // in reading order

    const Placed dataMatrix{ZXing::BarcodeFormat::DataMatrix, QStringLiteral("DM-0042 lot 7"), QSize(120, 120),
                            QPoint(560, 200)};
    const Placed upper{ZXing::BarcodeFormat::Code128, QStringLiteral("LMS-2024/abc"), QSize(360, 80), QPoint(60, 120)};
    const Placed lower{ZXing::BarcodeFormat::Code128, QStringLiteral("ORDER-7781"), QSize(360, 80), QPoint(60, 380)};
    const Placed middle{ZXing::BarcodeFormat::Code128, QStringLiteral("MID-55"), QSize(300, 80), QPoint(220, 300)};
    const Placed qr{ZXing::BarcodeFormat::QRCode, QStringLiteral("qr beside bars"), QSize(120, 120), QPoint(560, 200)};
    const Placed secondMatrix{ZXing::BarcodeFormat::DataMatrix, QStringLiteral("second matrix"), QSize(100, 100),
                              QPoint(560, 420)};
    // Its text makes an oblong symbol of 8 x 32 modules; the next one a square symbol.
    const Placed square{ZXing::BarcodeFormat::DataMatrix, QStringLiteral("data matrix content"), QSize(120, 120),
                        QPoint(560, 200)};
    QTest::newRow("Data Matrix alone") << QList<Placed>{dataMatrix} << QStringList{dataMatrix.text};
    QTest::newRow("square Data Matrix beside two Code 128")
        << QList<Placed>{upper, lower, square} << QStringList{upper.text, square.text, lower.text};
    QTest::newRow("Data Matrix beside one Code 128")
        << QList<Placed>{upper, dataMatrix} << QStringList{upper.text, dataMatrix.text};
    QTest::newRow("Data Matrix beside two Code 128")
        << QList<Placed>{upper, lower, dataMatrix} << QStringList{upper.text, dataMatrix.text, lower.text};
    // This Code 128 starts at y = 300, below the matrix code's start at 200, and so comes second
    // although it lies further left.
    QTest::newRow("Data Matrix beside a Code 128 across the middle")
        << QList<Placed>{middle, dataMatrix} << QStringList{dataMatrix.text, middle.text};
    QTest::newRow("QR code beside two Code 128")
        << QList<Placed>{upper, lower, qr} << QStringList{upper.text, qr.text, lower.text};
    QTest::newRow("two Data Matrix beside two Code 128")
        << QList<Placed>{upper, lower, dataMatrix, secondMatrix}
        << QStringList{upper.text, dataMatrix.text, lower.text, secondMatrix.text};
}

// Every code of an 800 x 600 selection is found, whatever other codes lie beside it.
void tst_BarcodeEngine::everyCodeBesideOthersIsFound()
{
    QFETCH(QList<Placed>, codes);
    QFETCH(QStringList, texts);

    QImage canvas = whiteCanvas(QSize(800, 600));
    for (const Placed& code : codes)
        Images::paste(canvas, writtenSymbol(code.format, code.text, code.size), code.at);

    const BarcodeResult result = BarcodeEngine::instance()->recognize(canvas);
    QVERIFY(result.error.isEmpty());
    // Equality of whole lists fails on a missing code, an extra one, a repeat or a wrong order;
    // the dump then tells which.
    QVERIFY2(textsOf(result) == texts, qPrintable(describe(result)));
}

// One symbol at `module` px per module, placed on a screen.
struct Shown {
    ZXing::BarcodeFormat format;
    QString text;
    int module;
    // Top left corner including the quiet zone, which symbolWithModules() draws as part of the
    // picture.
    QPoint at;
};
Q_DECLARE_METATYPE(Shown)

void tst_BarcodeEngine::mixesOfCodesOnSelectionsAndWholeScreens_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("selection"); // the whole screen when null
    QTest::addColumn<QList<Shown>>("codes");
    QTest::addColumn<QStringList>("texts"); // in reading order
    QTest::addColumn<bool>("darkDesktop");  // the codes in a light window on a dark desktop

    using F = ZXing::BarcodeFormat;
    // Lays out two rows whose gaps grow with the module sizes. For 4 px and 3 px at (40, 40) the
    // Data Matrix starts at x = 40 + 320 = 360, the lower row at y = 40 + 240 = 280, and the
    // EAN-13 at x = 40 + 320 + 120 + 160 = 640.
    const auto fourKinds = [](int matrixModule, int linearModule, const QPoint& at) {
        // The Data Matrix (an oblong symbol) level with the QR code's middle: one row.
        const int qrHeight = symbolWithModules(F::QRCode, QStringLiteral("https://example.com/mix"), matrixModule).height();
        const int dmHeight =
            symbolWithModules(F::DataMatrix, QStringLiteral("data matrix content"), matrixModule).height();
        return QList<Shown>{
            {F::QRCode, QStringLiteral("https://example.com/mix"), matrixModule, at},
            {F::DataMatrix, QStringLiteral("data matrix content"), matrixModule,
             at + QPoint(80 * matrixModule, (qrHeight - dmHeight) / 2)},
            {F::Code128, QStringLiteral("MIX-128-0042"), linearModule, at + QPoint(0, 60 * matrixModule)},
            {F::EAN13, QStringLiteral("4006381333931"), linearModule,
             at + QPoint(80 * matrixModule + 40 * linearModule + 160, 60 * matrixModule)},
        };
    };
    const QStringList fourTexts{QStringLiteral("https://example.com/mix"), QStringLiteral("data matrix content"),
                                QStringLiteral("MIX-128-0042"), QStringLiteral("4006381333931")};
    QTest::newRow("four kinds, 4 px and 3 px modules, selection")
        << QSize(1200, 700) << QRect() << fourKinds(4, 3, QPoint(40, 40)) << fourTexts << false;
    QTest::newRow("four kinds, 3 px and 2 px modules, selection")
        << QSize(1000, 600) << QRect() << fourKinds(3, 2, QPoint(40, 40)) << fourTexts << false;
    QTest::newRow("four kinds, 2 px and 1 px modules, selection")
        << QSize(800, 400) << QRect() << fourKinds(2, 1, QPoint(30, 30)) << fourTexts << false;
    QTest::newRow("four kinds, 2 px and 1 px modules, whole 7680 x 4320 screen")
        << QSize(7680, 4320) << QRect() << fourKinds(2, 1, QPoint(5100, 2900)) << fourTexts << false;

    // One pair of codes serves four rows with the same places, so the rows differ in the picture
    // around them alone. In the small selection that starts at (2950, 1750) the codes lie at (50,
    // 50) and (250, 60).
    const QList<Shown> qrAndBars{
        {F::QRCode, QStringLiteral("https://example.com/2px"), 2, QPoint(3000, 1800)},
        {F::Code128, QStringLiteral("BARS-1PX-77"), 1, QPoint(3200, 1810)},
    };
    const QStringList qrAndBarsTexts{QStringLiteral("https://example.com/2px"), QStringLiteral("BARS-1PX-77")};
    QTest::newRow("QR 2 px, Code 128 1 px, small selection")
        << QSize(7680, 4320) << QRect(2950, 1750, 600, 200) << qrAndBars << qrAndBarsTexts << false;
    QTest::newRow("QR 2 px, Code 128 1 px, whole 3840 x 2160 screen")
        << QSize(3840, 2160) << QRect() << qrAndBars << qrAndBarsTexts << false;
    QTest::newRow("QR 2 px, Code 128 1 px, whole 5120 x 2880 screen")
        << QSize(5120, 2880) << QRect() << qrAndBars << qrAndBarsTexts << false;
    QTest::newRow("QR 2 px, Code 128 1 px, whole 7680 x 4320 screen")
        << QSize(7680, 4320) << QRect() << qrAndBars << qrAndBarsTexts << false;

    // A light window on a dark desktop: most of a whole screen is dark ground.
    for (const QSize size : {QSize(3840, 2160), QSize(5120, 2880), QSize(7680, 4320)}) {
        // The light window starts at a third of the screen, and the codes lie 40 px right and 200
        // px down from its corner. On 3840 x 2160 that is (1280, 720) for the window and (1320,
        // 920) for the codes.
        const QPoint at(size.width() / 3 + 40, size.height() / 3 + 200);
        QTest::addRow("four kinds, 2 px and 1 px modules, light window on a dark %d x %d desktop", size.width(),
                      size.height())
            << size << QRect() << fourKinds(2, 1, at) << fourTexts << true;
        // The 800 x 560 selection starts 30 px before the codes and lies wholly inside the 1400 x
        // 900 window, so this row shows the same codes without the dark ground.
        if (size.width() == 7680)
            QTest::newRow("four kinds, 2 px and 1 px modules, selection in a light window on a dark desktop")
                << size << QRect(at - QPoint(30, 30), QSize(800, 560)) << fourKinds(2, 1, at) << fourTexts << true;
    }
}

// What a small selection around codes finds, a whole high-resolution screen finds too, and no
// code hides another beside it.
void tst_BarcodeEngine::mixesOfCodesOnSelectionsAndWholeScreens()
{
    QFETCH(QSize, screen);
    QFETCH(QRect, selection);
    QFETCH(QList<Shown>, codes);
    QFETCH(QStringList, texts);
    QFETCH(bool, darkDesktop);

    QImage canvas = whiteCanvas(screen);
    if (darkDesktop) {
        QPainter painter(&canvas);
        painter.fillRect(canvas.rect(), QColor(0x2d, 0x5f, 0x8a));
        painter.fillRect(QRect(QPoint(screen.width() / 3, screen.height() / 3), QSize(1400, 900)), Qt::white);
    } else {
        // Some of a desktop around the codes: a title bar and blocks of dark marks as text.
        QPainter painter(&canvas);
        painter.fillRect(QRect(0, 0, screen.width(), 32), QColor(0xdd, 0xe3, 0xea));
        // Rows of marks 400 px apart, each mark 6 to 8 px wide and 11 px high, stand in for text
        // lines and must not be read as a code.
        for (int y = 60; y < screen.height(); y += 400) {
            for (int x = 20; x < 600; x += 9)
                painter.fillRect(QRect(x, y, 6 + x % 3, 11), QColor(0x30, 0x30, 0x30));
        }
    }
    // The codes are painted last, because on small screens they lie over the marks: the marks at y
    // = 60 run through the QR code's place at (40, 40), and its white quiet zone has to cover
    // them.
    for (const Shown& code : codes)
        Images::paste(canvas, symbolWithModules(code.format, code.text, code.module), code.at);
    // copy() makes the selection a picture of its own with its corner at (0, 0); boxes are not
    // compared here, so no offset is needed.
    const QImage input = selection.isNull() ? canvas : canvas.copy(selection);

    const BarcodeResult result = BarcodeEngine::instance()->recognize(input);
    QVERIFY(result.error.isEmpty());
    QVERIFY2(textsOf(result) == texts, qPrintable(describe(result)));
}

void tst_BarcodeEngine::rowOfTwoCodes_data()
{
    QTest::addColumn<int>("rightRaisedBy");
    QTest::addColumn<QStringList>("order");

    // Version-1 codes at 4 px a module are 84 px high: centres up to 42 px apart share a row.
    QTest::newRow("centres 5 px apart: one row") << 5 << QStringList{"left", "right"};
    QTest::newRow("centres 30 px apart: still one row") << 30 << QStringList{"left", "right"};
    // Here the raised code counts as a row of its own, and being higher it comes first although it
    // is on the right.
    QTest::newRow("centres 60 px apart: two rows") << 60 << QStringList{"right", "left"};
}

void tst_BarcodeEngine::rowOfTwoCodes()
{
    QFETCH(int, rightRaisedBy);
    QFETCH(QStringList, order);

    QImage canvas = whiteCanvas(QSize(400, 260));
    // Two codes of equal size at y = 20 + rightRaisedBy and y = 20 have their middles exactly
    // rightRaisedBy apart; with 60 the left one starts at y = 80.
    Images::paste(canvas, Images::qrCode(QStringLiteral("left"), 4), QPoint(20, 20 + rightRaisedBy));
    Images::paste(canvas, Images::qrCode(QStringLiteral("right"), 4), QPoint(220, 20));

    const BarcodeResult result = BarcodeEngine::instance()->recognize(canvas);
    QCOMPARE(result.hits.size(), 2);
    QCOMPARE((QStringList{result.hits.at(0).text, result.hits.at(1).text}), order);
    QCOMPARE(result.hits.at(0).index, 1);
    QCOMPARE(result.hits.at(1).index, 2);
}

void tst_BarcodeEngine::anyPixelFormat_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<int>("extraWidth");

    // Odd widths leave padding at the end of 24-bit rows: the decoder must follow the stride.
    QTest::newRow("RGB32") << QImage::Format_RGB32 << 0;
    // The symbol is 87 px wide, so a line here has 87 + 20 + 3 = 110 px or 330 bytes, and QImage
    // pads it to 332 for its four-byte alignment.
    QTest::newRow("RGB888, odd width") << QImage::Format_RGB888 << 3;
    QTest::newRow("BGR888, odd width") << QImage::Format_BGR888 << 1;
    QTest::newRow("ARGB32 premultiplied") << QImage::Format_ARGB32_Premultiplied << 0;
    QTest::newRow("RGBA8888, odd width") << QImage::Format_RGBA8888 << 5;
    QTest::newRow("grayscale 8, odd width") << QImage::Format_Grayscale8 << 7;
    QTest::newRow("indexed 8") << QImage::Format_Indexed8 << 2;
    QTest::newRow("mono") << QImage::Format_Mono << 1;
    QTest::newRow("RGB16") << QImage::Format_RGB16 << 1;
}

void tst_BarcodeEngine::anyPixelFormat()
{
    QFETCH(QImage::Format, format);
    QFETCH(int, extraWidth);

    const QString text = QStringLiteral("format check");
    const QImage symbol = Images::qrCode(text, 3);
    QImage canvas = whiteCanvas(symbol.size() + QSize(20 + extraWidth, 20));
    Images::paste(canvas, symbol, QPoint(10 + extraWidth, 10));
    const QImage input = canvas.convertToFormat(format);
    QCOMPARE(input.format(), format);

    const BarcodeResult result = BarcodeEngine::instance()->recognize(input);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.hits.size(), 1);
    QCOMPARE(result.hits.first().text, text);
    QVERIFY2(roughlyCovers(result.hits.first().rect, Images::darkArea(symbol, QPoint(10 + extraWidth, 10))),
             qPrintable(describe(result)));
}

void tst_BarcodeEngine::nothingToFind_data()
{
    QTest::addColumn<QImage>("image");

    QTest::newRow("1 x 1") << whiteCanvas(QSize(1, 1));
    // Called on the spot, because fill() returns nothing and cannot be chained inside the row.
    QTest::newRow("3 x 2, black") << [] {
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }();
    QTest::newRow("blank white") << whiteCanvas(QSize(640, 480));
    QTest::newRow("noise") << Images::noise(QSize(300, 200), 7);
    QTest::newRow("one pixel high strip") << whiteCanvas(QSize(500, 1));
    // Keeps 50 of 116 px in width: both left finder patterns stay whole, the right one is gone,
    // and such a remnant must give neither a hit nor an error.
    QTest::newRow("a QR code cut in half") << Images::qrCode(QStringLiteral("cut"), 4).copy(0, 0, 50, 100);
}

void tst_BarcodeEngine::nothingToFind()
{
    QFETCH(QImage, image);

    const BarcodeResult result = BarcodeEngine::instance()->recognize(image);
    QVERIFY(result.hits.isEmpty());
    QVERIFY(result.error.isEmpty());
}

void tst_BarcodeEngine::nullImage_data()
{
    QTest::addColumn<QImage>("image");

    QTest::newRow("default image") << QImage();
    // QImage treats a picture without width or height as null, so these rows expect the same
    // warning as the default image.
    QTest::newRow("zero width") << QImage(0, 10, QImage::Format_RGB32);
    QTest::newRow("zero height") << QImage(10, 0, QImage::Format_RGB32);
}

void tst_BarcodeEngine::nullImage()
{
    QFETCH(QImage, image);

    // Has to stand before the call. It keeps the warning out of the log and also fails the test
    // when the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, kNullWarning);
    const BarcodeResult result = BarcodeEngine::instance()->recognize(image);
    QVERIFY(result.hits.isEmpty());
    QVERIFY(result.error.isEmpty());
}

void tst_BarcodeEngine::hugeImagesAreReadScaledDown_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("module");

    QTest::newRow("65535 wide, code at the right end") << QSize(65535, 110) << QPoint(65100, 10) << 2;
    // The widths step from 65535, the largest unsigned 16-bit number, to just past it and then to
    // a code lying wholly beyond it.
    QTest::newRow("65536 wide") << QSize(65536, 110) << QPoint(65100, 10) << 2;
    QTest::newRow("70000 wide, code beyond 65535") << QSize(70000, 110) << QPoint(69000, 10) << 2;
    // Read at about half size: the code needs bars wide enough to survive that.
    QTest::newRow("70000 tall") << QSize(600, 70000) << QPoint(10, 60000) << 4;
    QTest::newRow("6000 x 6000") << QSize(6000, 6000) << QPoint(5000, 5500) << 4;
}

void tst_BarcodeEngine::hugeImagesAreReadScaledDown()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, at);
    QFETCH(int, module);

    QImage canvas = whiteCanvas(size);
    // 70 * module / 2 multiplies first, so 2 px modules get bars of 70 px, which with 20 px of
    // margin fit the 110 px high strips; 4 px modules get 140.
    const QImage symbol = Images::ean13(QStringLiteral("4006381333931"), module, 70 * module / 2);
    Images::paste(canvas, symbol, at);

    // Found, and its box given in the image's own pixels, wherever the code lies.
    const BarcodeResult result = BarcodeEngine::instance()->recognize(canvas);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.hits.size(), 1);
    QCOMPARE(result.hits.first().text, QStringLiteral("4006381333931"));
    // The slack grows with the module, 6 px at 2 and 12 px at 4, because a box found on a reduced
    // picture is just as exact as its coarser pixels allow.
    QVERIFY2(roughlyCovers(result.hits.first().rect, Images::darkArea(symbol, at), 3.0 * module),
             qPrintable(describe(result)));
}

void tst_BarcodeEngine::concurrentCallsEachGetTheirOwnResult()
{
    QList<QFuture<BarcodeResult>> runs;
    QStringList texts;
    // All six calls are started before the first result is awaited, so they can overlap in the
    // pool.
    for (int i = 0; i < 6; ++i) {
        texts << QStringLiteral("worker %1").arg(i);
        QImage canvas = whiteCanvas(QSize(160, 160));
        Images::paste(canvas, Images::qrCode(texts.last(), 4), QPoint(20, 20));
        // The lambda holds the canvas by value, so the picture stays alive after this pass of the
        // loop ends; QImage shares the pixels until someone writes.
        runs << QtConcurrent::run([canvas] { return BarcodeEngine::instance()->recognize(canvas); });
    }
    for (int i = 0; i < runs.size(); ++i) {
        // result() blocks until that run is finished. Comparing with the text of the same number
        // shows that answers were not mixed up between threads.
        const BarcodeResult result = runs[i].result();
        QCOMPARE(result.hits.size(), 1);
        QCOMPARE(result.hits.first().text, texts.at(i));
    }
}

void tst_BarcodeEngine::readingsOfOtherSizesDoNotCarryOver()
{
    // The engine keeps its working pictures from call to call and paints over every linear code
    // it has read; each call must still see only its own image, large or small, in any order.
    QImage large = whiteCanvas(QSize(900, 500));
    Images::paste(large, Images::ean13(QStringLiteral("4006381333931"), 3, 120), QPoint(60, 60));
    Images::paste(large, Images::qrCode(QStringLiteral("large picture"), 5), QPoint(600, 200));
    QImage small = whiteCanvas(QSize(320, 200));
    Images::paste(small, Images::ean13(QStringLiteral("9780201379624"), 2, 80), QPoint(30, 40));
    // As large as the first picture, so anything left over from it would lie at its old place and
    // be found.
    const QImage empty = whiteCanvas(QSize(900, 500));

    // The first round may find the engine's storage still small; in the second it has already
    // handled these sizes, and the large picture follows an empty one.
    for (int round = 0; round < 2; ++round) {
        const BarcodeResult first = BarcodeEngine::instance()->recognize(large);
        QCOMPARE(first.hits.size(), 2);
        QSet<QString> texts{first.hits[0].text, first.hits[1].text};
        QCOMPARE(texts, (QSet<QString>{QStringLiteral("4006381333931"), QStringLiteral("large picture")}));

        const BarcodeResult second = BarcodeEngine::instance()->recognize(small);
        QCOMPARE(second.hits.size(), 1);
        QCOMPARE(second.hits.first().text, QStringLiteral("9780201379624"));

        QVERIFY2(BarcodeEngine::instance()->recognize(empty).hits.isEmpty(), "an empty image after others");
    }
}

// No GUI application is needed, since painting shapes and images onto a QImage works without one.
QTEST_GUILESS_MAIN(tst_BarcodeEngine)
#include "tst_BarcodeEngine.moc"
