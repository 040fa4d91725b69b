#pragma once

#include <QString>

struct BarcodeHit;

// The value texts of one hit that the information card and the exported report share; a dash
// where a value does not apply.
struct BarcodeDetails {
    QString type;
    bool checkApplies = false;
    int checkDigit = -1;
    bool checkOk = false;
    QString prefix;
    QString manufacturer;
    QString dataLength;

    // Dashes only for no hit.
    static BarcodeDetails of(const BarcodeHit* hit);
    // The report of one hit: a line per detail, label and value separated by a tab.
    static QString exportText(const BarcodeHit& hit);
    static QString dash();
};
