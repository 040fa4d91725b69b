/*
 * Paints test symbols module by module, so that a decoder's answer can be checked against known
 * text and a known place. QR modules come from qrcodegen, while EAN-13 bars are first built as a
 * string of ones and zeros and then painted at the wanted width. A test pastes the finished symbol
 * onto a canvas and asks darkArea() with the same point for the box to expect.
 */
#include "BarcodeTestImages.h"

#include <QPainter>
#include <QRandomGenerator>

#include <qrcodegen.hpp>

#include <algorithm>

namespace BarcodeTestImages {

namespace {

// Left-hand odd (L) codes; even (G) codes are the right-hand codes reversed, right-hand (R)
// codes the L codes inverted.
const char* const kOddCodes[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
// Which of the six left digits use even parity, chosen by the first digit.
const char* const kParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                 "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

QString inverted(const QString& modules)
{
    QString out = modules;
    for (QChar& c : out)
        c = c == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
    return out;
}

// Together with inverted() this derives the other two code sets: digit 0 is 0001101 as L, inverted
// 1110010 as R, and that reversed 0100111 as G.
QString reversed(const QString& modules)
{
    QString out = modules;
    std::reverse(out.begin(), out.end());
    return out;
}

} // namespace

QImage qrCode(const QString& text, int moduleSize, int quietModules)
{
    const QByteArray utf8 = text.toUtf8();
    const qrcodegen::QrCode qr = qrcodegen::QrCode::encodeText(utf8.constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    // A 21-module code with 4 quiet modules at 4 px gives (21 + 8) * 4 = 116 px a side.
    const int side = (qr.getSize() + 2 * quietModules) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < qr.getSize(); ++y) {
        for (int x = 0; x < qr.getSize(); ++x) {
            if (qr.getModule(x, y))
                painter.fillRect((x + quietModules) * moduleSize, (y + quietModules) * moduleSize, moduleSize,
                                 moduleSize, Qt::black);
        }
    }
    return image;
}

QString ean13Modules(const QString& digits)
{
    Q_ASSERT(digits.size() == 13);
    // The first digit has no bars of its own; it shows in the L/G pattern of the next six, for
    // example 4 as LGLLGG.
    const char* parity = kParity[digits.at(0).digitValue()];
    QString modules = QStringLiteral("101");
    for (int i = 1; i <= 6; ++i) {
        const QString odd = QLatin1String(kOddCodes[digits.at(i).digitValue()]);
        modules += parity[i - 1] == 'L' ? odd : reversed(inverted(odd));
    }
    modules += QStringLiteral("01010");
    for (int i = 7; i <= 12; ++i)
        modules += inverted(QLatin1String(kOddCodes[digits.at(i).digitValue()]));
    modules += QStringLiteral("101");
    return modules;
}

QImage ean13(const QString& digits, int moduleWidth, int barHeight)
{
    const QString modules = ean13Modules(digits);
    const int quiet = 11;
    // 95 modules and 22 quiet ones: at 2 px a module the picture is 234 px wide.
    QImage image((modules.size() + 2 * quiet) * moduleWidth, barHeight + 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int i = 0; i < modules.size(); ++i) {
        if (modules.at(i) == QLatin1Char('1'))
            painter.fillRect((quiet + i) * moduleWidth, 10, moduleWidth, barHeight, Qt::black);
    }
    return image;
}

QImage noise(const QSize& size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grey = int(random.bounded(256));
            line[x] = qRgb(grey, grey, grey);
        }
    }
    return image;
}

void paste(QImage& canvas, const QImage& symbol, const QPoint& at)
{
    QPainter painter(&canvas);
    painter.drawImage(at, symbol);
}

QRect darkArea(const QImage& symbol, const QPoint& at)
{
    // Starts null, so the first dark pixel sets it and later ones widen it; without a dark pixel
    // it stays empty.
    QRect area;
    for (int y = 0; y < symbol.height(); ++y) {
        for (int x = 0; x < symbol.width(); ++x) {
            if (qGray(symbol.pixel(x, y)) < 128)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area.translated(at);
}

} // namespace BarcodeTestImages
