/*
 * Turns one barcode hit into display texts and into a tab-separated report. The report is built
 * from the same values as the display, so a rule changed in of() changes both. The check digit,
 * prefix and manufacturer are taken over only when the hit parsed as EAN-13; otherwise the dashes
 * set at the start, or checkApplies as false, remain.
 */
#include "BarcodeDetails.h"

#include "BarcodeEan13Info.h"
#include "BarcodeHit.h"
#include "ScreenshotLanguage.h"

#include <QStringList>

#include <algorithm>

namespace {

QString uiText(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

} // namespace

QString BarcodeDetails::dash()
{
    return QString(QChar(0x2014));
}

BarcodeDetails BarcodeDetails::of(const BarcodeHit* hit)
{
    BarcodeDetails values;
    values.type = values.prefix = values.manufacturer = values.dataLength = dash();
    if (!hit)
        return values;
    const BarcodeEan13Info info = barcodeEan13Info(*hit);
    if (!hit->format.isEmpty())
        values.type = hit->format;
    // The stored digit is the computed one, not the one in the code: 6901234567890 stores 2 with
    // checkOk false.
    if (info.isEan13 && info.computedCheckDigit >= 0) {
        values.checkApplies = true;
        values.checkDigit = info.computedCheckDigit;
        values.checkOk = info.checkDigitOk;
    }
    if (info.isEan13 && !info.gs1Prefix.isEmpty()) {
        values.prefix = info.chinaMainland
            ? QStringLiteral("%1\uFF08%2\uFF09").arg(info.gs1Prefix, uiText("barcodeOcr.china"))
            : info.gs1Prefix;
    }
    if (info.isEan13)
        values.manufacturer = info.manufacturerCode;
    // Digits count for a numeric code; a URL or other text counts its characters, not the
    // digits that happen to stand in it.
    const QString text = hit->text.trimmed();
    // all_of is true for empty text, so that counts as numeric; info.dataLength is then 0 and the
    // fallback below yields 0 as well.
    const bool numeric = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
    if (numeric) {
        const int length = info.dataLength >= 1 ? info.dataLength : int(text.size());
        values.dataLength = uiText("barcodeOcr.dataBitsValue").arg(length);
    } else {
        values.dataLength = uiText("barcodeOcr.dataCharsValue").arg(text.size());
    }
    return values;
}

QString BarcodeDetails::exportText(const BarcodeHit& hit)
{
    const BarcodeDetails values = of(&hit);
    const QString line = QStringLiteral("%1\t%2");
    QStringList lines;
    // The two-argument arg() fills both places in one pass, so a payload that itself contains %1
    // or %2 is written unchanged.
    lines << line.arg(uiText("barcodeOcr.payloadTitle"), hit.text);
    lines << line.arg(uiText("barcodeOcr.type"), values.type);
    // Without this flag checkDigit is still -1, which must not reach the report.
    if (values.checkApplies) {
        lines << QStringLiteral("%1\t%2\uFF08%3\uFF09")
                     .arg(uiText("barcodeOcr.checkDigit"), QString::number(values.checkDigit),
                          uiText(values.checkOk ? "barcodeOcr.checkPassed" : "barcodeOcr.checkFailed"));
    } else {
        lines << line.arg(uiText("barcodeOcr.checkDigit"), dash());
    }
    lines << line.arg(uiText("barcodeOcr.prefix"), values.prefix);
    lines << line.arg(uiText("barcodeOcr.manufacturer"), values.manufacturer);
    lines << line.arg(uiText("barcodeOcr.dataBits"), values.dataLength);
    return lines.join(QLatin1Char('\n'));
}
