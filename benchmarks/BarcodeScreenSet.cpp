/*
 * Draws barcode pictures with ZXing's writer and Qt's painter and pairs each with the codes a
 * decoder should find in it. An encoded symbol is scaled, then optionally turned, blurred or
 * inverted, and set on a plain ground or pasted into a drawn desktop. The text that is encoded is
 * also the text recorded as expected, so the two cannot drift apart. Layouts are fixed numbers and
 * the noise has a fixed seed. A QImage takes one active painter at a time, so scenes that use
 * their own painter end it before pasting a symbol.
 */
#include "BarcodeScreenSet.h"

#include <QFont>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

using ZXing::BarcodeFormat;

// The grey that inverted() gives to a symbol's white, so a dark symbol's quiet zone runs into the
// ground without an edge.
const QColor kDark(0x1e, 0x1e, 0x1e);

// The result is stored as the expected format and also used in sample names. A format without a
// case gives a null string, so a new symbol kind needs an entry here, and in isLinear() too if it
// consists of bars.
QString formatName(BarcodeFormat format)
{
    switch (format) {
    case BarcodeFormat::QRCode: return QStringLiteral("QRCode");
    case BarcodeFormat::EAN13: return QStringLiteral("EAN-13");
    case BarcodeFormat::UPCA: return QStringLiteral("UPC-A");
    case BarcodeFormat::Code128: return QStringLiteral("Code128");
    case BarcodeFormat::Code39: return QStringLiteral("Code39");
    case BarcodeFormat::DataMatrix: return QStringLiteral("DataMatrix");
    case BarcodeFormat::PDF417: return QStringLiteral("PDF417");
    default: return QString();
    }
}

// Decides whether symbol() repeats the first matrix row as bars or copies the rows as they are,
// and which quiet zone it adds.
bool isLinear(BarcodeFormat format)
{
    return format == BarcodeFormat::EAN13 || format == BarcodeFormat::UPCA || format == BarcodeFormat::Code128
        || format == BarcodeFormat::Code39;
}

// A symbol with its quiet zone, black on white, `module` px per module (smoothly scaled when that
// is not a whole number, as a scaled screen shows it). Linear symbols get bars 40 modules high.
QImage symbol(BarcodeFormat format, const QString& text, double module)
{
    // With margin 0 the writer adds no quiet zone, as it is added below. Width and height 0 ask
    // for the smallest matrix, which is then copied at one pixel per cell.
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(format).setMargin(0).encode(text.toStdString(), 0, 0);
    const bool linear = isLinear(format);
    const int quiet = linear ? 10 : 4;
    const int rows = linear ? 40 : matrix.height();
    // The quiet zone is 4 modules all round for matrix codes, and 10 at the sides with 4 above and
    // below for linear ones. An EAN-13 is 95 modules wide, so its unit image is 95 + 20 = 115 by
    // 40 + 8 = 48 pixels.
    QImage unit(matrix.width() + 2 * quiet, rows + 2 * (linear ? 4 : quiet), QImage::Format_RGB32);
    unit.fill(Qt::white);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            // Linear codes read row 0 for every y, which stretches the one pattern into bars.
            if (matrix.get(x, linear ? 0 : y))
                unit.setPixel(x + quiet, y + (linear ? 4 : quiet), qRgb(0, 0, 0));
        }
    }
    // Rounded once for the whole picture, not per module: the 115 by 48 EAN-13 at 1.5 px becomes
    // 173 by 72, since lround takes 172.5 up.
    const QSize size(int(std::lround(unit.width() * module)), int(std::lround(unit.height() * module)));
    // At a whole factor each module becomes an exact block, so fast scaling keeps pure black and
    // white. Other factors need smooth scaling, which turns the module edges grey.
    const bool whole = std::abs(module - std::round(module)) < 1e-9;
    return unit.scaled(size, Qt::IgnoreAspectRatio, whole ? Qt::FastTransformation : Qt::SmoothTransformation);
}

