#pragma once

#include "BarcodeHit.h"

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QString>

class QImage;

struct BarcodeResult {
    QList<BarcodeHit> hits; // reading order, numbered 1..n
    QString error;          // fixed English text; empty when nothing went wrong
};

// Decodes every barcode and 2-D code of an image with zxing-cpp. One engine per process; calls
// from any thread are serialised, one whole recognition at a time.
class BarcodeEngine
{
public:
    static BarcodeEngine* instance();

    // Finding nothing is no error: no hits and an empty error text.
    BarcodeResult recognize(const QImage& image);

    // Drops the working pictures kept for the next reading. Waits for a reading that is running.
    void releaseIdleMemory();

private:
    BarcodeEngine() = default;
    Q_DISABLE_COPY_MOVE(BarcodeEngine)

    QMutex m_mutex;
};

Q_DECLARE_METATYPE(BarcodeResult)
