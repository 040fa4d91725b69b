#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

// Real symbols drawn in code for the decoder tests: black modules on white, RGB32.
namespace BarcodeTestImages {

// A QR code (error correction M) with quietModules white modules around it.
QImage qrCode(const QString& text, int moduleSize, int quietModules = 4);

// The 95 modules of an EAN-13 symbol for 13 digits as given: the check digit is drawn as it
// stands, so a wrong one can be drawn too.
QString ean13Modules(const QString& digits);

// An EAN-13 symbol with an 11-module quiet zone on both sides and 10 pixels above and below.
QImage ean13(const QString& digits, int moduleWidth, int barHeight);

// Grey noise, the same for the same seed.
QImage noise(const QSize& size, quint32 seed);

void paste(QImage& canvas, const QImage& symbol, const QPoint& at);

// Where the dark modules of a symbol pasted at `at` lie: the symbol without its quiet zone.
QRect darkArea(const QImage& symbol, const QPoint& at = QPoint());

} // namespace BarcodeTestImages
