#pragma once

#include <QString>
#include <QUrl>

#include <atomic>

// Rules for the installer the automatic upgrade downloads: where it may come from, the
// name it is saved under, and what a runnable installer looks like on this system.
class AppUpdatePackage
{
public:
    AppUpdatePackage() = delete;

    static const QString& defaultInstallerName(); // "lmScreenSetup"
    static const QString& legacyInstallerName();  // "Brenvale"

    // https anywhere; plain http only to a loopback address.
    static bool isAcceptedDownloadUrl(const QUrl& url);
    // The decoded last path segment when it is a plain file name, otherwise the default name.
    static QString fileNameForUrl(const QUrl& url);
    // 64 hexadecimal digits, either case, surrounding blanks ignored.
    static bool isSha256Hex(const QString& text);
    // A single ELF program (executable or position-independent executable); scripts,
    // archives and web pages are not.
    static bool isElfExecutable(const QString& path);

    struct DigestCheck
    {
        enum Result { Match, Mismatch, CannotOpen, ReadFailed, Cancelled };
        Result result = CannotOpen;
        QString fileError; // for CannotOpen
    };
    // Reads the file in pieces and compares its SHA-256 with `expectedHex` (either case). Safe on
    // any thread; `cancel` (may be null) stops it between pieces.
    static DigestCheck checkSha256(const QString& path, const QString& expectedHex,
                                   const std::atomic_bool* cancel = nullptr);
};
