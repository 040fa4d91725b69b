/*
 * Checks the helpers that explain an EAN-13 code: digit filtering, the check digit, the mainland
 * China prefix and the summary that combines them for one decoder hit. Each test is a pair in
 * which the _data slot fills a table and Qt Test runs the slot of the plain name once per row. The
 * functions under test are called with plain values, so the rows need no order and the tests share
 * no state.
 */
#include "BarcodeEan13Info.h"

#include <QTest>

namespace {

BarcodeHit hitOf(const QString& format, const QString& text)
{
    BarcodeHit hit;
    hit.format = format;
    hit.text = text;
    return hit;
}

// Full-width digits U+FF10..U+FF19 and Arabic-Indic digits U+0660..U+0669.
QString fullWidth(const QString& ascii)
{
    // digitValue() gives 0 to 9, so 7 becomes U+FF17; a character that is no digit passes through
    // unchanged.
    QString out;
    for (const QChar c : ascii)
        out += c.isDigit() ? QChar(0xFF10 + c.digitValue()) : c;
    return out;
}

QString arabicIndic(const QString& ascii)
{
    QString out;
    for (const QChar c : ascii)
        out += c.isDigit() ? QChar(0x0660 + c.digitValue()) : c;
    return out;
}

} // namespace

class tst_BarcodeEan13Info : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the table by name: digitsOnly takes its rows from digitsOnly_data, so both
    // names must change together.
    void digitsOnly_data();
    void digitsOnly();
    void checkDigit_data();
    void checkDigit();
    void chinaMainlandPrefix_data();
    void chinaMainlandPrefix();
    void hitInfo_data();
    void hitInfo();
};

void tst_BarcodeEan13Info::digitsOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digits");

    QTest::newRow("digits only") << "6901234567892" << "6901234567892";
    QTest::newRow("spaces and hyphens") << "690-1234 56789-2" << "6901234567892";
    QTest::newRow("letters dropped") << "ab1c2d3" << "123";
    QTest::newRow("no digit") << "hello" << "";
    QTest::newRow("empty") << "" << "";
    // Digits of other scripts survive in their own form and are not turned into ASCII, as the
    // expected value shows.
    QTest::newRow("full-width digits kept as they are") << fullWidth("a12") << fullWidth("12");
    QTest::newRow("arabic-indic digits kept") << arabicIndic("x9 8") << arabicIndic("98");
    QTest::newRow("superscript and fractions are no decimal digits") << QStringLiteral("²½7") << "7";
    QTest::newRow("chinese numerals are no decimal digits") << QStringLiteral("一二3") << "3";
    // A decimal digit outside the BMP arrives as two surrogates, neither of which is a digit.
    QTest::newRow("mathematical digit outside the BMP") << QString::fromUcs4(U"\U0001D7D8" U"5") << "5";
}

void tst_BarcodeEan13Info::digitsOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, digits);

    QCOMPARE(barcodeDigitsOnly(text), digits);
}

void tst_BarcodeEan13Info::checkDigit_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("check");

    // Weights 1 and 3 alternate from the left: 6+0+2+4+6+8 = 26 and 3 * (9+1+3+5+7+9) = 102 make
    // 128, and 2 is missing to 130.
    QTest::newRow("690123456789") << "690123456789" << 2;
    QTest::newRow("twelve zeros") << "000000000000" << 0;
    QTest::newRow("400638133393") << "400638133393" << 1;
    QTest::newRow("003600029145 (UPC-A as EAN-13)") << "003600029145" << 2;
    QTest::newRow("590123412345") << "590123412345" << 7;
    // 1 + 3 * 3 = 10 leaves nothing to add: the result must wrap to 0 and not come out as 10.
    QTest::newRow("sum is a multiple of ten") << "100000000003" << 0;
    QTest::newRow("full-width digits count") << fullWidth("690123456789") << 2;
    // Exactly twelve decimal digits are accepted; another length or a foreign character gives -1,
    // which no real check digit can be.
    QTest::newRow("11 digits") << "69012345678" << -1;
    QTest::newRow("13 digits") << "6901234567892" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("a letter among twelve") << "69012345678X" << -1;
    QTest::newRow("a space among twelve") << "690123 56789" << -1;
}

void tst_BarcodeEan13Info::checkDigit()
{
    QFETCH(QString, digits);
    QFETCH(int, check);

    QCOMPARE(ean13ComputedCheckDigit(digits), check);
}

void tst_BarcodeEan13Info::chinaMainlandPrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("china");

    // The range runs from 690 to 695 with both ends included, so 689 and 696 test the first values
    // outside.
    QTest::newRow("690") << "690" << true;
    QTest::newRow("692") << "692" << true;
    QTest::newRow("695") << "695" << true;
    QTest::newRow("689") << "689" << false;
    QTest::newRow("696") << "696" << false;
    QTest::newRow("699") << "699" << false;
    QTest::newRow("471 (Taiwan)") << "471" << false;
    // A prefix counts as text of exactly three digits: a leading zero is not skipped and a sign
    // takes no digit's place.
    QTest::newRow("0690: four characters") << "0690" << false;
    QTest::newRow("69: two characters") << "69" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("letters") << "6a0" << false;
    QTest::newRow("sign") << "+69" << false;
}

