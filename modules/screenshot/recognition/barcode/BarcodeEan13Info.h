#pragma once

#include "BarcodeHit.h"

#include <QString>

// What the barcode window explains about a hit: its data length and, for EAN-13, the check
// digit, the GS1 prefix and the manufacturer code.
struct BarcodeEan13Info {
    bool isEan13 = false;        // EAN-13 format with exactly 13 digits; gates the next five
    int computedCheckDigit = -1; // from the first twelve digits; -1 when not computed
    bool checkDigitOk = false;
    QString gs1Prefix;           // first three digits
    bool chinaMainland = false;  // prefix 690..695
    QString manufacturerCode;    // first seven digits
    int dataLength = 0;          // digit count, or the trimmed text's length without digits
};

// The decimal digits of text in order, copied unchanged (full-width digits stay full-width).
QString barcodeDigitsOnly(const QString& text);

// GS1 modulo-10 check digit of exactly twelve digits, or -1.
int ean13ComputedCheckDigit(const QString& digits);

bool gs1PrefixIsChinaMainland(const QString& prefix);

// Reads only the hit's text and format.
BarcodeEan13Info barcodeEan13Info(const BarcodeHit& hit);
