/*
 * Checks how account secrets are kept in the settings file: encrypted on write, decrypted on read,
 * and tidied by the read itself. Each test gets its own temporary root through an environment
 * variable, plants or inspects raw values with a separate QSettings on the same file, and goes
 * through LmktAccountSettings for the behaviour under test. A read can therefore change the file:
 * plain text is replaced by ciphertext, and values that no longer decrypt are removed. The last
 * tests cover the WeChat login check and the file's permissions.
 */
#include "AccountMachineId.h"
#include "LmktAccountCrypto.h"
#include "LmktAccountSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Encrypts under another machine id, then empties the override again. That matters because _data
// slots call this before init() runs, and values made or read afterwards must not be tied to
// "another-machine".
QString foreignCiphertext(const QString& plain)
{
    AccountMachineId::setOverrideForTests("another-machine");
    const QString stored = LmktAccountCrypto::encrypt(plain);
    AccountMachineId::setOverrideForTests(QByteArray());
    return stored;
}

// The line of the file that sets `key`, exactly as written.
QByteArray rawLine(const QByteArray& raw, const QByteArray& keyAndEquals)
{
    // An INI group stands on its own line, so the key begins its line without "account/". A
    // missing key yields an empty array, which fails the callers' contains() checks.
    for (const QByteArray& line : raw.split('\n')) {
        if (line.startsWith(keyAndEquals))
            return line;
    }
    return QByteArray();
}

// The MAC ends the value, so changing the last byte leaves IV and ciphertext intact. The 5 is the
// length of "gmc1:".
QString withFlippedMac(const QString& stored)
{
    QByteArray bytes = QByteArray::fromBase64(stored.mid(5).toLatin1());
    bytes[bytes.size() - 1] = char(bytes.back() ^ 0x80);
    return QStringLiteral("gmc1:") + QString::fromLatin1(bytes.toBase64());
}

} // namespace

class tst_LmktAccountSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;

    QString iniPath() const { return m_root->path() + QStringLiteral("/config/screenshot.ini"); }

    QByteArray rawFile() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Stores the value as given, bypassing encryption, to plant old or damaged data. The QSettings
    // object writes to disk when it is destroyed on return, so the file is ready for the next
    // read.
    void writeRaw(const QString& key, const QVariant& value) const
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        settings.setValue(key, value);
    }

    QVariant readRaw(const QString& key) const
    {
        const QSettings settings(iniPath(), QSettings::IniFormat);
        return settings.value(key);
    }

    bool hasKey(const QString& key) const
    {
        const QSettings settings(iniPath(), QSettings::IniFormat);
        return settings.contains(key);
    }

