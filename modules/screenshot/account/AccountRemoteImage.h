#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QNetworkReply;
class QUrl;
class ScreenNetApiInterface;

// Images whose address the server names (QR codes, avatars). The address is the server's word,
// so the fetch is held to what an image needs: https only (plain http only to this machine, and
// only while the API base itself is plain http to this machine: the tests' set-up), never file:
// or data:, a size cap and a time limit. A reply that breaks a limit is aborted and finishes with
// an error, which the callers treat as a failed download. No image address reaches the log.
class AccountRemoteImage
{
public:
    AccountRemoteImage() = delete;

    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    static constexpr int kTimeLimitMs = 15000;

    // Against the program's API base.
    static bool isAllowedUrl(const QUrl& url);
    static bool isAllowedUrlFor(const QUrl& url, const QUrl& apiBase);
    // Null when the address is refused (logged without the address) or the client is null.
    static QNetworkReply* fetch(ScreenNetApiInterface* api, const QString& url);
    // The body of a finished fetch, or nothing when it failed, was no 2xx answer or came in over
    // the cap (a body that arrives in one piece can finish before the running check sees it).
    static QByteArray imageBytes(QNetworkReply* reply);

    // Tests: smaller limits; values of 0 or less restore the defaults.
    static void setLimitsForTests(qint64 maxBytes, int timeLimitMs);
};
