#include "AppUpdateChecker.h"
#include "AppVersion.h"

#include "AppUpdatePackage.h"

#include <ApiClient.h>
#include <CaptureExportPaths.h>
#include <ScreenNetApiInterface.h>
#include <ScreenNetReply.h>
#include <corelith/TestRoots.h>
#include <platform/RegistryStore.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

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

const QString kUpgradeRunning = QStringLiteral("已有升级任务进行中");
const QString kNoDownloadUrl = QStringLiteral("没有可用的自动升级下载地址");
const QString kUnsafeDownloadUrl = QStringLiteral("下载地址不安全（仅支持 https），请手动下载");
const QString kNoDigest = QStringLiteral("安装包缺少 sha256 校验值，无法自动升级，请手动下载");
const QString kDownloadNotStarted = QStringLiteral("无法发起下载");
const QString kCannotSave = QStringLiteral("无法保存安装包：%1");
const QString kCancelled = QStringLiteral("已取消下载");
const QString kDownloadFailed = QStringLiteral("下载失败");
const QString kTooLarge = QStringLiteral("下载内容超出安装包声明的大小");
const QString kEmptyDownload = QStringLiteral("下载内容为空");
const QString kCommitFailed = QStringLiteral("保存安装包失败：%1");
const QString kCannotOpenForCheck = QStringLiteral("无法打开下载文件以校验：%1");
const QString kReadFailed = QStringLiteral("读取下载文件失败");
const QString kDigestMismatch = QStringLiteral("安装包校验失败（sha256 不匹配）");
const QString kNoInstaller = QStringLiteral("未找到可用的安装程序");
const QString kOnlySingleInstaller = QStringLiteral("自动升级仅支持 Setup.exe（单文件安装器），不支持 zip/7z");
const QString kInstallerGone = QStringLiteral("安装包不可用，请重新下载");
const QString kHandedOver = QStringLiteral("正在完成升级并重启…");
const QString kInstallerNotStarted = QStringLiteral("无法启动安装程序");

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
    // Replies still running report to nobody; the download stops instead of filling a
    // file that nothing will commit.
    for (QNetworkReply* reply : {checkReply.data(), downloadReply.data()}) {
        if (!reply)
            continue;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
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
        if (withinWindow(current, lastCheckStartedMs, kManualSpacingMs)) {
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
    sendCheck(current);
}

void AppUpdateChecker::sendCheck(qint64 current)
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

    const QJsonObject body{{QStringLiteral("productId"), 1},
                           {QStringLiteral("platform"), QStringLiteral("linux")},
                           {QStringLiteral("appVersion"), QCoreApplication::applicationVersion()}};
    const qint64 serial = ++requestSerial;
    QNetworkReply* reply = apiClient->postJson(QStringLiteral("app/check_update"), body, Anonymous);
    if (!reply) {
        qWarning() << "[APP] checkForUpdates aborted: failed to start network request";
        checkInProgress = false;
        emit checkCompleted(false, kCheckNotStarted);
        return;
    }
    checkReply = reply;
    QTimer::singleShot(m_checkTimeoutMs, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, serial] { onCheckFinished(reply, serial); });
}

void AppUpdateChecker::onCheckFinished(QNetworkReply* reply, qint64 serial)
{
    if (reply == checkReply)
        checkReply = nullptr;
    if (serial != requestSerial) {
        reply->deleteLater();
        return;
    }
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        checkInProgress = false;
        emit checkCompleted(false, kCheckTimedOut);
    } else {
        QJsonObject data;
        QString message;
        bool businessFailure = false;
        if (screenNetReadJsonResponse(screenNetReplyBody(reply), data, message, businessFailure)) {
            finishCheck(data);
        } else {
            checkInProgress = false;
            if (message.contains(kThrottledMarker))
                throttledSinceMs = nowMs();
            emit checkCompleted(false, message);
        }
    }
    reply->deleteLater();
}