private slots:
    // The variable must be set before any LmktAccountSettings call, since it decides which file
    // they use. A new directory for each test means no key is left from the one before.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root->path().toUtf8());
    }

    void cleanup()
    {
        // Unset before the directory is deleted, so the variable never names a root that is gone.
        qunsetenv("OPALYN_CI_TEST_APP_ROOT");
        m_root.reset();
    }

    void settingsFileFollowsTheTestRoot()
    {
        QCOMPARE(LmktAccountSettings::settingsPath(), iniPath());
    }

    void secretsStandEncryptedInTheFile()
    {
        const QString token = QStringLiteral("tok-3f9a2c-会话");
        LmktAccountSettings::setSecret(LmktAccountSettings::kToken, token);
        LmktAccountSettings::setSecret(LmktAccountSettings::kEmail, QStringLiteral("someone@mail.example"));

        const QByteArray raw = rawFile();
        QVERIFY(rawLine(raw, "lmktToken=").contains("gmc1:"));
        QVERIFY(rawLine(raw, "lmktEmail=").contains("gmc1:"));
        // An unreadable file would also contain no plain text; the two line checks above rule that
        // out first. The search uses the ASCII part of the token because an INI file may escape
        // the other characters.
        QVERIFY(!raw.contains("tok-3f9a2c"));
        QVERIFY(!raw.contains("someone"));
        QCOMPARE(LmktAccountSettings::getSecret(LmktAccountSettings::kToken), token);
        QCOMPARE(LmktAccountSettings::token(), token);
        QCOMPARE(LmktAccountSettings::getSecret(LmktAccountSettings::kEmail), QStringLiteral("someone@mail.example"));
        // Reading a stored ciphertext does not rewrite it.
        QCOMPARE(rawFile(), raw);
    }

    // Storing an empty secret and calling removeSecret end alike: the key is gone, not left with
    // an empty value.
    void setSecretOfNothingRemovesTheKey()
    {
        LmktAccountSettings::setSecret(LmktAccountSettings::kNickname, QStringLiteral("nick"));
        QVERIFY(hasKey("account/lmktNickname"));
        LmktAccountSettings::setSecret(LmktAccountSettings::kNickname, QString());
        QVERIFY(!hasKey("account/lmktNickname"));

        LmktAccountSettings::setSecret(LmktAccountSettings::kNickname, QStringLiteral("nick"));
        LmktAccountSettings::removeSecret(LmktAccountSettings::kNickname);
        QVERIFY(!hasKey("account/lmktNickname"));
    }

    // Each row gives the stored text, what the read returns and what it leaves in the file. Plain
    // text is returned trimmed and encrypted in place, and tagged text that fails to decrypt is
    // removed; blanks alone read as empty but stay.
    void readingAStoredValue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("afterwards"); // "encrypted", "unchanged" or "removed"

        const QString valid = LmktAccountCrypto::encrypt(QStringLiteral("tok"));
        QTest::newRow("our ciphertext") << valid << "tok" << "unchanged";
        QTest::newRow("plain token, blanks around") << "  tok-plain-7  " << "tok-plain-7" << "encrypted";
        QTest::newRow("blanks only") << "   " << "" << "unchanged";
        QTest::newRow("made on another machine") << foreignCiphertext("tok") << "" << "removed";
        QTest::newRow("mac byte flipped") << withFlippedMac(valid) << "" << "removed";
        // 40 characters are the tag and 35 of base64, which decode to 26 bytes. Even the shortest
        // ciphertext needs 16 + 16 + 32 = 64.
        QTest::newRow("truncated") << valid.left(40) << "" << "removed";
        QTest::newRow("bare tag") << "gmc1:" << "" << "removed";
        QTest::newRow("not base64") << "gmc1:!!!!????****" << "" << "removed";
        QTest::newRow("capitalised tag is plain data")
            << "GMC1:" + valid.mid(5) << "GMC1:" + valid.mid(5) << "encrypted";
    }

    // Reads twice on purpose: the first read may have encrypted or removed the value, so the
    // second starts from a different file and must still give the same answer.
    void readingAStoredValue()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QFETCH(QString, afterwards);
        writeRaw("account/lmktToken", stored);

        QCOMPARE(LmktAccountSettings::getSecret(LmktAccountSettings::kToken), expected);

        const QString now = readRaw("account/lmktToken").toString();
        if (afterwards == QLatin1String("removed")) {
            QVERIFY(!hasKey("account/lmktToken"));
        } else if (afterwards == QLatin1String("unchanged")) {
            QCOMPARE(now, stored);
        } else {
            QVERIFY(LmktAccountCrypto::isCiphertext(now));
            QCOMPARE(LmktAccountCrypto::decrypt(now), expected);
            QVERIFY(!rawFile().contains(expected.toUtf8()));
        }
        // A second read gives the same answer.
        QCOMPARE(LmktAccountSettings::getSecret(LmktAccountSettings::kToken), expected);
    }

    void listsStandEncryptedEntryByEntry()
    {
        LmktAccountSettings::setSecretList(LmktAccountSettings::kLoginEmailHistory,
                                           {QStringLiteral("  a@mail.example "), QString(), QStringLiteral("  "),
                                            QStringLiteral("b@mail.example")});
        // Four entries went in and two are stored, because blank ones are dropped before
        // encryption. Each remaining entry is trimmed and carries its own tag, so one damaged
        // entry does not cost the others.
        const QStringList raw = readRaw("account/loginEmailHistory").toStringList();
        QCOMPARE(raw.size(), 2);
        for (const QString& entry : raw)
            QVERIFY(LmktAccountCrypto::isCiphertext(entry));
        QVERIFY(!rawFile().contains("mail.example"));
        QCOMPARE(LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory),
                 QStringList({"a@mail.example", "b@mail.example"}));
    }

    // Unlike setSecret, which removes the key for an empty value, a list with nothing left in it
    // keeps its key.
    void listOfNothingIsStillWritten()
    {
        LmktAccountSettings::setSecretList(LmktAccountSettings::kLoginEmailHistory, {QStringLiteral(" "), QString()});
        QVERIFY(hasKey("account/loginEmailHistory"));
        QCOMPARE(LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory), QStringList());
    }

    void singlePlainTextReadsAsAListOfOne()
    {
        writeRaw("account/loginEmailHistory", QStringLiteral("solo@mail.example"));
        QCOMPARE(LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory),
                 QStringList{"solo@mail.example"});
        // QVariant turns a single string into a list of one, so this check holds whether the
        // rewrite stored a string or a list.
        const QStringList raw = readRaw("account/loginEmailHistory").toStringList();
        QCOMPARE(raw.size(), 1);
        QVERIFY(LmktAccountCrypto::isCiphertext(raw.first()));
        QVERIFY(!rawFile().contains("solo@"));
    }

    void absentListIsEmpty()
    {
        QCOMPARE(LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory), QStringList());
        // Reading a missing list must not create the key.
        QVERIFY(!hasKey("account/loginEmailHistory"));
    }

    // The first read returns three of the four entries: the foreign one is dropped, while the
    // blank one is still returned as stored. The rewrite then leaves out the blank entry as well,
    // so the file holds two and the second read returns two.
    void mixedListIsCleanedOnRead()
    {
        writeRaw("account/loginEmailHistory",
                 QStringList{QStringLiteral(" plain@mail.example "), LmktAccountCrypto::encrypt("kept@mail.example"),
                             foreignCiphertext("foreign@mail.example"), QStringLiteral("   ")});
        QCOMPARE(LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory),
                 QStringList({"plain@mail.example", "kept@mail.example", "   "}));

        const QStringList raw = readRaw("account/loginEmailHistory").toStringList();
        QCOMPARE(raw.size(), 2);
        QVERIFY(!rawFile().contains("plain@"));
        QCOMPARE(LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory),
                 QStringList({"plain@mail.example", "kept@mail.example"}));
    }

    // Entries that no longer decrypt leave the file even when every other entry is ours.
    void undecryptableEntriesLeaveTheFile()
    {
        writeRaw("account/loginEmailHistory",
                 QStringList{LmktAccountCrypto::encrypt("kept@mail.example"), foreignCiphertext("foreign@mail.example")});
        QCOMPARE(LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory),
                 QStringList{"kept@mail.example"});
        QCOMPARE(readRaw("account/loginEmailHistory").toStringList().size(), 1);

        // With no entry left to keep, the rewrite must still happen, or the foreign ciphertexts
        // would stay in the file.
        writeRaw("account/loginEmailHistory", QStringList{foreignCiphertext("a@x"), foreignCiphertext("b@x")});
        QCOMPARE(LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory), QStringList());
        QCOMPARE(readRaw("account/loginEmailHistory").toStringList(), QStringList());
    }

    // Either source is enough: the primary type, compared after trimming, or an entry in the
    // method list. Both comparisons are case-sensitive.
    void wechatBound_data()
    {
        QTest::addColumn<QString>("primaryType");
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<bool>("expected");
        QTest::newRow("primary wechat, blanks around") << " wechat " << QStringList() << true;
        QTest::newRow("wechat among the methods") << "email" << QStringList{"email", "wechat"} << true;
        QTest::newRow("capitalised method") << "email" << QStringList{"WeChat"} << false;
        QTest::newRow("capitalised primary type") << "WECHAT" << QStringList{"email"} << false;
        QTest::newRow("nothing stored") << QString() << QStringList() << false;
    }

    void wechatBound()
    {
        QFETCH(QString, primaryType);
        QFETCH(QStringList, methods);
        QFETCH(bool, expected);
        // A null type or an empty list leaves its key out of the file, so the last row tests
        // absent keys rather than empty values.
        if (!primaryType.isNull())
            writeRaw("account/lmktPrimaryLoginType", primaryType);
        if (!methods.isEmpty())
            writeRaw("account/lmktLoginMethods", methods);
        QCOMPARE(LmktAccountSettings::hasWechatBound(), expected);
    }

    void settingsFileIsOwnerOnly_data()
    {
        QTest::addColumn<bool>("existedBefore");
        QTest::newRow("made by the first secret") << false;
        QTest::newRow("older file readable by all") << true;
    }

    void settingsFileIsOwnerOnly()
    {
        QFETCH(bool, existedBefore);
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        if (existedBefore) {
            // QFile does not create missing directories, so the path has to exist before the file
            // is opened.
            QDir().mkpath(m_root->path() + QStringLiteral("/config"));
            QFile file(iniPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[settings]\nlanguage=en\n");
            file.close();
            // The umask may have withheld these bits when the file was created; they are added
            // explicitly so that the first secret has something to take away.
            QVERIFY(file.setPermissions(file.permissions() | QFile::ReadGroup | QFile::ReadOther));
        }
        LmktAccountSettings::setSecret(LmktAccountSettings::kToken, QStringLiteral("tok-perm"));
        // Masking with `others` leaves the owner's bits out of the comparison, so an empty result
        // means group and others can neither read nor write.
        QCOMPARE(QFile(iniPath()).permissions() & others, QFile::Permissions());
        // A rewrite keeps the mode.
        LmktAccountSettings::setSecret(LmktAccountSettings::kNickname, QStringLiteral("Nick"));
        QCOMPARE(QFile(iniPath()).permissions() & others, QFile::Permissions());
        QCOMPARE(LmktAccountSettings::getSecret(LmktAccountSettings::kToken), QStringLiteral("tok-perm"));
        // Tightening the permissions must not cost existing content: the unrelated setting written
        // beforehand is still there after two saves.
        if (existedBefore)
            QCOMPARE(readRaw(QStringLiteral("settings/language")).toString(), QStringLiteral("en"));
    }
};

QTEST_GUILESS_MAIN(tst_LmktAccountSettings)
#include "tst_LmktAccountSettings.moc"