void tst_BarcodeEan13Info::chinaMainlandPrefix()
{
    QFETCH(QString, prefix);
    QFETCH(bool, china);

    QCOMPARE(gs1PrefixIsChinaMainland(prefix), china);
}

void tst_BarcodeEan13Info::hitInfo_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isEan13");
    QTest::addColumn<int>("computed");
    QTest::addColumn<bool>("checkOk");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("china");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<int>("dataLength");

    QTest::newRow("EAN-13, China, check digit right")
        << "EAN-13" << "6901234567892" << true << 2 << true << "690" << true << "6901234" << 13;
    // The computed digit stays 2 while the text ends in 3, so the code remains an EAN-13 with its
    // prefix and fails the check alone.
    QTest::newRow("EAN-13, China, check digit wrong")
        << "EAN-13" << "6901234567893" << true << 2 << false << "690" << true << "6901234" << 13;
    QTest::newRow("EAN-13, Germany") << "EAN-13" << "4006381333931" << true << 1 << true << "400" << false << "4006381" << 13;
    // 6 + 6 + 3 * 9 = 39 asks for a 1, but the text ends in 0, hence the failed check.
    QTest::newRow("EAN-13, prefix 696 is not mainland")
        << "EAN-13" << "6960000000000" << true << ean13ComputedCheckDigit("696000000000") << false << "696" << false
        << "6960000" << 13;
    QTest::newRow("format EAN13, lower case, with white space")
        << "  ean13 " << "6901234567892" << true << 2 << true << "690" << true << "6901234" << 13;
    QTest::newRow("format Ean-13") << "Ean-13" << "6901234567892" << true << 2 << true << "690" << true << "6901234" << 13;
    QTest::newRow("spaces and hyphens between the digits")
        << "EAN-13" << "6 901234-567892" << true << 2 << true << "690" << true << "6901234" << 13;
    // Without both the EAN-13 format and thirteen digits, the fields keep their neutral values:
    // -1, false and empty strings. The length is still filled in.
    QTest::newRow("UPC-A with twelve digits") << "UPC-A" << "036000291452" << false << -1 << false << "" << false << "" << 12;
    QTest::newRow("UPC-A with thirteen digits is still no EAN-13")
        << "UPC-A" << "0036000291452" << false << -1 << false << "" << false << "" << 13;
    QTest::newRow("EAN-13 with twelve digits") << "EAN-13" << "690123456789" << false << -1 << false << "" << false << "" << 12;
    QTest::newRow("EAN-13 with fourteen digits")
        << "EAN-13" << "69012345678921" << false << -1 << false << "" << false << "" << 14;
    QTest::newRow("EAN-8 format") << "EAN-8" << "96385074" << false << -1 << false << "" << false << "" << 8;
    // With no digit in the text the length counts the characters after trimming: "hello world" has
    // 11.
    QTest::newRow("QR code without digits") << "QRCode" << "  hello world " << false << -1 << false << "" << false << "" << 11;
    // Once digits are present they alone are counted, so the 22 characters of this address give 2.
    QTest::newRow("QR code with digits counts digits")
        << "QRCode" << "https://example.com/42" << false << -1 << false << "" << false << "" << 2;
    QTest::newRow("QR code, blank text") << "QRCode" << "   " << false << -1 << false << "" << false << "" << 0;
    QTest::newRow("no format, no text") << "" << "" << false << -1 << false << "" << false << "" << 0;
    QTest::newRow("chinese text") << "QRCode" << QStringLiteral("条码") << false << -1 << false << "" << false << "" << 2;
}

void tst_BarcodeEan13Info::hitInfo()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(bool, isEan13);
    QFETCH(int, computed);
    QFETCH(bool, checkOk);
    QFETCH(QString, prefix);
    QFETCH(bool, china);
    QFETCH(QString, manufacturer);
    QFETCH(int, dataLength);

    const BarcodeEan13Info info = barcodeEan13Info(hitOf(format, text));
    QCOMPARE(info.isEan13, isEan13);
    QCOMPARE(info.computedCheckDigit, computed);
    QCOMPARE(info.checkDigitOk, checkOk);
    QCOMPARE(info.gs1Prefix, prefix);
    QCOMPARE(info.chinaMainland, china);
    QCOMPARE(info.manufacturerCode, manufacturer);
    QCOMPARE(info.dataLength, dataLength);
}

QTEST_GUILESS_MAIN(tst_BarcodeEan13Info)
#include "tst_BarcodeEan13Info.moc"
