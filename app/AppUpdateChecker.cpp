#include "AppUpdateChecker.h"
#include "AppVersion.h"

#include "AppUpdatePackage.h"

#include <ApiClient.h>
#include <CaptureExportPaths.h>
#include <ScreenNetApiInterface.h>
#include <ScreenNetReply.h>
#include <corelith/TestRoots.h>
#include <platform/DescriptorReserve.h>
#include <platform/DetachedStart.h>
#include <platform/PrivateFiles.h>
#include <platform/RegistryStore.h>
#include <platform/SettingsFile.h>
#include <velkit/UiLanguage.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <climits>

namespace {

constexpr qint64 kThrottleWindowMs = 3600000;
constexpr qint64 kManualSpacingMs = 60000;
constexpr qint64 kAutomaticReuseMs = 300000;
constexpr qint64 kDayMs = 86400000;

const QString kLastCheckDateKey = QStringLiteral("check/lastCheckDate");
const QString kNextCheckAtKey = QStringLiteral("check/nextCheckAt");
const QString kUninstallKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lmScreen");
const QString kThrottledMarker = QStringLiteral("过于频繁");

const QString kNoClient = QStringLiteral("网络客户端不可用");
const QString kTooFrequent = QStringLiteral("请求过于频繁，请稍后再试");
const QString kCheckNotStarted = QStringLiteral("无法发起更新检查");
const QString kCheckTimedOut = QStringLiteral("检查更新超时，请稍后重试");
const QString kCheckReplyTooLarge = QStringLiteral("更新检查的响应过大，请稍后重试");
// What the server did wrong goes under the heading "检查更新失败".
const QString kCheckFailed = QStringLiteral("检查更新失败");
const QString kReasonServerStatus = QStringLiteral("服务器返回 %1");
const QString kReasonTooManyRequests = QStringLiteral("服务器返回 429（请求过于频繁），请稍后再试");
const QString kReasonNotUnderstood = QStringLiteral("服务器的回复无法识别");
const QString kTryAgainLater = QStringLiteral("请稍后再试。");
const QString kDownloadFolderRefused = QStringLiteral("无法创建私有的下载文件夹");

const QString kUpgradeRunning = QStringLiteral("已有升级任务进行中");
const QString kNoDownloadUrl = QStringLiteral("没有可用的自动升级下载地址");
const QString kUnsafeDownloadUrl = QStringLiteral("下载地址不安全（仅支持 https），请手动下载");
const QString kNoDigest = QStringLiteral("安装包缺少 sha256 校验值，无法自动升级，请手动下载");
const QString kCancelled = QStringLiteral("已取消下载");
const QString kCannotOpenForCheck = QStringLiteral("无法打开下载文件以校验：%1");
const QString kReadFailed = QStringLiteral("读取下载文件失败");
const QString kDigestMismatch = QStringLiteral("安装包校验失败（sha256 不匹配）");
const QString kNoInstaller = QStringLiteral("未找到可用的安装程序");
const QString kOnlySingleInstaller = QStringLiteral("自动升级仅支持 Setup.exe（单文件安装器），不支持 zip/7z");
const QString kInstallerGone = QStringLiteral("安装包不可用，请重新下载");
const QString kHandedOver = QStringLiteral("正在完成升级并重启…");
const QString kHandedOverPackageKey = QStringLiteral("upgrade/handedOverPackage");
const QString kInstallerNotStarted = QStringLiteral("无法启动安装程序");
const QString kInstallerTooManyFiles = QStringLiteral("打开的文件过多，无法启动安装程序。请关闭一些窗口或程序后重试。");
// The hand-off at once: the package read for its digest on a thread of its own, the installer's
// start (its standard streams, the pipe that reports its start).
constexpr int kHandOverDescriptors = 8;

// A window that opened at `since` (0 = never) and has not yet closed. A clock set back
// before `since` does not stretch the window.
bool withinWindow(qint64 now, qint64 since, qint64 windowMs)
{
    if (since <= 0)
        return false;
    const qint64 elapsed = now - since;
    return elapsed >= 0 && elapsed < windowMs;
}

QTime drawTimeOfDay()
{
    const int hour = int(QRandomGenerator::global()->bounded(24));
    const int minute = int(QRandomGenerator::global()->bounded(60));
    return QTime(hour, minute);
}

// The failure text of a digest check; empty when the digest matches.
QString digestError(const AppUpdatePackage::DigestCheck& check)
{
    switch (check.result) {
    case AppUpdatePackage::DigestCheck::Match:
        return QString();
    case AppUpdatePackage::DigestCheck::Mismatch:
        return kDigestMismatch;
    case AppUpdatePackage::DigestCheck::CannotOpen:
        return kCannotOpenForCheck.arg(check.fileError);
    case AppUpdatePackage::DigestCheck::ReadFailed:
    case AppUpdatePackage::DigestCheck::Cancelled:
        break;
    }
    return kReadFailed;
}

// Why a check brought no answer, when the service did not say so itself: no connection (the
// client's text, kept), a status other than 2xx, or a 2xx reply that is no envelope.
AppUpdateFailure checkFailure(QNetworkReply* reply, const QString& clientMessage)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        return AppUpdateFailure::plain(clientMessage);
    const char* heading = "ui.checkUpdateFailed";
    if (status == 429)
        return AppUpdateFailure::headed(heading, kCheckFailed, kReasonTooManyRequests);
    if (status < 200 || status > 299)
        return AppUpdateFailure::headed(heading, kCheckFailed, kReasonServerStatus.arg(status));
    return AppUpdateFailure::headed(heading, kCheckFailed, kReasonNotUnderstood);
}

constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

AppUpdateChecker::AppUpdateChecker(ScreenNetApiInterface* api, QObject* parent)
    : QObject(parent), apiClient(api), m_clock([] { return QDateTime::currentDateTime(); }),
      m_drawTimeOfDay(drawTimeOfDay)
{
}

AppUpdateChecker::~AppUpdateChecker()
{
    // A check still running reports to nobody. A running download stops with its object
    // (a child), leaving no file; a digest check stops at its next piece.
    if (checkReply) {
        disconnect(checkReply, nullptr, this, nullptr);
        checkReply->abort();
        checkReply->deleteLater();
    }
    if (m_verifyCancel)
        m_verifyCancel->store(true);
    if (!m_verifyingDownload.isEmpty())
        AppUpdateDownload::removePackage(m_verifyingDownload);
}

void AppUpdateChecker::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void AppUpdateChecker::setTimeOfDayDraw(std::function<QTime()> draw)
{
    m_drawTimeOfDay = std::move(draw);
}

void AppUpdateChecker::setCheckTimeoutMs(int ms)
{
    m_checkTimeoutMs = ms;
}

void AppUpdateChecker::setDownloadCapBytes(quint64 bytes)
{
    m_downloadCapBytes = bytes;
}

void AppUpdateChecker::setDownloadStallWindowMs(int ms)
{
    m_downloadStallWindowMs = ms;
}

void AppUpdateChecker::setDownloadTimeLimitMs(int ms)
{
    m_downloadTimeLimitMs = ms;
}

QDateTime AppUpdateChecker::now() const
{
    return m_clock();
}

qint64 AppUpdateChecker::nowMs() const
{
    return m_clock().toMSecsSinceEpoch();
}

void AppUpdateChecker::checkForUpdates(bool manual)
{
    if (!apiClient) {
        qWarning() << "[APP] checkForUpdates aborted: apiClient is null";
        emit checkCompleted(false, kNoClient);
        return;
    }
    const qint64 current = nowMs();
    if (withinWindow(current, throttledSinceMs, kThrottleWindowMs)) {
        emit checkCompleted(false, kTooFrequent);
        return;
    }
    if (manual) {
        // Counted from the user's own last request only: an automatic check just before (the
        // settings window's, the daily one) must not turn the user's request away.
        if (withinWindow(current, lastManualCheckStartedMs, kManualSpacingMs)) {
            emit checkCompleted(false, kTooFrequent);
            return;
        }
    } else {
        if (withinWindow(current, lastCheckCompletedMs, kAutomaticReuseMs)) {
            // Listeners re-read the unchanged last result.
            emit checkCompleted(true, QString());
            return;
        }
        if (checkInProgress)
            return;
    }
    sendCheck(current, manual);
}

