/*
 * Checks four static functions of AppUpdatePackage: the one that accepts a download address, the
 * one that takes a file name from it, the one for SHA-256 text and the one that recognises an ELF
 * program. Each has a table of cases and a slot that runs once per row. The ELF slot first writes
 * its row's bytes into a temporary folder, because that function takes a path. The last test tries
 * it on a real program and on a missing file.
 */
#include "AppUpdatePackage.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_AppUpdatePackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void downloadAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://download.example.com/lmScreenSetup" << true;
        QTest::newRow("HTTPS upper case") << "HTTPS://download.example.com/x" << true;
        // Plain http passes for the loopback hosts in the next three rows, with or without a port,
        // but not for a remote name.
        QTest::newRow("http to a remote host") << "http://download.example.com/lmScreenSetup" << false;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/dl/lmScreenSetup" << true;
        QTest::newRow("http to localhost") << "http://localhost/dl" << true;
        QTest::newRow("http to ::1") << "http://[::1]:81/dl" << true;
        QTest::newRow("ftp") << "ftp://download.example.com/lmScreenSetup" << false;
        QTest::newRow("local file") << "file:///tmp/lmScreenSetup" << false;
        // Three slashes leave the host empty, so the right scheme alone is not enough.
        QTest::newRow("no host") << "https:///lmScreenSetup" << false;
    }

    void downloadAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(AppUpdatePackage::isAcceptedDownloadUrl(QUrl(url, QUrl::TolerantMode)), accepted);
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain name") << "https://h/dl/lmScreenSetup-1.0.6" << "lmScreenSetup-1.0.6";
        // Without a last path segment the result is a fixed name, not an empty one.
        QTest::newRow("path ends with a slash") << "https://h/dl/" << "lmScreenSetup";
        QTest::newRow("no path") << "https://h" << "lmScreenSetup";
        QTest::newRow("encoded space") << "https://h/dl/my%20setup" << "my setup";
        QTest::newRow("query is not part of the name") << "https://h/dl/setup?v=2" << "setup";
        // Decoded, the last segment is "../../bashrc". The whole name is refused; cutting it down
        // to "bashrc" would fail this row.
        QTest::newRow("encoded slash") << "https://h/dl/..%2F..%2Fbashrc" << "lmScreenSetup";
        QTest::newRow("encoded backslash") << "https://h/dl/a%5Cb" << "lmScreenSetup";
        QTest::newRow("dot dot") << "https://h/dl/%2E%2E" << "lmScreenSetup";
        QTest::newRow("single dot") << "https://h/dl/%2E" << "lmScreenSetup";
        // %0A here and %1B below decode to control characters, which also lead to the fixed name.
        QTest::newRow("newline") << "https://h/dl/setup%0Aevil" << "lmScreenSetup";
        QTest::newRow("escape character") << "https://h/dl/setup%1B" << "lmScreenSetup";
        QTest::newRow("utf-8 name") << "https://h/dl/%E5%AE%89%E8%A3%85" << QString::fromUtf8("安装");
    }

    void fileName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(AppUpdatePackage::fileNameForUrl(QUrl(url, QUrl::TolerantMode)), name);
    }

    void digestText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        const QString lower(64, QLatin1Char('a'));
        QTest::newRow("lower case") << lower << true;
        // Blanks around the digits do not count: this text has 68 characters, 64 of them digits.
        QTest::newRow("upper case with blanks") << QString("  " + lower.toUpper() + " \n") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("too short") << QString(63, QLatin1Char('a')) << false;
        QTest::newRow("not hexadecimal") << QString(64, QLatin1Char('g')) << false;
    }

    void digestText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(AppUpdatePackage::isSha256Hex(text), valid);
    }

    void elfExecutable_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("runnable");
        // The literal is split because "\x7fE" would take the E as one more hex digit. Byte 4 says
        // 64-bit, byte 5 little-endian.
        QByteArray executable("\x7f" "ELF\x02\x01\x01", 7);
        // Fills the identification up to 16 bytes, so that the type lands at offsets 16 and 17.
        executable += QByteArray(9, '\0');
        QByteArray pie = executable;
        executable += QByteArray("\x02\x00", 2);
        pie += QByteArray("\x03\x00", 2);
        QByteArray object = executable;
        object[16] = 1;
        QByteArray bigEndian = executable;
        // In big-endian order type 2 is stored as 00 02. Read as little-endian it would be 512 and
        // the row would fail.
        bigEndian[5] = 2;
        bigEndian[16] = 0;
        bigEndian[17] = 2;
        QTest::newRow("executable") << executable << true;
        QTest::newRow("position-independent executable") << pie << true;
        QTest::newRow("big-endian executable") << bigEndian << true;
        QTest::newRow("relocatable object") << object << false;
        QTest::newRow("shell script") << QByteArray("#!/bin/sh\necho hello\n") << false;
        // 18 bytes, as long as the ELF heads above, so it is refused for its content and not for
        // its length.
        QTest::newRow("zip archive") << QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00", 18) << false;
        QTest::newRow("html error page") << QByteArray("<!DOCTYPE html><html><body>502</body></html>") << false;
        QTest::newRow("magic only") << QByteArray("\x7f" "ELF") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void elfExecutable()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, runnable);
        // The row name becomes the file name, so it must not contain a slash.
        const QString path = m_dir.filePath(QTest::currentDataTag());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(head);
        file.close();
        QCOMPARE(AppUpdatePackage::isElfExecutable(path), runnable);
    }

    void thisTestProgramIsAnElfExecutable()
    {
        QVERIFY(AppUpdatePackage::isElfExecutable(QCoreApplication::applicationFilePath()));
        QVERIFY(!AppUpdatePackage::isElfExecutable(m_dir.filePath("missing")));
    }
};

QTEST_GUILESS_MAIN(tst_AppUpdatePackage)
#include "tst_AppUpdatePackage.moc"
