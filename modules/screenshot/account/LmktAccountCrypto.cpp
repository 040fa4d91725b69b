#include "LmktAccountCrypto.h"

#include "AccountMachineId.h"
#include "Sm4Cipher.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

const QLatin1String kPrefix("gmc1:");

// Changing either the label or the layout below makes every stored value unreadable.
constexpr char kKeyLabel[] = "lmscreen-acct-1";
static_assert(sizeof(kKeyLabel) - 1 == 15, "the key label is part of every stored key");

constexpr int kIvSize = Sm4Cipher::kBlockSize;
constexpr int kMacSize = 32;
constexpr int kMinDecoded = kIvSize + Sm4Cipher::kBlockSize + kMacSize;

// Wipes the bytes a key was held in when it goes out of scope.
struct WipedBytes
{
    QByteArray bytes;
    ~WipedBytes()
    {
        if (!bytes.isEmpty())
            bytes.fill('\0');
    }
};

// Derived on every call and never kept: SM4 and HMAC share these 16 bytes, which is what
// values already stored rely on.
QByteArray machineKey()
{
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData(QByteArrayView(kKeyLabel, sizeof(kKeyLabel) - 1));
    sha.addData(AccountMachineId::current());
    return sha.result().left(16);
}

// RFC 2104 over SHA-256, 64-byte block.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data)
{
    constexpr int kBlock = 64;
    WipedBytes block;
    block.bytes = key.size() > kBlock ? QCryptographicHash::hash(key, QCryptographicHash::Sha256) : key;
    block.bytes.append(QByteArray(kBlock - block.bytes.size(), '\0'));

    WipedBytes innerPad;
    WipedBytes outerPad;
    innerPad.bytes.resize(kBlock);
    outerPad.bytes.resize(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        innerPad.bytes[i] = char(block.bytes.at(i) ^ 0x36);
        outerPad.bytes[i] = char(block.bytes.at(i) ^ 0x5c);
    }
    QCryptographicHash inner(QCryptographicHash::Sha256);
    inner.addData(innerPad.bytes);
    inner.addData(data);
    QCryptographicHash outer(QCryptographicHash::Sha256);
    outer.addData(outerPad.bytes);
    outer.addData(inner.result());
    return outer.result();
}

// Runs over every byte whatever the first difference, so the time taken tells nothing about
// how much of a forged MAC was right.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

QByteArray cbcEncrypt(const QByteArray& key, const QByteArray& iv, QByteArray data)
{
    const Sm4Cipher cipher(reinterpret_cast<const unsigned char*>(key.constData()));
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    const auto* previous = reinterpret_cast<const unsigned char*>(iv.constData());
    for (qsizetype offset = 0; offset < data.size(); offset += Sm4Cipher::kBlockSize) {
        unsigned char* block = bytes + offset;
        for (int i = 0; i < Sm4Cipher::kBlockSize; ++i)
            block[i] ^= previous[i];
        cipher.encryptBlock(block, block);
        previous = block;
    }
    return data;
}

QByteArray cbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data)
{
    const Sm4Cipher cipher(reinterpret_cast<const unsigned char*>(key.constData()));
    QByteArray plain(data.size(), Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    const auto* previous = reinterpret_cast<const unsigned char*>(iv.constData());
    for (qsizetype offset = 0; offset < data.size(); offset += Sm4Cipher::kBlockSize) {
        cipher.decryptBlock(in + offset, out + offset);
        for (int i = 0; i < Sm4Cipher::kBlockSize; ++i)
            out[offset + i] ^= previous[i];
        previous = in + offset;
    }
    return plain;
}

bool isDecimalDigit(QChar c)
{
    if (c.unicode() < 0x80)
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    return c.category() == QChar::Number_DecimalDigit;
}

} // namespace

bool LmktAccountCrypto::isCiphertext(const QString& text)
{
    return text.trimmed().startsWith(kPrefix, Qt::CaseSensitive);
}