void AppUpdateChecker::sendCheck(qint64 current, bool manual)
{
    if (checkReply) {
        QNetworkReply* previous = checkReply;
        checkReply = nullptr;
        disconnect(previous, nullptr, this, nullptr);
        previous->abort();
        previous->deleteLater();
    }
    checkInProgress = true;
    lastCheckStartedMs = current;
    if (manual)
        lastManualCheckStartedMs = current;

    const QJsonObject body{{QStringLiteral("productId"), 1},
                           {QStringLiteral("platform"), QStringLiteral("linux")},
                           {QStringLiteral("appVersion"), QCoreApplication::applicationVersion()}};
    const qint64 serial = ++requestSerial;
    QNetworkReply* reply = apiClient->postJson(QStringLiteral("app/check_update"), body, Anonymous);
    if (!reply) {
        qWarning() << "[APP] checkForUpdates aborted: failed to start network request";
        checkInProgress = false;
        reportCheckFailure(AppUpdateFailure::under("ui.checkUpdateFailed", kTryAgainLater, kCheckNotStarted));
        return;
    }
    checkReply = reply;
    QTimer::singleShot(m_checkTimeoutMs, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    // The answer is small; one that is not is stopped as soon as it shows, so it never fills
    // memory. The network holds little more than the limit for us until then.
    auto stopReason = std::make_shared<QString>();
    reply->setReadBufferSize(kMaxCheckReplyBytes + 1);
    auto stopWhenTooLarge = [reply, stopReason] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (stopReason->isEmpty() && (announced > kMaxCheckReplyBytes || reply->bytesAvailable() > kMaxCheckReplyBytes)) {
            qWarning() << "[APP] checkForUpdates stopped: the answer exceeds" << kMaxCheckReplyBytes << "bytes";
            *stopReason = kCheckReplyTooLarge;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, stopWhenTooLarge);
    connect(reply, &QNetworkReply::readyRead, this, stopWhenTooLarge);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, serial, stopReason] { onCheckFinished(reply, serial, *stopReason); });
}

void AppUpdateChecker::onCheckFinished(QNetworkReply* reply, qint64 serial, const QString& stopReason)
{
    if (reply == checkReply)
        checkReply = nullptr;
    if (serial != requestSerial) {
        reply->deleteLater();
        return;
    }
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        checkInProgress = false;
        // The client bounds the answer too: whichever saw it first stopped it.
        const QString reason = !stopReason.isEmpty() ? stopReason
                               : screenNetStopReason(reply) == ScreenNetStop::TooLarge ? kCheckReplyTooLarge
                                                                                       : kCheckTimedOut;
        reportCheckFailure(reason == kCheckTimedOut
                               ? AppUpdateFailure::under("ui.checkUpdateTimeout", kTryAgainLater, kCheckTimedOut)
                               : AppUpdateFailure::plain(reason));
    } else {
        QJsonObject data;
        QString message;
        bool businessFailure = false;
        if (screenNetReadReply(reply, data, message, businessFailure)) {
            finishCheck(data);
        } else {
            checkInProgress = false;
            // The service's own refusal is its word; anything else is named by what went wrong.
            const AppUpdateFailure failure =
                businessFailure ? AppUpdateFailure::plain(message) : checkFailure(reply, message);
            if (failure.message.contains(kThrottledMarker))
                throttledSinceMs = nowMs();
            reportCheckFailure(failure);
        }
    }
    reply->deleteLater();
}

void AppUpdateChecker::finishCheck(const QJsonObject& data)
{
    AppUpdateCheckResult result;
    static_cast<AppUpdateInfo&>(result) = AppUpdateInfo::fromJson(data.value(QLatin1String("app")).toObject());
    result.releaseVersion = screenNetText(data, "releaseVersion", 64);

    const QString current = QCoreApplication::applicationVersion().trimmed();
    const QString offered =
        result.releaseVersion.trimmed().isEmpty() ? result.latestVersion.trimmed() : result.releaseVersion.trimmed();
    if (!result.upgradable) {
        if (!current.isEmpty() && !offered.isEmpty() && isNewerVersion(current, offered))
            result.upgradable = true;
        // A forced upgrade to a version that is not newer is dropped.
        if (!result.upgradable)
            result.forceUpgrade = false;
    }
    result.updateAvailable = result.upgradable || result.forceUpgrade || result.blocked;

    lastCheckResult = result;
    checkInProgress = false;
    lastCheckCompletedMs = nowMs();
    emit checkCompleted(true, QString());
}

