/*
 * Checks how account values are encrypted, masked for display and tied to a machine id. A stored
 * value is the tag "gmc1:" and the base64 of a 16-byte IV, the ciphertext and a 32-byte MAC; tests
 * unpack it with decoded(), alter the bytes, repack them with restored() and expect decrypt to
 * return nothing. The machine id is state shared by the tests through setOverrideForTests, so
 * encrypting and decrypting must run under the same id unless a refusal is wanted. Table-driven
 * tests take their rows from the _data slot of the same name.
 */
#include "AccountMachineId.h"
#include "LmktAccountCrypto.h"

#include "platform/fake/FakeRegistryStore.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QTest>

namespace {

const QString kTag = QStringLiteral("gmc1:");

// Cuts off the tag by length without checking it, so callers must pass a tagged value. Trimming
// comes first because leading blanks would shift the cut.
QByteArray decoded(const QString& stored)
{
    return QByteArray::fromBase64(stored.trimmed().mid(kTag.size()).toLatin1());
}

QString restored(const QByteArray& bytes)
{
    return kTag + QString::fromLatin1(bytes.toBase64());
}

} // namespace

class tst_LmktAccountCrypto : public QObject
{
    Q_OBJECT

private slots:
    // The override outlives a test, so it is emptied before and after each one. Qt Test runs
    // cleanup() even when a failed comparison returned early.
    void init() { AccountMachineId::setOverrideForTests(QByteArray()); }
    void cleanup() { AccountMachineId::setOverrideForTests(QByteArray()); }

    // Made outside the program (OpenSSL's SM4-CBC and HMAC) from the stored layout: values
    // written by earlier versions must keep reading.
    void valueStoredEarlierStillReads()
    {
        AccountMachineId::setOverrideForTests("golden-machine-0001");
        const QString stored = QStringLiteral(
            "gmc1:AAECAwQFBgcICQoLDA0ODwJW7neZohcp6jMYvlYEgrfZ330JQIRhOQi+nit06xTej6Xt9cX2GgnMvt5/rQcngA==");
        QCOMPARE(LmktAccountCrypto::decrypt(stored), QStringLiteral("token-Ω-令牌"));

        // Same bytes, other machine id: the answer is an empty string, not garbled text.
        AccountMachineId::setOverrideForTests("golden-machine-0002");
        QCOMPARE(LmktAccountCrypto::decrypt(stored), QString());
    }

