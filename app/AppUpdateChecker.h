#pragma once

#include "AppUpdateCheckResult.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QNetworkReply;
class QSaveFile;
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
    bool isCheckInProgress() const { return checkInProgress; }
    bool isDownloadInProgress() const { return downloadInProgress; }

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
    void openManualUpgrade();

    // Where installers are downloaded: a private folder in the user's cache.
    static QString downloadDirectory();
    // True when `offered` is a newer version than `current`.
    static bool isNewerVersion(const QString& current, const QString& offered);

    // Seams for tests: the wall clock (local time), the time of day the schedule draws,
    // and the time a check may take before it is given up.
    void setClock(std::function<QDateTime()> clock);
    void setTimeOfDayDraw(std::function<QTime()> draw);
    void setCheckTimeoutMs(int ms);

signals:
    void checkCompleted(bool success, const QString& message);
    void downloadProgress(qint64 received, qint64 total);
    void upgradeReady(const QString& setupPath);
    void upgradeFinished(bool success, const QString& message);

private:
    void sendCheck(qint64 now);
    void onCheckFinished(QNetworkReply* reply, qint64 serial);
    void finishCheck(const QJsonObject& data);

    void onDailyCheckTimeout();
    void scheduleNextDailyCheck();
    void startDailyTimer(const QDateTime& now, const QDateTime& at);

    void onDownloadFinished(QNetworkReply* reply, const std::shared_ptr<QSaveFile>& file,
                            const QString& target);
    void markPackageReady(const QString& setupPath);
    void failUpgrade(const QString& message);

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
    qint64 throttledSinceMs = 0;

    // The digest and size the running download was started with, and the digest the
    // prepared installer must still have when it is started.
    QString m_downloadSha256;
    quint64 m_downloadLimit = 0;
    QString m_downloadStopReason;
    QString m_preparedSha256;
    bool m_dailyCheckRunning = false;

    std::function<QDateTime()> m_clock;
    std::function<QTime()> m_drawTimeOfDay;
    int m_checkTimeoutMs = 15000;
};