QImage canvas(const QSize& size, const QColor& color = Qt::white)
{
    // A new QImage holds undefined pixels, so the fill is needed before anything is drawn on part
    // of it.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

void paste(QImage& onto, const QImage& what, const QPoint& at)
{
    // The painter ends with this function, so the picture is free for another one afterwards.
    // Transparent pixels of the pasted picture let the ground show through.
    QPainter painter(&onto);
    painter.drawImage(at, what);
}

// Turned about its centre by degrees, on a ground of the given colour.
QImage turned(const QImage& image, double degrees, const QColor& ground = Qt::white)
{
    // The result grows to the bounding box of the turned picture. The alpha channel keeps the
    // corners opened by the turn transparent, so that they take the ground colour when pasted
    // below.
    const QImage rotated = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                               .transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
    QImage out = canvas(rotated.size(), ground);
    paste(out, rotated, QPoint(0, 0));
    return out;
}

QImage blurred(const QImage& image, double sigma)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    // The matrix wraps the pixels of `out` without copying, four bytes each, with Qt's line length
    // as its step. The blur therefore lands directly in the returned image. The non-const bits()
    // detaches shared data first, which leaves the caller's picture unchanged.
    cv::Mat view(out.height(), out.width(), CV_8UC4, out.bits(), size_t(out.bytesPerLine()));
    // A kernel size of 0 by 0 makes OpenCV derive it from sigma.
    cv::GaussianBlur(view, view, cv::Size(0, 0), sigma);
    return out;
}

QImage inverted(const QImage& image)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    out.invertPixels();
    // Dark theme grey rather than pure black for the ground, light grey for the modules.
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int v = qGray(line[x]);
            // Maps 0..255 onto 0x1e..0xe8 (30..232). Former white arrives as 0 and becomes 30,
            // former black arrives as 255 and becomes 232, and 128 gives 30 + 202 * 128 / 255 =
            // 131. The multiplication must come first, as integer division of v by 255 would give
            // 0 for all but 255.
            const int mapped = 0x1e + (0xe8 - 0x1e) * v / 255;
            line[x] = qRgb(mapped, mapped, mapped);
        }
    }
    return out;
}

QImage centred(const QImage& symbol, const QSize& size, const QColor& ground = Qt::white)
{
    // The given size is a minimum: a large symbol widens the canvas so that at least 20 px stay
    // free on each side. An EAN-13 at 3 px is 345 by 144, fits 400 by 300 and lands at (27, 78).
    QImage out = canvas(size.expandedTo(symbol.size() + QSize(40, 40)), ground);
    paste(out, symbol, QPoint((out.width() - symbol.width()) / 2, (out.height() - symbol.height()) / 2));
    return out;
}

void text(QPainter& painter, const QRect& rect, const QString& s, int px, const QColor& color)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels does not depend on the screen's resolution, as one in points would.
    font.setPixelSize(px);
    painter.setFont(font);
    // The font and pen stay set on the painter, so later drawing with it has to choose its own
    // pen.
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, s);
}

// A window with a title bar and some lines of text; returns its content rectangle.
QRect window(QPainter& painter, const QRect& frame, const QString& title, int lines)
{
    painter.fillRect(frame, QColor(0xf3, 0xf3, 0xf3));
    painter.setPen(QColor(0xb0, 0xb0, 0xb0));
    // A one-pixel pen draws one pixel beyond the rectangle at the right and bottom, so the border
    // is pulled in to stay inside the frame.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 32), QColor(0xdd, 0xe3, 0xea));
    text(painter, QRect(frame.left() + 12, frame.top() + 8, frame.width() - 24, 20), title, 14, Qt::black);
    // The top inset is the 32 px title bar plus the 12 px margin used on the other sides.
    const QRect content = frame.adjusted(12, 44, -12, -12);
    static const char* const kLines[] = {
        "Orders are shipped within two business days.", "Scan the code with your phone to continue.",
        "Product details, reviews and delivery options", "Your session expires in 14 minutes.",
        "Terms of service  |  Privacy  |  Help", "Total: 42.90 EUR incl. VAT",
    };
    // Lines stand 22 px apart and repeat after six. Nothing checks that they fit, and the returned
    // rectangle includes them, so callers must place codes below: six lines end 130 px down, and
    // the browser scene puts its code at 170.
    for (int i = 0; i < lines; ++i)
        text(painter, QRect(content.left(), content.top() + i * 22, content.width(), 20),
             QString::fromLatin1(kLines[i % 6]), 13, QColor(0x30, 0x30, 0x30));
    return content;
}

