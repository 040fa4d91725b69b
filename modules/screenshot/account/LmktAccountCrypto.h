#pragma once

#include <QString>

// Account values at rest: SM4-CBC under a key bound to this machine, authenticated with
// HMAC-SHA256, stored as "gmc1:" + Base64(iv | ciphertext | mac). A value copied to another
// machine or changed in the file no longer decrypts. Also the masks that show account data
// partly hidden, and the stand-in for addresses in log lines.
class LmktAccountCrypto
{
public:
    LmktAccountCrypto() = delete;

    static bool isCiphertext(const QString& text);
    static QString encrypt(const QString& plain);
    // Plain (untagged) text comes back trimmed; every failure gives an empty string.
    static QString decrypt(const QString& stored);

    static QString maskEmail(const QString& text);
    static QString maskMobile(const QString& text);
    static QString maskToken(const QString& text);
    static QString maskDisplay(const QString& text);
    static QString redactLogText(const QString& text);
};
