/*
 * Derives the EAN-13 details of a hit from its decimal digits, ignoring whatever else stands in
 * the text. The data length is set for every hit, the rest only past the format and 13-digit
 * tests, which is why the later slices of the digit string need no length checks.
 */
#include "BarcodeEan13Info.h"

QString barcodeDigitsOnly(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        // Below 0x80 only 0 to 9 are decimal digits, so the Unicode category matters from 0x80 on.
        const bool ascii = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (ascii || (c.unicode() >= 0x80 && c.category() == QChar::Number_DecimalDigit))
            digits.append(c);
    }
    return digits;
}

int ean13ComputedCheckDigit(const QString& digits)
{
    if (digits.size() != 12)
        return -1;
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        const int value = digits.at(i).digitValue();
        if (value < 0)
            return -1;
        // Positions counted from 1: odd ones weigh 1, even ones 3.
        sum += (i % 2 == 0) ? value : 3 * value;
    }
    const int r = sum % 10;
    // For 690123456789 the sum is 26 + 3 * 34 = 128, so r is 8 and the check digit 2. A remainder
    // of 0 needs its own case, since 10 - 0 is not a single digit.
    return r > 0 ? 10 - r : 0;
}

bool gs1PrefixIsChinaMainland(const QString& prefix)
{
    if (prefix.size() != 3)
        return false;
    bool ok = false;
    const int value = prefix.toInt(&ok, 10);
    return ok && value >= 690 && value <= 695;
}

BarcodeEan13Info barcodeEan13Info(const BarcodeHit& hit)
{
    BarcodeEan13Info info;
    const QString digits = barcodeDigitsOnly(hit.text);
    info.dataLength = int(digits.isEmpty() ? hit.text.trimmed().size() : digits.size());

    const QString format = hit.format.trimmed();
    if (format.compare(QLatin1String("EAN-13"), Qt::CaseInsensitive) != 0
        && format.compare(QLatin1String("EAN13"), Qt::CaseInsensitive) != 0)
        return info;
    if (digits.size() != 13)
        return info;

    info.isEan13 = true;
    info.computedCheckDigit = ean13ComputedCheckDigit(digits.left(12));
    if (info.computedCheckDigit >= 0)
        info.checkDigitOk = info.computedCheckDigit == digits.at(12).digitValue();
    info.gs1Prefix = digits.left(3);
    info.chinaMainland = gs1PrefixIsChinaMainland(info.gs1Prefix);
    info.manufacturerCode = digits.left(7);
    return info;
}