bool AppUpdateChecker::isNewerVersion(const QString& current, const QString& offered)
{
    return AppVersion::compare(current, offered) < 0;
}

QString AppUpdateChecker::dailySettingsPath() const
{
    const QString testRoot = opalyn::core::ciTestAppRootFromEnvironment();
    const QString root = !testRoot.isEmpty()
                             ? testRoot
                             : CaptureExportPaths::productWritableRootDirFor(QCoreApplication::applicationDirPath());
    return QDir(root).filePath(QStringLiteral("config/appupdate.ini"));
}

void AppUpdateChecker::startDailyChecker()
{
    if (!dailyTimer) {
        dailyTimer = new QTimer(this);
        dailyTimer->setObjectName(QStringLiteral("dailyTimer"));
        dailyTimer->setSingleShot(true);
        connect(dailyTimer, &QTimer::timeout, this, &AppUpdateChecker::onDailyCheckTimeout);
    }
    scheduleNextDailyCheck();
}

void AppUpdateChecker::onDailyCheckTimeout()
{
    m_dailyCheckRunning = true;
    {
        const QString path = dailySettingsPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        SettingsFile settings(path);
        settings.setValue(kLastCheckDateKey, now().date().toString(Qt::ISODate));
        settings.sync();
    }
    checkForUpdates(false);
    scheduleNextDailyCheck();
    m_dailyCheckRunning = false;
}