QImage desktop()
{
    QImage image = canvas(QSize(1920, 1080), QColor(0x2d, 0x5f, 0x8a));
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 1080);
    sky.setColorAt(0, QColor(0x3a, 0x6f, 0xa0));
    sky.setColorAt(1, QColor(0x1c, 0x3a, 0x57));
    painter.fillRect(image.rect(), sky);
    painter.fillRect(QRect(0, 1040, 1920, 40), QColor(0x20, 0x20, 0x24));
    text(painter, QRect(1780, 1050, 130, 20), QStringLiteral("14:32  3/12"), 13, Qt::white);
    for (int i = 0; i < 6; ++i)
        painter.fillRect(QRect(12 + i * 48, 1046, 28, 28), QColor(0x60 + 20 * i, 0x80, 0xa0));
    // Takes x 60 to 760, which leaves the right side, from x 800 on, to the windows that callers
    // add.
    window(painter, QRect(60, 60, 700, 500), QStringLiteral("Mail - Inbox (12)"), 18);
    return image;
}

struct Builder {
    QList<BarcodeScreenSample> samples;

    void add(const QString& kind, const QString& name, const QImage& image, const QList<BarcodeScreenCode>& codes)
    {
        // The kind prefixes the name, so kind "clean" and name "QRCode" give "clean-QRCode".
        samples.append({kind + QLatin1Char('-') + name, kind, image, codes});
    }
};

BarcodeScreenCode code(BarcodeFormat format, const QString& text)
{
    return {formatName(format), text};
}

} // namespace

QStringList BarcodeScreenSet::kinds()
{
    // Listed in the order build() adds them, and kept in step by hand: a new kind in build() needs
    // its entry here. The sample from huge() is not part of build(), so its kind is absent.
    return {QStringLiteral("clean"),  QStringLiteral("small"),   QStringLiteral("rotated"),
            QStringLiteral("blurred"), QStringLiteral("dark"),   QStringLiteral("two"),
            QStringLiteral("desktop"), QStringLiteral("none"),   QStringLiteral("mix"),
            QStringLiteral("screen")};
}

