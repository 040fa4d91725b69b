/*
 * Holds the stateless checks around an installer package: whether its address is acceptable, which
 * local name it gets, whether the file looks like a Linux program and whether its SHA-256 matches.
 * The name and address checks work on text alone, while the ELF and digest checks open the file
 * themselves and only read it. The digest check can be stopped from another thread through an
 * atomic flag.
 */
#include "AppUpdatePackage.h"

#include <ApiClient.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <cstring>

namespace {

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Format characters are refused too because they are invisible and, like U+202E, can reverse
    // how the rest of a name is displayed.
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

} // namespace

const QString& AppUpdatePackage::defaultInstallerName()
{
    static const QString name = QStringLiteral("lmScreenSetup");
    return name;
}

const QString& AppUpdatePackage::legacyInstallerName()
{
    static const QString name = QStringLiteral("Brenvale");
    return name;
}

bool AppUpdatePackage::isAcceptedDownloadUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return ApiClient::isPrivateTransport(url);
}

QString AppUpdatePackage::fileNameForUrl(const QUrl& url)
{
    // Split the decoded path ourselves: a decoded "%2F" must not pick a different segment
    // than the address shows, so any separator left in the segment rejects it.
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    // Cutting before decoding keeps "/a/b%2Fc" as the segment "b%2Fc", which decodes to "b/c" and
    // falls back to the default name. A path ending in a slash leaves an empty segment and falls
    // back as well.
    const QString lastEncoded = encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = QUrl::fromPercentEncoding(lastEncoded.toUtf8());
    return isPlainFileName(name) ? name : defaultInstallerName();
}

bool AppUpdatePackage::isSha256Hex(const QString& text)
{
    // Surrounding whitespace is tolerated here and trimmed again in checkSha256, so both accept
    // the same text.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return hex.match(text.trimmed()).hasMatch();
}

bool AppUpdatePackage::isElfExecutable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // e_ident (16 bytes) then e_type (2 bytes, in the byte order e_ident[5] names).
    const QByteArray head = file.read(18);
    // The literal is split because "\x7fE" would be read as one longer hex escape.
    if (head.size() < 18 || std::memcmp(head.constData(), "\x7f" "ELF", 4) != 0)
        return false;
    const auto b0 = quint8(head[16]);
    const auto b1 = quint8(head[17]);
    // Byte 5 is 2 for big-endian files; any other value is read as little-endian, where the bytes
    // 03 00 give type 3.
    const int type = head[5] == 2 ? (b0 << 8 | b1) : (b1 << 8 | b0);
    constexpr int kExecutable = 2;
    constexpr int kSharedObject = 3; // position-independent executables
    return type == kExecutable || type == kSharedObject;
}

AppUpdatePackage::DigestCheck AppUpdatePackage::checkSha256(const QString& path, const QString& expectedHex,
                                                            const std::atomic_bool* cancel)
{
    DigestCheck check;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The result keeps its initial value here; fileError carries the reason.
        check.fileError = file.errorString();
        return check;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        // Tested before each piece, so a cancel waits for at most one 1 MiB read and hash. A null
        // flag means the check cannot be cancelled.
        if (cancel && cancel->load()) {
            check.result = DigestCheck::Cancelled;
            return check;
        }
        const qint64 read = file.read(piece.data(), piece.size());
        if (read < 0) {
            check.result = DigestCheck::ReadFailed;
            return check;
        }
        if (read == 0)
            break;
        hash.addData(QByteArrayView(piece.constData(), read));
    }
    const QString actual = QString::fromLatin1(hash.result().toHex());
    // toHex gives lower case, so an expected digest in capitals must compare without regard to
    // case.
    check.result = actual.compare(expectedHex.trimmed(), Qt::CaseInsensitive) == 0 ? DigestCheck::Match
                                                                                  : DigestCheck::Mismatch;
    return check;
}