void AppUpdateChecker::scheduleNextDailyCheck()
{
    if (!dailyTimer) {
        qWarning() << "[APP] scheduleNextDailyCheck aborted: dailyTimer is null";
        return;
    }
    const QString path = dailySettingsPath();
    SettingsFile settings(path);
    const QDateTime current = now();
    const QString today = current.date().toString(Qt::ISODate);
    const QString last = settings.value(kLastCheckDateKey).toString();
    // Checked today, also when the file could not record it: never check again at once.
    const bool checkedToday = last == today || m_dailyCheckRunning;

    if (last == today) {
        // A planned time beyond a day is an edited file or a changed clock: draw anew
        // rather than arm a timer that would overflow or never fire.
        const QDateTime planned = settings.value(kNextCheckAtKey).toDateTime();
        if (planned.isValid() && planned > current && current.msecsTo(planned) <= kDayMs) {
            startDailyTimer(current, planned);
            return;
        }
    }

    QDateTime candidate(current.date(), m_drawTimeOfDay());
    if (candidate <= current) {
        if (!checkedToday) {
            onDailyCheckTimeout();
            return;
        }
        candidate = candidate.addDays(1);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    settings.setValue(kNextCheckAtKey, candidate);
    settings.sync();
    startDailyTimer(current, candidate);
}

void AppUpdateChecker::startDailyTimer(const QDateTime& current, const QDateTime& at)
{
    const qint64 ms = qBound(qint64(0), current.msecsTo(at), qint64(INT_MAX));
    dailyTimer->start(int(ms));
}

QString AppUpdateChecker::downloadDirectory(QString* refusal)
{
    // Per user and private: nobody else may swap the installer between check and start.
    // The same path for every program of ours, so that the uninstaller finds it.
    PrivateFiles::Refusal why = PrivateFiles::Refusal::None;
    const QString folder = PrivateFiles::folder(PrivateFiles::Place::Downloads, &why);
    if (refusal)
        *refusal = PrivateFiles::refusalText(why);
    return folder;
}

void AppUpdateChecker::startAutoUpgrade()
{
    if (downloadInProgress) {
        emit upgradeFinished(false, kUpgradeRunning);
        return;
    }
    if (!apiClient) {
        qWarning() << "[APP] startAutoUpgrade aborted: apiClient is null";
        emit upgradeFinished(false, kNoClient);
        return;
    }
    const QString url = lastCheckResult.downloadUrl.trimmed();
    if (url.isEmpty()) {
        emit upgradeFinished(false, kNoDownloadUrl);
        return;
    }
    const QUrl address(url, QUrl::TolerantMode);
    if (!AppUpdatePackage::isAcceptedDownloadUrl(address)) {
        qWarning() << "[APP] startAutoUpgrade refused: download address is not https" << address.scheme();
        reportUpgradeFailure(AppUpdateFailure::byHand(kUnsafeDownloadUrl));
        return;
    }
    // Without a digest nothing vouches for the file we would run; the manual download
    // page stays open to the user.
    if (!AppUpdatePackage::isSha256Hex(lastCheckResult.sha256)) {
        qWarning() << "[APP] startAutoUpgrade refused: no valid sha256 in the update result";
        reportUpgradeFailure(AppUpdateFailure::byHand(kNoDigest));
        return;
    }

    downloadInProgress = true;
    discardEarlierPackages();
    m_preparedSha256.clear();
    m_downloadSha256 = lastCheckResult.sha256.trimmed();
    emit downloadProgress(0, 0);

    QString refusal;
    const QString folder = downloadDirectory(&refusal);
    if (folder.isEmpty()) {
        failUpgrade(refusal.isEmpty() ? kDownloadFolderRefused
                                      : kDownloadFolderRefused + QStringLiteral("：") + refusal);
        return;
    }
    const QString target = QDir(folder).filePath(AppUpdatePackage::fileNameForUrl(address));
    AppUpdateDownload::Limits limits;
    limits.announcedSize = lastCheckResult.fileSize;
    limits.capBytes = m_downloadCapBytes;
    limits.stallWindowMs = m_downloadStallWindowMs;
    limits.timeLimitMs = m_downloadTimeLimitMs;
    auto* download = new AppUpdateDownload(target, limits, this);
    QString error;
    if (!download->start(apiClient, url, &error)) {
        delete download;
        failUpgrade(error);
        return;
    }
    m_download = download;
    downloadReply = download->reply();
    connect(download, &AppUpdateDownload::progress, this, &AppUpdateChecker::downloadProgress);
    connect(download, &AppUpdateDownload::finished, this,
            [this, target](AppUpdateDownload::Outcome outcome, const AppUpdateFailure& failure) {
                onDownloadFinished(outcome, failure, target);
            });
}

void AppUpdateChecker::onDownloadFinished(AppUpdateDownload::Outcome outcome, const AppUpdateFailure& failure,
                                          const QString& target)
{
    downloadReply = nullptr;
    if (m_download)
        m_download->deleteLater();
    m_download = nullptr;

    if (outcome == AppUpdateDownload::Outcome::Cancelled) {
        downloadInProgress = false;
        reportUpgradeFailure(AppUpdateFailure::cancel(kCancelled));
        return;
    }
    if (outcome == AppUpdateDownload::Outcome::Failed) {
        failUpgrade(failure);
        return;
    }
    // Reading a large installer takes seconds: the digest is computed off the GUI thread, and
    // the download counts as running until it is known.
    m_verifyingDownload = target;
    verifyInBackground(target, m_downloadSha256,
                       [this, target](const AppUpdatePackage::DigestCheck& check, bool cancelled) {
                           onDownloadVerified(check, cancelled, target);
                       });
}

void AppUpdateChecker::onDownloadVerified(const AppUpdatePackage::DigestCheck& check, bool cancelled,
                                          const QString& target)
{
    m_verifyingDownload.clear();
    if (cancelled) {
        AppUpdateDownload::removePackage(target);
        downloadInProgress = false;
        reportUpgradeFailure(AppUpdateFailure::cancel(kCancelled));
        return;
    }
    const QString error = digestError(check);
    if (!error.isEmpty()) {
        AppUpdateDownload::removePackage(target);
        failUpgrade(error);
        return;
    }
    if (!AppUpdatePackage::isElfExecutable(target)) {
        AppUpdateDownload::removePackage(target);
        failUpgrade(kOnlySingleInstaller);
        return;
    }
    const QString setup = findSetupExecutable(target);
    if (setup.isEmpty()) {
        failUpgrade(kNoInstaller);
        return;
    }
    m_preparedSha256 = m_downloadSha256;
    markPackageReady(setup);
}

void AppUpdateChecker::verifyInBackground(
    const QString& path, const QString& expectedHex,
    std::function<void(const AppUpdatePackage::DigestCheck&, bool cancelled)> done)
{
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_verifyCancel = cancel;
    auto* watcher = new QFutureWatcher<AppUpdatePackage::DigestCheck>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, cancel, done] {
        watcher->deleteLater();
        if (m_verifyCancel == cancel)
            m_verifyCancel.reset();
        done(watcher->result(), cancel->load());
    });
    watcher->setFuture(QtConcurrent::run(
        [path, expectedHex, cancel] { return AppUpdatePackage::checkSha256(path, expectedHex, cancel.get()); }));
}

