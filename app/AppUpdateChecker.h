#pragma once

#include "AppUpdateCheckResult.h"
#include "AppUpdateDownload.h"
#include "AppUpdateFailure.h"
#include "AppUpdatePackage.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QNetworkReply;
class QTimer;
class ScreenNetApiInterface;

// Asks the web API whether a newer version exists (on demand and on a daily schedule),
// keeps the last answer, and runs the automatic upgrade: download, verification and the
// hand-off to the installer program.
class AppUpdateChecker : public QObject
{
    Q_OBJECT
public:
    AppUpdateChecker(ScreenNetApiInterface* api, QObject* parent);
    ~AppUpdateChecker() override;

    void checkForUpdates(bool manual);
    AppUpdateCheckResult lastResult() const { return lastCheckResult; }
    // Whether any check has succeeded; until then lastResult() holds no answer.
    bool hasCheckResult() const { return lastCheckCompletedMs > 0; }
    bool isCheckInProgress() const { return checkInProgress; }
    bool isDownloadInProgress() const { return downloadInProgress; }
    // The parts of the last failure that checkCompleted(false, ...) and upgradeFinished(false, ...)
    // reported, for the listeners to read while they handle it: the heading it belongs under and
    // the reason apart, and whether the user stopped the download. A report whose text is not
    // the one of these was not described in parts; its text stands alone.
    AppUpdateFailure lastCheckFailure() const { return m_checkFailure; }
    AppUpdateFailure lastUpgradeFailure() const { return m_upgradeFailure; }

    // Daily schedule.
    void startDailyChecker();
    QString dailySettingsPath() const;

    // Automatic upgrade.
    void startAutoUpgrade();
    void cancelDownload();
    void launchPreparedUpgrade();
    QString pendingSetupPath() const { return preparedSetupPath; }
    bool verifySha256(const QString& filePath, const QString& expectedHex, QString* error) const;
    QString findSetupExecutable(const QString& path) const;
    QString resolveInstallDirectory() const;
    // The folder an update of the program file `programFile` installs to: its own folder when it
    // is the main program; else the uninstall entry's installation, else the default folder.
    static QString installDirectoryFor(const QString& programFile);
    void openManualUpgrade();

    // Where installers are downloaded: a private folder in the user's cache; empty when refused,
    // with the reason (a message of the language table, by its Chinese text) in `refusal`.
    static QString downloadDirectory(QString* refusal = nullptr);
    // True when `offered` is a newer version than `current`.
    static bool isNewerVersion(const QString& current, const QString& offered);

    // The most a check's answer may bring; a larger one fails the check.
    static constexpr qint64 kMaxCheckReplyBytes = 1024 * 1024;
    // The most an installer download may bring when the check announced no size (or more).
    static constexpr quint64 kDefaultDownloadCapBytes = quint64(1) << 30;

    // Seams for tests: the wall clock (local time), the time of day the schedule draws,
    // the time a check may take before it is given up, the download's size cap, the
    // window in which a download must make progress and the time a whole download may take.
    void setClock(std::function<QDateTime()> clock);
    void setTimeOfDayDraw(std::function<QTime()> draw);
    void setCheckTimeoutMs(int ms);
    void setDownloadCapBytes(quint64 bytes);
    void setDownloadStallWindowMs(int ms);
    void setDownloadTimeLimitMs(int ms);

signals:
    void checkCompleted(bool success, const QString& message);
    void downloadProgress(qint64 received, qint64 total);
    void upgradeReady(const QString& setupPath);
    void upgradeFinished(bool success, const QString& message);

private:
    void sendCheck(qint64 now, bool manual);
    void onCheckFinished(QNetworkReply* reply, qint64 serial, const QString& stopReason);
    void finishCheck(const QJsonObject& data);

    void onDailyCheckTimeout();
    void scheduleNextDailyCheck();
    void startDailyTimer(const QDateTime& now, const QDateTime& at);

    void onDownloadFinished(AppUpdateDownload::Outcome outcome, const AppUpdateFailure& failure, const QString& target);
    void onDownloadVerified(const AppUpdatePackage::DigestCheck& check, bool cancelled, const QString& target);
    void onLaunchVerified(const AppUpdatePackage::DigestCheck& check, const QString& setup);
    // Runs the digest check on a pool thread; `done` runs on the GUI thread unless the
    // checker is gone by then.
    void verifyInBackground(const QString& path, const QString& expectedHex,
                            std::function<void(const AppUpdatePackage::DigestCheck&, bool cancelled)> done);
    void markPackageReady(const QString& setupPath);
    // Notes the package handed to the installer (its name in the download folder), so that a
    // later download can remove it should the installer not have.
    void recordHandedOverPackage(const QString& name);
    // Removes the packages of earlier downloads: the prepared one, and the recorded one.
    void discardEarlierPackages();
    void failUpgrade(const QString& message);
    void failUpgrade(const AppUpdateFailure& failure);
    void reportCheckFailure(const AppUpdateFailure& failure);
    void reportUpgradeFailure(const AppUpdateFailure& failure);

    QDateTime now() const;
    qint64 nowMs() const;

    ScreenNetApiInterface* apiClient = nullptr;
    AppUpdateCheckResult lastCheckResult;
    QTimer* dailyTimer = nullptr;
    bool checkInProgress = false;
    bool downloadInProgress = false;
    QPointer<QNetworkReply> checkReply;
    QPointer<QNetworkReply> downloadReply;
    QString preparedSetupPath;
    qint64 requestSerial = 0;
    qint64 lastCheckCompletedMs = 0;
    qint64 lastCheckStartedMs = 0;
    qint64 lastManualCheckStartedMs = 0;
    qint64 throttledSinceMs = 0;

    // The running download, the digest it was started with, and the digest the prepared
    // installer must still have when it is started.
    QPointer<AppUpdateDownload> m_download;
    QString m_downloadSha256;
    QString m_preparedSha256;
    bool m_dailyCheckRunning = false;
    AppUpdateFailure m_checkFailure;
    AppUpdateFailure m_upgradeFailure;

    // The digest check running on a pool thread, and the downloaded file it is about (empty
    // when it checks the prepared installer before its start).
    std::shared_ptr<std::atomic_bool> m_verifyCancel;
    QString m_verifyingDownload;

    std::function<QDateTime()> m_clock;
    std::function<QTime()> m_drawTimeOfDay;
    int m_checkTimeoutMs = 15000;
    quint64 m_downloadCapBytes = kDefaultDownloadCapBytes;
    int m_downloadStallWindowMs = 30000;
    int m_downloadTimeLimitMs = AppUpdateDownload::Limits().timeLimitMs;
};