    // The expected size is IV, padded ciphertext and MAC. Padding adds 1 to 16 bytes, so 15 bytes
    // give 16 + 16 + 32 = 64, while 16 bytes need a second block and give 16 + 32 + 32 = 80.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<int>("decodedSize");
        QTest::newRow("15 bytes: one padding byte") << QStringLiteral("abcdefghijklmno") << 64;
        QTest::newRow("16 bytes: a whole padding block") << QStringLiteral("abcdefghijklmnop") << 80;
        QTest::newRow("17 bytes") << QStringLiteral("abcdefghijklmnopq") << 80;
        QTest::newRow("blanks kept") << QStringLiteral("  spaced  ") << 64;
        // User text may begin with the tag. It must still be encrypted, so encrypt cannot leave a
        // value alone on the strength of the tag.
        QTest::newRow("looks like a tag but is not ours") << QStringLiteral("gmc1:my nickname") << 80;
        const QString chinese = QStringLiteral("账号令牌：截图工具的登录凭据，含中文与符号《》。").repeated(20);
        // Counted in UTF-8 bytes, not characters: 24 characters of 3 bytes, 20 times, are 1440
        // bytes. That is a multiple of 16, so a whole padding block follows: 16 + 91 * 16 + 32 =
        // 1504.
        QTest::newRow("long Chinese text")
            << chinese << int(16 + (chinese.toUtf8().size() / 16 + 1) * 16 + 32);
    }

    void roundTrip()
    {
        QFETCH(QString, plain);
        QFETCH(int, decodedSize);
        const QString stored = LmktAccountCrypto::encrypt(plain);
        QVERIFY(stored.startsWith(kTag));
        QVERIFY(!stored.contains(plain));
        // Pins the layout, which the round trip alone would not: encrypt and decrypt could change
        // together and still agree.
        QCOMPARE(decoded(stored).size(), decodedSize);
        QCOMPARE(LmktAccountCrypto::decrypt(stored), plain);
    }

    void emptyStaysEmpty()
    {
        QCOMPARE(LmktAccountCrypto::encrypt(QString()), QString());
        QCOMPARE(LmktAccountCrypto::decrypt(QString()), QString());
        QCOMPARE(LmktAccountCrypto::decrypt(QStringLiteral("   ")), QString());
    }

    void eachEncryptionDrawsAFreshIv()
    {
        const QString a = LmktAccountCrypto::encrypt(QStringLiteral("same"));
        const QString b = LmktAccountCrypto::encrypt(QStringLiteral("same"));
        QVERIFY(a != b);
        QCOMPARE(LmktAccountCrypto::decrypt(a), QStringLiteral("same"));
        QCOMPARE(LmktAccountCrypto::decrypt(b), QStringLiteral("same"));
    }

    void ciphertextIsNeverEncryptedTwice()
    {
        const QString stored = QStringLiteral("  ") + LmktAccountCrypto::encrypt(QStringLiteral("token"));
        // The leading blanks must survive too: a value that is already ours comes back untouched,
        // neither trimmed nor wrapped again.
        QCOMPARE(LmktAccountCrypto::encrypt(stored), stored);
    }

    void plainValuesPassThroughTrimmed()
    {
        QCOMPARE(LmktAccountCrypto::decrypt(QStringLiteral("  word \t")), QStringLiteral("word"));
        QCOMPARE(LmktAccountCrypto::decrypt(QStringLiteral("gmc1:")), QString());
    }

    // Flip positions index the decoded bytes, negative ones from the end. The 40-byte text pads to
    // 48, so a value has 96 bytes: IV 0 to 15, ciphertext 16 to 63, MAC 64 to 95. Thus -33 means
    // 96 - 33 = 63, the last ciphertext byte.
    void damagedValueDecryptsToNothing_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("iv byte flipped") << "flip:0";
        QTest::newRow("ciphertext byte flipped") << "flip:20";
        QTest::newRow("last ciphertext byte flipped") << "flip:-33";
        QTest::newRow("mac byte flipped") << "flip:-1";
        QTest::newRow("last block dropped") << "drop-block";
        QTest::newRow("truncated below the minimum") << "truncate:40";
        QTest::newRow("base64 cut short") << "cut-text";
        QTest::newRow("url-safe base64") << "url-safe";
        QTest::newRow("not base64 at all") << "garbage";
        QTest::newRow("made on another machine") << "other-machine";
    }

    void damagedValueDecryptsToNothing()
    {
        QFETCH(QString, damage);
        const QString plain = QStringLiteral("a session token of some length, 42 bytes");

        QString stored;
        if (damage == QLatin1String("other-machine")) {
            AccountMachineId::setOverrideForTests("another-machine");
            stored = LmktAccountCrypto::encrypt(plain);
            // Restored before decrypting, so the value is intact and the machine id alone differs.
            AccountMachineId::setOverrideForTests(QByteArray());
        } else {
            stored = LmktAccountCrypto::encrypt(plain);
        }
        QByteArray bytes = decoded(stored);

        if (damage.startsWith(QLatin1String("flip:"))) {
            int at = damage.mid(5).toInt();
            if (at < 0)
                at += int(bytes.size());
            bytes[at] = char(bytes.at(at) ^ 0x01);
            stored = restored(bytes);
        } else if (damage == QLatin1String("drop-block")) {
            // Joins the first 48 bytes to the 32-byte MAC, which removes the last ciphertext
            // block. The resulting 80 bytes are a valid length, so a size check cannot be what
            // refuses them.
            stored = restored(bytes.left(bytes.size() - 48) + bytes.right(32));
        } else if (damage.startsWith(QLatin1String("truncate:"))) {
            stored = restored(bytes.left(damage.mid(9).toInt()));
        } else if (damage == QLatin1String("cut-text")) {
            stored.chop(6);
        } else if (damage == QLatin1String("url-safe")) {
            stored = kTag + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
            // The alphabets differ in two characters, and 96 bytes need no '=' padding. A draw
            // using neither character would be an ordinary valid value that decrypts, hence the
            // skip.
            if (!stored.contains(QLatin1Char('-')) && !stored.contains(QLatin1Char('_')))
                QSKIP("this draw encodes the same in both alphabets");
        } else if (damage == QLatin1String("garbage")) {
            stored = QStringLiteral("gmc1:!!!!????****####");
        }
        QCOMPARE(LmktAccountCrypto::decrypt(stored), QString());
    }

    // The file is outside input: any change to a stored value, of any size, reads as nothing.
    void fuzzedValuesDecryptToNothing()
    {
        // The fixed seed repeats the edits, but the IV in `valid` is new in each run, so a failing
        // value must be taken from the hex in the message.
        QRandomGenerator random(20240611);
        const QByteArray valid = decoded(LmktAccountCrypto::encrypt(QStringLiteral("fuzzed token value")));
        for (int round = 0; round < 2000; ++round) {
            QByteArray bytes;
            switch (round % 3) {
            case 0: { // a few bytes of a valid value changed
                bytes = valid;
                const int changes = 1 + int(random.bounded(4));
                for (int i = 0; i < changes; ++i) {
                    const int at = int(random.bounded(int(bytes.size())));
                    // The mask runs from 1 to 255, so one edit surely changes its byte. Two edits
                    // at one position with the same mask cancel out.
                    bytes[at] = char(bytes.at(at) ^ (1 + random.bounded(255)));
                }
                break;
            }
            case 1: // random bytes of any length
                bytes.resize(int(random.bounded(200)));
                for (char& byte : bytes)
                    byte = char(random.bounded(256));
                break;
            default: // a valid value cut or extended
                bytes = valid.left(int(random.bounded(int(valid.size()))));
                if (round % 2)
                    bytes += valid.right(int(random.bounded(48)));
                break;
            }
            // Edits can rebuild the original: of its 80 bytes, the first 50 plus the last 30 give
            // `valid` again, which rightly decrypts and must not count as a failure.
            if (bytes == valid)
                continue;
            QVERIFY2(LmktAccountCrypto::decrypt(restored(bytes)).isEmpty(), bytes.toHex().constData());
        }
    }

    // The tag is exact: a capitalised one marks no ciphertext, so the text is plain data.
    void capitalisedTagIsPlainText()
    {
        const QString stored = LmktAccountCrypto::encrypt(QStringLiteral("secret"));
        const QString capitalised = QStringLiteral("GMC1:") + stored.mid(kTag.size());
        QVERIFY(!LmktAccountCrypto::isCiphertext(capitalised));
        QCOMPARE(LmktAccountCrypto::decrypt(capitalised), capitalised);
    }

    // Judges by the tag alone: "gmc1:abc" is far too short to decrypt, yet counts as ciphertext.
    void isCiphertext_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("tagged") << "gmc1:abc" << true;
        QTest::newRow("tag after blanks") << "  gmc1:abc" << true;
        QTest::newRow("bare tag") << "gmc1:" << true;
        QTest::newRow("capitals") << "GMC1:abc" << false;
        QTest::newRow("plain") << "token" << false;
        QTest::newRow("empty") << "" << false;
    }

    void isCiphertext()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(LmktAccountCrypto::isCiphertext(text), expected);
    }

    // An address keeps one character before the @, a number its first three and last four digits,
    // a token four characters at each end. Eight token characters would then be shown in full, so
    // they become stars; short numbers and addresses stay as they are.
    void masks_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("email, two before @") << "email" << " ab@mail.example " << "a***@mail.example";
        QTest::newRow("email, one before @") << "email" << "a@mail.example" << "a@mail.example";
        QTest::newRow("email, no @") << "email" << "nobody" << "nobody";
        QTest::newRow("mobile, 11 digits") << "mobile" << "13812345678" << "138****5678";
        QTest::newRow("mobile, 6 digits") << "mobile" << "123456" << "123456";
        QTest::newRow("token, 8 characters") << "token" << "abcdefgh" << "****";
        QTest::newRow("token, 9 characters") << "token" << "abcdefghi" << "abcd****fghi";
        // maskDisplay picks the form from the content: address, digits alone, or token. Letters
        // without digits stay readable at 12 characters and are masked as a token at 13.
        QTest::newRow("display, empty") << "display" << "" << "";
        QTest::newRow("display, address") << "display" << "user@mail.example" << "u***@mail.example";
        QTest::newRow("display, 7 digits") << "display" << "1234567" << "123****4567";
        QTest::newRow("display, 16 characters with digits") << "display" << "id-1234567890abc" << "id-1****0abc";
        QTest::newRow("display, full-width digits") << "display" << "１３８１２３４５６７８" << "１３８****５６７８";
        QTest::newRow("display, 12 letters") << "display" << "abcdefghijkl" << "abcdefghijkl";
        QTest::newRow("display, 13 letters") << "display" << "abcdefghijklm" << "abcd****jklm";
        QTest::newRow("redacted") << "redact" << "user@mail.example" << "***";
        QTest::newRow("redacted, empty") << "redact" << "" << "***";
    }

    void masks()
    {
        QFETCH(QString, function);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // A function name outside the four compared below ends up in redactLogText, so a misspelt
        // row would exercise that instead.
        QString actual;
        if (function == QLatin1String("email"))
            actual = LmktAccountCrypto::maskEmail(input);
        else if (function == QLatin1String("mobile"))
            actual = LmktAccountCrypto::maskMobile(input);
        else if (function == QLatin1String("token"))
            actual = LmktAccountCrypto::maskToken(input);
        else if (function == QLatin1String("display"))
            actual = LmktAccountCrypto::maskDisplay(input);
        else
            actual = LmktAccountCrypto::redactLogText(input);
        QCOMPARE(actual, expected);
    }

    void machineIdSources_data()
    {
        QTest::addColumn<QByteArray>("qtId");
        QTest::addColumn<QVariant>("machineGuid");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("Qt's id first") << QByteArray("3d1219c7") << QVariant(QStringLiteral("guid")) << QByteArray("3d1219c7");
        QTest::newRow("registry text") << QByteArray() << QVariant(QStringLiteral("4c4c4544-0031")) << QByteArray("4c4c4544-0031");
        // A number converts to text easily, so resolve must look at the stored type and not just
        // at the converted string.
        QTest::newRow("registry number is not an id") << QByteArray() << QVariant(42) << AccountMachineId::fallbackId();
        QTest::newRow("nothing") << QByteArray() << QVariant() << AccountMachineId::fallbackId();
    }

    void machineIdSources()
    {
        QFETCH(QByteArray, qtId);
        QFETCH(QVariant, machineGuid);
        QFETCH(QByteArray, expected);
        FakeRegistryStore registry;
        if (machineGuid.isValid())
            registry.setValue(RegistryStore::Hive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                              machineGuid);
        QCOMPARE(AccountMachineId::resolve(qtId, registry), expected);
        // The rows computed their fallback id earlier, so the comparison above also requires
        // repeated calls to agree.
        QCOMPARE(AccountMachineId::fallbackId().size(), 24);
    }
};

QTEST_GUILESS_MAIN(tst_LmktAccountCrypto)
#include "tst_LmktAccountCrypto.moc"
