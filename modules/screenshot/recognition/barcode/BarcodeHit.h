#pragma once

#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QString>

// One decoded symbol as the barcode window shows it.
struct BarcodeHit {
    int index = 0;            // 1-based reading-order number; 0 until sortBarcodeHits
    QRectF rect;              // bounding box in pixels of the recognised image
    QString text;             // decoded content
    QString format;           // the decoder's symbology name, e.g. "QRCode", "EAN-13"
    bool isUrl = false;       // set by sortBarcodeHits
    double confidence = -1.0; // 0..1; -1 when unknown (the decoder gives none)
};

// Reading order (rows top to bottom, left to right inside a row), then index 1..n and isUrl.
QList<BarcodeHit> sortBarcodeHits(QList<BarcodeHit> hits);

// Trimmed, non-blank texts one per line, no line feed at the end.
QString joinBarcodeTexts(const QList<BarcodeHit>& hits);

// An http or https address, after trimming; nothing else about it is checked.
bool barcodeTextIsUrl(const QString& text);

Q_DECLARE_METATYPE(BarcodeHit)