QString LmktAccountCrypto::encrypt(const QString& plain)
{
    if (plain.isEmpty())
        return QString();
    // Never twice: a value that already is our ciphertext stays as it is. A value that only
    // looks like one (a nickname starting with the tag) is encrypted like any other, or it
    // would stand in the file in plain text and be dropped as damaged on the next read.
    if (isCiphertext(plain) && !decrypt(plain).isEmpty())
        return plain;

    WipedBytes key;
    key.bytes = machineKey();

    // The system's generator, not Qt's global one: that is a seeded PRNG whose output can be
    // predicted from earlier output.
    QByteArray iv(kIvSize, Qt::Uninitialized);
    for (int i = 0; i < kIvSize; ++i)
        iv[i] = char(QRandomGenerator::system()->generate() & 0xff);

    WipedBytes padded;
    padded.bytes = plain.toUtf8();
    const int padding = Sm4Cipher::kBlockSize - int(padded.bytes.size() % Sm4Cipher::kBlockSize);
    padded.bytes.append(QByteArray(padding, char(padding)));

    const QByteArray ciphertext = cbcEncrypt(key.bytes, iv, padded.bytes);
    const QByteArray signedPart = QByteArray(iv + ciphertext);
    const QByteArray mac = hmacSha256(key.bytes, signedPart);
    return kPrefix + QString::fromLatin1(QByteArray(signedPart + mac).toBase64());
}

QString LmktAccountCrypto::decrypt(const QString& stored)
{
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return QString();
    if (!text.startsWith(kPrefix, Qt::CaseSensitive))
        return text;

    // Characters outside the Base64 alphabet are skipped; the MAC decides what is valid.
    const QByteArray decoded = QByteArray::fromBase64(text.mid(kPrefix.size()).toLatin1());
    if (decoded.size() < kMinDecoded)
        return QString();

    WipedBytes key;
    key.bytes = machineKey();
    const QByteArray signedPart = decoded.left(decoded.size() - kMacSize);
    if (!sameBytes(hmacSha256(key.bytes, signedPart), decoded.right(kMacSize)))
        return QString();

    const QByteArray iv = signedPart.left(kIvSize);
    const QByteArray ciphertext = signedPart.mid(kIvSize);
    if (ciphertext.size() % Sm4Cipher::kBlockSize != 0)
        return QString();

    WipedBytes plain;
    plain.bytes = cbcDecrypt(key.bytes, iv, ciphertext);
    const int padding = static_cast<unsigned char>(plain.bytes.back());
    if (padding < 1 || padding > Sm4Cipher::kBlockSize || plain.bytes.size() < padding)
        return QString();
    for (qsizetype i = plain.bytes.size() - padding; i < plain.bytes.size(); ++i) {
        if (static_cast<unsigned char>(plain.bytes.at(i)) != padding)
            return QString();
    }
    const qsizetype length = plain.bytes.size() - padding;
    if (length == 0)
        return QString();
    return QString::fromUtf8(plain.bytes.constData(), length);
}

QString LmktAccountCrypto::maskEmail(const QString& text)
{
    const QString value = text.trimmed();
    const qsizetype at = value.indexOf(QLatin1Char('@'));
    if (at < 2)
        return value;
    return value.left(1) + QStringLiteral("***") + value.mid(at);
}

QString LmktAccountCrypto::maskMobile(const QString& text)
{
    const QString value = text.trimmed();
    if (value.size() <= 6)
        return value;
    return value.left(3) + QStringLiteral("****") + value.right(4);
}

QString LmktAccountCrypto::maskToken(const QString& text)
{
    const QString value = text.trimmed();
    if (value.size() <= 8)
        return QStringLiteral("****");
    return value.left(4) + QStringLiteral("****") + value.right(4);
}

QString LmktAccountCrypto::maskDisplay(const QString& text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return value;
    if (value.contains(QLatin1Char('@')))
        return maskEmail(value);
    int digits = 0;
    for (const QChar c : value) {
        if (isDecimalDigit(c))
            ++digits;
    }
    if (digits >= 7)
        return value.size() <= 15 ? maskMobile(value) : maskToken(value);
    return value.size() < 13 ? value : maskToken(value);
}

QString LmktAccountCrypto::redactLogText(const QString&)
{
    return QStringLiteral("***");
}