void AppUpdateChecker::cancelDownload()
{
    // The digest check of a finished download is still part of it.
    if (downloadInProgress && m_verifyCancel && !m_verifyingDownload.isEmpty()) {
        m_verifyCancel->store(true);
        return;
    }
    if (!downloadInProgress || !downloadReply || !m_download) {
        qWarning() << "[APP] cancelDownload skipped: no in-flight download to cancel";
        return;
    }
    m_download->cancel();
}

void AppUpdateChecker::markPackageReady(const QString& setupPath)
{
    downloadInProgress = false;
    downloadReply = nullptr;
    preparedSetupPath = setupPath;
    emit upgradeReady(setupPath);
}

void AppUpdateChecker::failUpgrade(const QString& message)
{
    failUpgrade(AppUpdateFailure::plain(message));
}

void AppUpdateChecker::failUpgrade(const AppUpdateFailure& failure)
{
    downloadInProgress = false;
    downloadReply = nullptr;
    qWarning() << "[APP] auto upgrade failed:" << failure.message;
    reportUpgradeFailure(failure);
}

void AppUpdateChecker::reportCheckFailure(const AppUpdateFailure& failure)
{
    m_checkFailure = failure;
    emit checkCompleted(false, failure.message);
}

void AppUpdateChecker::reportUpgradeFailure(const AppUpdateFailure& failure)
{
    m_upgradeFailure = failure;
    emit upgradeFinished(false, failure.message);
}

bool AppUpdateChecker::verifySha256(const QString& filePath, const QString& expectedHex, QString* error) const
{
    const QString reason = digestError(AppUpdatePackage::checkSha256(filePath, expectedHex));
    if (error && !reason.isEmpty())
        *error = reason;
    return reason.isEmpty();
}

QString AppUpdateChecker::findSetupExecutable(const QString& path) const
{
    const QFileInfo info(path);
    if (info.isFile())
        return AppUpdatePackage::isElfExecutable(path) ? info.absoluteFilePath() : QString();
    if (!info.isDir())
        return QString();
    for (const QString& name : {AppUpdatePackage::defaultInstallerName(), AppUpdatePackage::legacyInstallerName()}) {
        QDirIterator it(path, {name}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString candidate = it.next();
            if (AppUpdatePackage::isElfExecutable(candidate))
                return QFileInfo(candidate).absoluteFilePath();
        }
    }
    return QString();
}

QString AppUpdateChecker::resolveInstallDirectory() const
{
    return installDirectoryFor(QCoreApplication::applicationFilePath());
}

QString AppUpdateChecker::installDirectoryFor(const QString& programFile)
{
    // The program that runs is the one the update replaces, in its own folder, whatever that
    // folder is called: a second copy must not hand the update to the installation that the
    // uninstall entry names, which would end this copy and replace and start that one.
    const QFileInfo program(programFile);
    if (program.fileName().compare(QLatin1String("LMScreen"), Qt::CaseInsensitive) == 0 && program.isFile())
        return QDir::cleanPath(program.absolutePath());

    const QString own = QDir::cleanPath(program.absolutePath());
    if (QFileInfo(own).fileName().compare(QLatin1String("LMScreen"), Qt::CaseInsensitive) == 0
        && QFileInfo(QDir(own).filePath(QStringLiteral("LMScreen"))).isFile())
        return own;

    RegistryStore& registry = RegistryStore::current();
    for (const RegistryStore::Hive hive : {RegistryStore::Hive::CurrentUser, RegistryStore::Hive::LocalMachine}) {
        const QString location =
            registry.value(hive, kUninstallKey, QStringLiteral("InstallLocation")).toString().trimmed();
        if (!location.isEmpty() && QDir::isAbsolutePath(location) && QFileInfo(location).isDir())
            return QDir::cleanPath(location);
    }

    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        return QDir(data).filePath(QStringLiteral("Programs/LMScreen"));
    return QDir::home().filePath(QStringLiteral(".local/share/Programs/LMScreen"));
}

