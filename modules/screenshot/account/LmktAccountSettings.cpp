/*
 * Reads and writes the account values of the settings file, passing the secret ones through
 * LmktAccountCrypto on the way in and out. Each call first asks settingsPath() for the path, which
 * also puts the file's permissions right, and then opens its own SettingsFile. Reading is not free
 * of side effects: getSecret() and getSecretList() rewrite or remove what they find in plain or
 * undecryptable form. The sign-in type and methods are the exception, since hasWechatBound() reads
 * them as plain text.
 */
#include "LmktAccountSettings.h"

#include "CaptureExportPaths.h"
#include "LmktAccountCrypto.h"

#include <corelith/TestRoots.h>

#include <platform/SettingsFile.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QVariant>

namespace {

QString keyText(const char* key)
{
    return QString::fromLatin1(key);
}

// The file holds the account's encrypted values: readable by its owner only. Made so before
// the first write (QSettings' atomic rewrite keeps the mode of the file it replaces), and put
// right when an older file was made with the usual umask.
void restrictToOwner(const QString& path)
{
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    QFile file(path);
    if (!file.exists()) {
        // NewOnly makes the open fail when the file has appeared since the check above, so an
        // existing file is never truncated here.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            file.close();
        return;
    }
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    // Permissions are set only when a group or other bit is on, so a file with mode 0644 is
    // changed and one with 0600 is left alone.
    if (file.permissions() & others)
        file.setPermissions(ownerOnly);
}

} // namespace

QString LmktAccountSettings::settingsPath()
{
    const QString testRoot = opalyn::core::ciTestAppRootFromEnvironment();
    if (!testRoot.isEmpty()) {
        const QString dir = testRoot + QStringLiteral("/config");
        // The folder must exist first, because opening a file for writing does not create its
        // parent directories.
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/screenshot.ini");
        restrictToOwner(path);
        return path;
    }
    const QString path = CaptureExportPaths::productSettingsIniPath();
    restrictToOwner(path);
    return path;
}

QString LmktAccountSettings::getSecret(const char* key)
{
    SettingsFile settings(settingsPath());
    const QString stored = settings.value(keyText(key)).toString();
    if (stored.isEmpty())
        return QString();

    const QString value = LmktAccountCrypto::decrypt(stored);
    if (value.isEmpty()) {
        // Damaged, or made on another machine: gone for good. Blanks only stay as they are.
        if (LmktAccountCrypto::isCiphertext(stored)) {
            settings.remove(keyText(key));
            settings.sync();
        }
        return QString();
    }
    // Reaching this line with an untagged value means it was plain text. It is written back
    // encrypted, so the next read finds the tag and writes nothing.
    if (!LmktAccountCrypto::isCiphertext(stored)) {
        settings.setValue(keyText(key), LmktAccountCrypto::encrypt(value));
        settings.sync();
    }
    return value;
}

void LmktAccountSettings::setSecret(const char* key, const QString& value)
{
    SettingsFile settings(settingsPath());
    if (value.isEmpty())
        settings.remove(keyText(key));
    else
        settings.setValue(keyText(key), LmktAccountCrypto::encrypt(value));
    settings.sync();
}

void LmktAccountSettings::removeSecret(const char* key)
{
    SettingsFile settings(settingsPath());
    settings.remove(keyText(key));
    settings.sync();
}

QStringList LmktAccountSettings::getSecretList(const char* key)
{
    QVariant stored;
    {
        // The inner block closes this settings object before getSecret() or setSecretList() opens
        // the same file again.
        const SettingsFile settings(settingsPath());
        stored = settings.value(keyText(key));
    }
    // QVariant converts a single string to a list of one, so a lone stored value goes through the
    // loop below as well.
    if (!stored.isValid() || !stored.canConvert<QStringList>()) {
        const QString single = getSecret(key);
        return single.isEmpty() ? QStringList() : QStringList{single};
    }

    QStringList result;
    bool plainSeen = false;
    bool dropped = false;
    const QStringList entries = stored.toStringList();
    for (const QString& entry : entries) {
        // With one good tagged entry, one plain "a@b" and one damaged tagged entry, the result
        // holds two values, both flags are set, and the list is written back with two encrypted
        // entries.
        const QString value = LmktAccountCrypto::decrypt(entry);
        if (!value.isEmpty()) {
            result << value;
            if (!LmktAccountCrypto::isCiphertext(entry))
                plainSeen = true;
        } else if (LmktAccountCrypto::isCiphertext(entry)) {
            dropped = true;
        } else if (!entry.isEmpty()) {
            result << entry;
            plainSeen = true;
        }
    }
    // Plain entries become encrypted, and entries that no longer decrypt leave the file, as a
    // single value would.
    if (plainSeen || dropped)
        setSecretList(key, result);
    return result;
}

void LmktAccountSettings::setSecretList(const char* key, const QStringList& values)
{
    QStringList encrypted;
    for (const QString& value : values) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            encrypted << LmktAccountCrypto::encrypt(trimmed);
    }
    SettingsFile settings(settingsPath());
    settings.setValue(keyText(key), encrypted);
    settings.sync();
}

QString LmktAccountSettings::token()
{
    return getSecret(kToken);
}

bool LmktAccountSettings::hasWechatBound()
{
    // The token is not looked at, so this can still be true after the token has been removed. Both
    // comparisons are case-sensitive, and only the primary type is trimmed before it is compared.
    const SettingsFile settings(settingsPath());
    const QString wechat = QStringLiteral("wechat");
    if (settings.value(QStringLiteral("account/lmktPrimaryLoginType")).toString().trimmed() == wechat)
        return true;
    return settings.value(QStringLiteral("account/lmktLoginMethods")).toStringList().contains(wechat);
}