QList<BarcodeScreenSample> BarcodeScreenSet::build()
{
    // Collects the samples in the order of the blocks below.
    Builder b;
    const QSize small(400, 300);
    using F = BarcodeFormat;

    struct Symbol {
        F format;
        // Only the pointer is kept, which suits string literals because they live as long as the
        // program.
        const char* text;
    };
    const Symbol qr{F::QRCode, "https://example.com/clean-qr"};
    // The last digit is the check digit. The first twelve weigh 1 and 3 in turn: 17 + 3 * 22 = 83,
    // and 7 brings that to 90. Changed digits need it worked out again.
    const Symbol ean{F::EAN13, "5901234123457"};
    const Symbol c128{F::Code128, "LM-2024-000871"};
    const Symbol dm{F::DataMatrix, "DM clean 42"};
    auto make = [](const Symbol& s, double module) { return symbol(s.format, QString::fromLatin1(s.text), module); };
    auto codeOf = [](const Symbol& s) { return code(s.format, QString::fromLatin1(s.text)); };

    // Clean symbols at comfortable sizes.
    for (const auto& [s, module] : std::initializer_list<std::pair<Symbol, double>>{
             {qr, 4}, {ean, 3}, {c128, 2}, {dm, 4}, {{F::PDF417, "PDF417 sample text"}, 2},
             {{F::Code39, "CODE39 TEST"}, 2}, {{F::UPCA, "036000291452"}, 3}})
        b.add(QStringLiteral("clean"), formatName(s.format), centred(make(s, module), small), {codeOf(s)});

    // Small modules: 1 to 2 px, whole and scaled.
    for (const auto& [s, module] : std::initializer_list<std::pair<Symbol, double>>{
             {{F::QRCode, "small qr 1px"}, 1}, {{F::QRCode, "https://example.com/s/2px"}, 2},
             {{F::QRCode, "scaled qr 1.5px"}, 1.5}, {{F::EAN13, "4006381333931"}, 1}, {{F::EAN13, "9780201379624"}, 1.5},
             {{F::Code128, "SMALL-128"}, 1}, {{F::DataMatrix, "dm small"}, 2}})
        b.add(QStringLiteral("small"), QStringLiteral("%1-%2px").arg(formatName(s.format)).arg(module),
              centred(make(s, module), QSize(300, 200)), {codeOf(s)});

    // Turned 5 to 30 degrees.
    for (const auto& [s, module, angle] : std::initializer_list<std::tuple<Symbol, double, double>>{
             {qr, 3, 10}, {qr, 3, 30}, {ean, 2, 5}, {ean, 2, 15}, {ean, 2, 30}, {c128, 2, 20}, {dm, 4, 25}})
        b.add(QStringLiteral("rotated"), QStringLiteral("%1-%2deg").arg(formatName(s.format)).arg(angle),
              centred(turned(make(s, module), angle), small), {codeOf(s)});

    // Blurred as by a scaled or compressed capture.
    for (const auto& [s, module, sigma] : std::initializer_list<std::tuple<Symbol, double, double>>{
             {qr, 3, 1.2}, {ean, 2, 0.8}, {ean, 3, 1.5}, {c128, 2, 1.0}, {dm, 4, 1.5}})
        b.add(QStringLiteral("blurred"), QStringLiteral("%1-sigma%2").arg(formatName(s.format)).arg(sigma),
              blurred(centred(make(s, module), small), sigma), {codeOf(s)});

    // Light on dark, as dark themes show them.
    for (const auto& [s, module] : std::initializer_list<std::pair<Symbol, double>>{{qr, 3}, {ean, 2}, {c128, 2}, {dm, 3}})
        b.add(QStringLiteral("dark"), formatName(s.format), centred(inverted(make(s, module)), small, kDark), {codeOf(s)});

    // Two codes in one picture.
    {
        QImage image = canvas(QSize(640, 360));
        paste(image, make(qr, 3), QPoint(30, 40));
        // At 2 px a module the EAN-13 is 230 by 96, so it ends at x 560, inside the 640 px canvas.
        paste(image, make(ean, 2), QPoint(330, 120));
        b.add(QStringLiteral("two"), QStringLiteral("qr-and-ean"), image, {codeOf(qr), codeOf(ean)});
    }
    {
        const Symbol other{F::QRCode, "second code"};
        QImage image = canvas(QSize(360, 560));
        paste(image, make(qr, 3), QPoint(60, 20));
        paste(image, make(other, 3), QPoint(90, 300));
        b.add(QStringLiteral("two"), QStringLiteral("two-qr"), image, {codeOf(qr), codeOf(other)});
    }
    {
        QImage image = canvas(QSize(420, 320));
        paste(image, make(ean, 2), QPoint(20, 20));
        // The EAN-13 above ends at y 116, which leaves 34 px of white between the two pictures.
        paste(image, make(c128, 2), QPoint(20, 150));
        b.add(QStringLiteral("two"), QStringLiteral("ean-over-code128"), image, {codeOf(ean), codeOf(c128)});
    }
    {
        // The same label twice: two hits.
        QImage image = canvas(QSize(560, 200));
        paste(image, make(ean, 2), QPoint(20, 30));
        // The first label ends at x 250, so 40 px separate the copies.
        paste(image, make(ean, 2), QPoint(290, 30));
        b.add(QStringLiteral("two"), QStringLiteral("same-ean-twice"), image, {codeOf(ean), codeOf(ean)});
    }

    // Codes inside a desktop.
    {
        QImage image = desktop();
        QPainter painter(&image);
        const QRect content = window(painter, QRect(820, 120, 900, 700), QStringLiteral("Checkout - Browser"), 6);
        // Must end here, because paste() opens its own painter on the same image.
        painter.end();
        paste(image, make(qr, 3), content.topLeft() + QPoint(40, 170));
        b.add(QStringLiteral("desktop"), QStringLiteral("browser-qr"), image, {codeOf(qr)});
    }
    {
        QImage image = desktop();
        QPainter painter(&image);
        const QRect content = window(painter, QRect(820, 120, 900, 700), QStringLiteral("Shop - Product"), 5);
        painter.end();
        const Symbol link{F::QRCode, "https://shop.example/p/8812"};
        paste(image, make(ean, 2), content.topLeft() + QPoint(30, 160));
        paste(image, make(link, 2), content.topLeft() + QPoint(400, 160));
        b.add(QStringLiteral("desktop"), QStringLiteral("shop-ean-and-qr"), image, {codeOf(ean), codeOf(link)});
    }
    {
        QImage image = desktop();
        QPainter painter(&image);
        const QRect content = window(painter, QRect(900, 200, 700, 600), QStringLiteral("Chat"), 4);
        painter.end();
        const Symbol invite{F::QRCode, "WIFI:S:Office;T:WPA;P:guest-2024;;"};
        // The ground matches the window's fill, so the corners opened by the turn do not show as
        // white triangles.
        paste(image, turned(make(invite, 2), 8, QColor(0xf3, 0xf3, 0xf3)), content.topLeft() + QPoint(60, 140));
        b.add(QStringLiteral("desktop"), QStringLiteral("chat-qr-turned"), image, {codeOf(invite)});
    }
    {
        QImage image = desktop();
        QPainter painter(&image);
        const QRect content = window(painter, QRect(800, 150, 800, 500), QStringLiteral("Shipping label"), 3);
        painter.end();
        const Symbol parcel{F::Code128, "JJD0099912345678"};
        // At 1.5 px a module the bars get grey edges from smooth scaling.
        paste(image, make(parcel, 1.5), content.topLeft() + QPoint(40, 120));
        b.add(QStringLiteral("desktop"), QStringLiteral("label-code128"), image, {codeOf(parcel)});
    }

    // No code at all.
    {
        QImage image = canvas(QSize(640, 400));
        QPainter painter(&image);
        window(painter, QRect(10, 10, 620, 380), QStringLiteral("Settings"), 14);
        // The empty list means that any code reported for this picture is a false hit.
        b.add(QStringLiteral("none"), QStringLiteral("text-window"), image, {});
    }
    {
        // A table with dense rules and a striped progress bar: bar-like, but no code.
        QImage image = canvas(QSize(600, 300));
        QPainter painter(&image);
        painter.setPen(QColor(0x90, 0x90, 0x90));
        for (int x = 20; x <= 580; x += 14)
            painter.drawLine(x, 20, x, 180);
        for (int y = 20; y <= 180; y += 20)
            painter.drawLine(20, y, 580, y);
        // Stripes and gaps are both 6 px wide, which gives 47 even bars.
        for (int x = 20; x < 580; x += 12)
            painter.fillRect(QRect(x, 220, 6, 24), QColor(0x29, 0x73, 0xf0));
        b.add(QStringLiteral("none"), QStringLiteral("rules-and-stripes"), image, {});
    }
    {
        QImage image = canvas(QSize(400, 300));
        // The fixed seed, with pixels filled row by row, repeats the same noise on each run.
        QRandomGenerator random(7);
        for (int y = 0; y < image.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int v = int(random.bounded(256));
                line[x] = qRgb(v, v, v);
            }
        }
        b.add(QStringLiteral("none"), QStringLiteral("noise"), image, {});
    }
    {
        QImage image = canvas(QSize(800, 500));
        QPainter painter(&image);
        // The far corner lies about 583 px from the centre, beyond the radius of 500, and the
        // gradient continues there in its last colour.
        QRadialGradient light(QPointF(300, 200), 500);
        light.setColorAt(0, QColor(0xf6, 0xd3, 0x65));
        light.setColorAt(1, QColor(0x3a, 0x2d, 0x6b));
        painter.fillRect(image.rect(), light);
        text(painter, QRect(40, 380, 700, 80), QStringLiteral("Summer sale - everything 20% off until Sunday"), 28, Qt::white);
        b.add(QStringLiteral("none"), QStringLiteral("photo-and-caption"), image, {});
    }
    // The bare scene under the desktop samples: a hit here comes from the scene itself, not from a
    // pasted code.
    b.add(QStringLiteral("none"), QStringLiteral("desktop"), desktop(), {});

    // QR code, Data Matrix, Code 128 and EAN-13 side by side in one selection: matrix codes at
    // `matrix` px a module, linear ones at `linear`, laid out from `at` on `onto`.
    const Symbol mixQr{F::QRCode, "https://example.com/mix"};
    const Symbol mixDm{F::DataMatrix, "data matrix content"};
    const Symbol mixBars{F::Code128, "MIX-128-0042"};
    const Symbol mixEan{F::EAN13, "4006381333931"};
    const QList<BarcodeScreenCode> mixCodes{codeOf(mixQr), codeOf(mixDm), codeOf(mixBars), codeOf(mixEan)};
    auto placeMix = [&](QImage& onto, int matrix, int linear, const QPoint& at) {
        paste(onto, make(mixQr, matrix), at);
        // The Data Matrix is centred vertically on the QR code by half the difference of their
        // heights.
        paste(onto, make(mixDm, matrix), at + QPoint(80 * matrix, (make(mixQr, matrix).height() - make(mixDm, matrix).height()) / 2));
        paste(onto, make(mixBars, linear), at + QPoint(0, 60 * matrix));
        // At 4 and 3 px the EAN-13 starts 320 + 120 + 160 = 600 px right of `at` and 240 px below
        // it, clear of the Code 128 to its left.
        paste(onto, make(mixEan, linear), at + QPoint(80 * matrix + 40 * linear + 160, 60 * matrix));
    };
    for (const auto& [matrix, linear] : std::initializer_list<std::pair<int, int>>{{4, 3}, {3, 2}, {2, 1}}) {
        // The canvas follows the matrix module size: 1600 by 720 at 4 px, 1000 by 440 at 2 px.
        QImage image = canvas(QSize(300 * matrix + 400, 140 * matrix + 160));
        placeMix(image, matrix, linear, QPoint(40, 40));
        b.add(QStringLiteral("mix"), QStringLiteral("four-kinds-%1px-%2px").arg(matrix).arg(linear), image, mixCodes);
    }

    // Small codes (QR at 2 px a module, Code 128 at 1 px) and the four kinds at 2 and 1 px on
    // whole screens of 4K, 5K and 8K, beside the small selection around them.
    const Symbol screenQr{F::QRCode, "https://example.com/2px"};
    const Symbol screenBars{F::Code128, "BARS-1PX-77"};
    for (const QSize size : {QSize(3840, 2160), QSize(5120, 2880), QSize(7680, 4320)}) {
        QImage image = canvas(size, QColor(0x2d, 0x5f, 0x8a));
        QPainter painter(&image);
        const QRect content = window(painter, QRect(size.width() / 3, size.height() / 3, 1400, 900),
                                     QStringLiteral("Shop - Product"), 6);
        painter.end();
        // Six text lines end 130 px into the content, so 200 px down is clear of them.
        const QPoint at = content.topLeft() + QPoint(40, 200);
        paste(image, make(screenQr, 2), at);
        paste(image, make(screenBars, 1), at + QPoint(200, 10));
        placeMix(image, 2, 1, at + QPoint(0, 200));
        QList<BarcodeScreenCode> codes{codeOf(screenQr), codeOf(screenBars)};
        // The order is not positional: the two small codes come first, then the four of the mix.
        codes << mixCodes;
        b.add(QStringLiteral("screen"), QStringLiteral("whole-%1x%2").arg(size.width()).arg(size.height()), image,
              codes);
        // Cut only from the largest screen. The crop starts 30 px before `at`, and the farthest
        // code, the EAN-13 of the mix, ends 475 px right of and 368 px below it, so all six codes
        // lie within 800 by 560.
        if (size.width() == 7680)
            b.add(QStringLiteral("screen"), QStringLiteral("selection-of-8k"),
                  image.copy(QRect(at - QPoint(30, 30), QSize(800, 560))), codes);
    }

    return b.samples;
}

BarcodeScreenSample BarcodeScreenSet::huge()
{
    // At four bytes a pixel this takes 1.6 GB, which build() does not allocate because the sample
    // is made separately.
    QImage image = canvas(QSize(20000, 20000));
    const QImage qr = symbol(BarcodeFormat::QRCode, QStringLiteral("https://example.com/huge"), 12);
    paste(image, qr, QPoint(9000, 11000));
    return {QStringLiteral("huge-20000x20000"), QStringLiteral("huge"), image,
            {code(BarcodeFormat::QRCode, QStringLiteral("https://example.com/huge"))}};
}