void AppUpdateChecker::launchPreparedUpgrade()
{
    const QString setup = preparedSetupPath.trimmed();
    if (setup.isEmpty() || !QFileInfo(setup).isFile()) {
        failUpgrade(kInstallerGone);
        return;
    }
    if (downloadInProgress) {
        emit upgradeFinished(false, kUpgradeRunning);
        return;
    }
    // Short of descriptors, the thread's event loop would end the program, and the installer
    // could not be started anyway: the user is told why.
    if (!DescriptorReserve::enoughFor(kHandOverDescriptors, 1)) {
        qWarning() << "[APP] upgrade hand-off refused: too many open files";
        failUpgrade(kInstallerTooManyFiles);
        return;
    }
    // The file may have changed since it was verified; check it again just before it runs
    // (off the GUI thread), and only then let its owner execute it.
    downloadInProgress = true;
    verifyInBackground(setup, m_preparedSha256, [this, setup](const AppUpdatePackage::DigestCheck& check, bool) {
        onLaunchVerified(check, setup);
    });
}

void AppUpdateChecker::onLaunchVerified(const AppUpdatePackage::DigestCheck& check, const QString& setup)
{
    const QString error = digestError(check);
    if (!error.isEmpty()) {
        AppUpdateDownload::removePackage(setup);
        preparedSetupPath.clear();
        m_preparedSha256.clear();
        failUpgrade(error);
        return;
    }
    if (!QFile::setPermissions(setup, kOwnerOnly)) {
        failUpgrade(kInstallerNotStarted);
        return;
    }

    const QString dir = resolveInstallDirectory();
    // The installer reports a failure through the program it starts again, in the user's language.
    const QStringList arguments{QStringLiteral("--upgrade"), QStringLiteral("--silent"), QStringLiteral("--launch"),
                                QStringLiteral("--dir"), dir,
                                QStringLiteral("--language=") + UiLanguage::currentUiLanguage()};
    if (!startDetachedProcess(setup, arguments, QString())) {
        failUpgrade(kInstallerNotStarted);
        return;
    }
    recordHandedOverPackage(QFileInfo(setup).fileName());
    preparedSetupPath.clear();
    m_preparedSha256.clear();
    downloadInProgress = false;
    emit upgradeFinished(true, kHandedOver);
}

void AppUpdateChecker::recordHandedOverPackage(const QString& name)
{
    // The installer removes its package when it is done; one killed on the way cannot.
    SettingsFile settings(dailySettingsPath());
    settings.setValue(kHandedOverPackageKey, name);
    settings.sync();
}

void AppUpdateChecker::discardEarlierPackages()
{
    // A package of an earlier download is spent once a new one starts: the one prepared but not
    // started, and the one handed to an installer whose run is over.
    if (!preparedSetupPath.isEmpty())
        AppUpdateDownload::removePackage(preparedSetupPath);
    preparedSetupPath.clear();
    SettingsFile settings(dailySettingsPath());
    const QString recorded = settings.value(kHandedOverPackageKey).toString();
    if (recorded.isEmpty())
        return;
    // A name of the download folder, nothing else, whatever the file says.
    const QString downloads = PrivateFiles::folder(PrivateFiles::Place::Downloads);
    if (!downloads.isEmpty() && !recorded.contains(QLatin1Char('/')) && recorded != QLatin1String(".")
        && recorded != QLatin1String(".."))
        AppUpdateDownload::removePackage(QDir(downloads).filePath(recorded));
    settings.remove(kHandedOverPackageKey);
    settings.sync();
}

void AppUpdateChecker::openManualUpgrade()
{
    QUrl page = ApiClient::apiHostRootUrl();
    page.setPath(QStringLiteral("/download"));
    QDesktopServices::openUrl(page);
}