void AppUpdateChecker::finishCheck(const QJsonObject& data)
{
    AppUpdateCheckResult result;
    static_cast<AppUpdateInfo&>(result) = AppUpdateInfo::fromJson(data.value(QLatin1String("app")).toObject());
    result.releaseVersion = data.value(QLatin1String("releaseVersion")).toString();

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
        QSettings settings(path, QSettings::IniFormat);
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
    QSettings settings(path, QSettings::IniFormat);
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

QString AppUpdateChecker::downloadDirectory()
{
    // Per user and private: nobody else may swap the installer between check and start.
    // The same path for every program of ours, so that the uninstaller finds it.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString dir = QDir(cache).filePath(QStringLiteral("LMScreen/opalyn-updates"));
    if (QDir().mkpath(dir))
        QFile::setPermissions(dir, kOwnerOnly);
    return dir;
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
        emit upgradeFinished(false, kUnsafeDownloadUrl);
        return;
    }
    // Without a digest nothing vouches for the file we would run; the manual download
    // page stays open to the user.
    if (!AppUpdatePackage::isSha256Hex(lastCheckResult.sha256)) {
        qWarning() << "[APP] startAutoUpgrade refused: no valid sha256 in the update result";
        emit upgradeFinished(false, kNoDigest);
        return;
    }

    downloadInProgress = true;
    preparedSetupPath.clear();
    m_preparedSha256.clear();
    m_downloadSha256 = lastCheckResult.sha256.trimmed();
    m_downloadLimit = lastCheckResult.fileSize;
    m_downloadStopReason.clear();
    emit downloadProgress(0, 0);

    const QString target = QDir(downloadDirectory()).filePath(AppUpdatePackage::fileNameForUrl(address));

    QNetworkReply* reply = apiClient->getUrl(url);
    if (!reply) {
        qWarning() << "[APP] downloadUpgrade aborted: network reply is null";
        failUpgrade(kDownloadNotStarted);
        return;
    }
    downloadReply = reply;
    auto file = std::make_shared<QSaveFile>(target);
    if (!file->open(QIODevice::WriteOnly)) {
        downloadReply = nullptr;
        reply->deleteLater();
        failUpgrade(kCannotSave.arg(file->errorString()));
        return;
    }

    connect(reply, &QNetworkReply::readyRead, this, [this, reply, file] {
        if (!m_downloadStopReason.isEmpty())
            return;
        file->write(reply->readAll());
        if (m_downloadLimit > 0 && quint64(file->pos()) > m_downloadLimit) {
            m_downloadStopReason = kTooLarge;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 total) { emit downloadProgress(received, total); });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, file, target] { onDownloadFinished(reply, file, target); });
}

void AppUpdateChecker::onDownloadFinished(QNetworkReply* reply, const std::shared_ptr<QSaveFile>& file,
                                          const QString& target)
{
    if (reply == downloadReply)
        downloadReply = nullptr;

    if (reply->error() == QNetworkReply::OperationCanceledError) {
        file->cancelWriting();
        reply->deleteLater();
        if (!m_downloadStopReason.isEmpty()) {
            failUpgrade(m_downloadStopReason);
            return;
        }
        downloadInProgress = false;
        emit upgradeFinished(false, kCancelled);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const QString reason = reply->errorString();
        file->cancelWriting();
        reply->deleteLater();
        failUpgrade(reason.isEmpty() ? kDownloadFailed : reason);
        return;
    }

    // The API client's timing log reads what was still buffered when the reply finished
    // and keeps it on the reply; without it the installer would lose its tail.
    file->write(screenNetReplyBody(reply));
    file->write(reply->readAll());
    reply->deleteLater();

    if (m_downloadLimit > 0 && quint64(file->pos()) > m_downloadLimit) {
        file->cancelWriting();
        failUpgrade(kTooLarge);
        return;
    }
    if (file->pos() <= 0) {
        file->cancelWriting();
        failUpgrade(kEmptyDownload);
        return;
    }
    if (!file->commit()) {
        failUpgrade(kCommitFailed.arg(file->errorString()));
        return;
    }

    QString error;
    if (!verifySha256(target, m_downloadSha256, &error)) {
        QFile::remove(target);
        failUpgrade(error);
        return;
    }
    if (!AppUpdatePackage::isElfExecutable(target)) {
        QFile::remove(target);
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

void AppUpdateChecker::cancelDownload()
{
    if (!downloadInProgress || !downloadReply) {
        qWarning() << "[APP] cancelDownload skipped: no in-flight download to cancel";
        return;
    }
    downloadReply->abort();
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
    downloadInProgress = false;
    downloadReply = nullptr;
    qWarning() << "[APP] auto upgrade failed:" << message;
    emit upgradeFinished(false, message);
}

bool AppUpdateChecker::verifySha256(const QString& filePath, const QString& expectedHex, QString* error) const
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = kCannotOpenForCheck.arg(file.errorString());
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        if (error)
            *error = kReadFailed;
        return false;
    }
    const QString actual = QString::fromLatin1(hash.result().toHex());
    if (actual.compare(expectedHex.trimmed(), Qt::CaseInsensitive) != 0) {
        if (error)
            *error = kDigestMismatch;
        return false;
    }
    return true;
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
    const QString own = QDir::cleanPath(QCoreApplication::applicationDirPath());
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
    // The file may have changed since it was verified; check it again just before it runs,
    // and only now let its owner execute it.
    QString error;
    if (!verifySha256(setup, m_preparedSha256, &error)) {
        QFile::remove(setup);
        preparedSetupPath.clear();
        failUpgrade(error);
        return;
    }
    if (!QFile::setPermissions(setup, kOwnerOnly)) {
        failUpgrade(kInstallerNotStarted);
        return;
    }

    const QString dir = resolveInstallDirectory();
    const QStringList arguments{QStringLiteral("--upgrade"), QStringLiteral("--silent"), QStringLiteral("--launch"),
                                QStringLiteral("--dir"), dir};
    if (!QProcess::startDetached(setup, arguments, QString())) {
        failUpgrade(kInstallerNotStarted);
        return;
    }
    preparedSetupPath.clear();
    m_preparedSha256.clear();
    downloadInProgress = false;
    emit upgradeFinished(true, kHandedOver);
}

void AppUpdateChecker::openManualUpgrade()
{
    QUrl page = ApiClient::apiHostRootUrl();
    page.setPath(QStringLiteral("/download"));
    QDesktopServices::openUrl(page);
}
