/*
 * Checks Sm4Cipher against known ciphertexts and by decrypting back to the start. The data-driven
 * test runs the block through the cipher in place, once or a million times, then undoes the same
 * number of rounds. The other test uses separate buffers for input and output, so that an input
 * changed by the cipher would show.
 */
#include "Sm4Cipher.h"

#include <QByteArray>
#include <QTest>

// The examples published with GB/T 32907-2016.
class tst_Sm4Cipher : public QObject
{
    Q_OBJECT

private slots:
    void standardExamples_data()
    {
        QTest::addColumn<int>("rounds");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("one encryption") << 1 << QByteArray("681edf34d206965e86b3e94f536e4246");
        // Each round encrypts the result of the one before, so a single wrong bit anywhere in the
        // chain spoils the final block.
        QTest::newRow("a million encryptions") << 1000000 << QByteArray("595298c7c6fd271f0402f804c33d3f66");
    }

    void standardExamples()
    {
        QFETCH(int, rounds);
        QFETCH(QByteArray, expected);
        const QByteArray key = QByteArray::fromHex("0123456789abcdeffedcba9876543210");
        const Sm4Cipher cipher(reinterpret_cast<const unsigned char*>(key.constData()));

        QByteArray block = key; // the example encrypts the key itself
        // The non-const data() detaches block from key, which shares its bytes until then. Writing
        // through it leaves key intact for the last comparison.
        auto* bytes = reinterpret_cast<unsigned char*>(block.data());
        for (int i = 0; i < rounds; ++i)
            cipher.encryptBlock(bytes, bytes);
        QCOMPARE(block.toHex(), expected);

        // The block still holds the ciphertext, so as many decryptions as encryptions must lead
        // back to the key.
        for (int i = 0; i < rounds; ++i)
            cipher.decryptBlock(bytes, bytes);
        QCOMPARE(block, key);
    }

    void separateBuffersLeaveTheInputAlone()
    {
        const QByteArray key = QByteArray::fromHex("0123456789abcdeffedcba9876543210");
        const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const Sm4Cipher cipher(reinterpret_cast<const unsigned char*>(key.constData()));
        QByteArray out(16, '\0');
        cipher.encryptBlock(reinterpret_cast<const unsigned char*>(plain.constData()),
                            reinterpret_cast<unsigned char*>(out.data()));
        QCOMPARE(plain, QByteArray::fromHex("00112233445566778899aabbccddeeff"));
        QCOMPARE(out.toHex(), QByteArray("09325c4853832dcb9337a5984f671b9a"));
        QByteArray back(16, '\0');
        cipher.decryptBlock(reinterpret_cast<const unsigned char*>(out.constData()),
                            reinterpret_cast<unsigned char*>(back.data()));
        QCOMPARE(back, plain);
    }
};

QTEST_GUILESS_MAIN(tst_Sm4Cipher)
#include "tst_Sm4Cipher.moc"
