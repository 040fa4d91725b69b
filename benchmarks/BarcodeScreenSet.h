#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// Barcodes and 2-D codes drawn in code as they appear on screens, each picture with the codes it
// holds: clean symbols, small modules (1 to 2 px), turned 5 to 30 degrees, blurred, light on
// dark, two codes in one picture, codes inside a desktop-like screenshot, and pictures without a
// code. The same set comes out on every run.
struct BarcodeScreenCode {
    QString format; // the decoder's name, e.g. "QRCode", "EAN-13"
    QString text;
};

struct BarcodeScreenSample {
    QString name;
    QString kind;
    QImage image;
    QList<BarcodeScreenCode> codes; // every code once; the same code twice when it is shown twice
};

class BarcodeScreenSet
{
public:
    static QList<BarcodeScreenSample> build();
    static QStringList kinds();

    // A 20000 x 20000 px picture with one QR code in it, for the time bound of huge images.
    static BarcodeScreenSample huge();
};
