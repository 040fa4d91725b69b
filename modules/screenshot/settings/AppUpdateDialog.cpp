/*
 * Drives the update dialog through its stacked pages: the offer, the download, a short timed
 * transition and the ready page. present() decides from the checker's last result whether there is
 * anything to show, onUpgradeNow() starts the download, and the checker's signals bring progress,
 * readiness or the end result back. m_paused, m_byHandOnly and m_downloadState together decide
 * what the download page shows and what its pause button does, so the flags are set before
 * showDownloadState() reads them. A cancellation arrives through the same path as a failure, and
 * m_paused tells a pause from a real cancel.
 */
#include "AppUpdateDialog.h"

#include "AppUpdateChecker.h"
#include "CaptureExportPaths.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "SettingsStyledCheckBox.h"
#include "UpdateSummary.h"

#include <velkit/UiLanguage.h>

#include <platform/SettingsFile.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>

namespace {

QString trs(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

// The check box handler in AppUpdateDialogPages.cpp writes this key as its own literal; both
// spellings must stay the same.
const QString kAutoUpgradeKey = QStringLiteral("settings/autoUpgrade");
// Holds a single version, so skipping a newer one replaces the earlier entry.
const QString kSkippedVersionKey = QStringLiteral("update/skippedVersion");

} // namespace

AppUpdateDialog::AppUpdateDialog(AppUpdateChecker* checker, QWidget* parent)
    : QDialog(parent),
      m_checker(checker)
{
    setWindowTitle(QStringLiteral("%1").arg(productTitle()) + QLatin1Char(' ') + trs("update.title"));
    setWindowIcon(QIcon(QStringLiteral(":/resource/app.ico")));
    setObjectName(QStringLiteral("appUpdateDialog"));
    ScreenshotNonModal::configureDialog(this);
    setFixedWidth(440);
    setMinimumHeight(520);
    applyStyleSheet();
    buildUi();
    if (m_checker) {
        connect(m_checker, &AppUpdateChecker::downloadProgress, this, &AppUpdateDialog::updateDownloadProgress);
        connect(m_checker, &AppUpdateChecker::upgradeReady, this, &AppUpdateDialog::onUpgradeReady);
        connect(m_checker, &AppUpdateChecker::upgradeFinished, this, &AppUpdateDialog::onUpgradeFinished);
    }
}

AppUpdateDialog::~AppUpdateDialog() = default;

QString AppUpdateDialog::productTitle()
{
    return ScreenshotLanguage::productDisplayName();
}

// The enum value is the index in the stack, so buildUi() must add the pages in the order of Page.
void AppUpdateDialog::setPage(Page page)
{
    if (m_pages)
        m_pages->setCurrentIndex(int(page));
    // Refits the height to the content; the fixed width and the minimum height from the
    // constructor still hold.
    adjustSize();
}

AppUpdateDialog::Page AppUpdateDialog::currentPage() const
{
    return m_pages ? Page(m_pages->currentIndex()) : Page::Discover;
}

QString AppUpdateDialog::offeredVersion() const
{
    return m_checker ? UpdateSummary::unifiedReleaseVersion(m_checker->lastResult()) : QString();
}

// Returns false without touching the dialog when there is no checker, nothing is offered, there is
// no download address or the user skipped this version.
bool AppUpdateDialog::present(Entry entry)
{
    if (!m_checker)
        return false;
    const AppUpdateCheckResult result = m_checker->lastResult();
    // One of the three flags is enough to count as an offer.
    if (!result.updateAvailable && !result.upgradable && !result.forceUpgrade)
        return false;
    if (result.downloadUrl.trimmed().isEmpty())
        return false;
    const SettingsFile settings(screenshotSettingsPath());
    const QString skipped = settings.value(kSkippedVersionKey).toString().trimmed();
    // The skip holds back unasked prompts for exactly that version: with 2.4.0 stored, a Prompt
    // for 2.4.0 stays silent, while 2.5.0, a forced upgrade, AutoUpgrade and Requested all get
    // through.
    if (!skipped.isEmpty() && skipped == UpdateSummary::unifiedReleaseVersion(result) && entry == Entry::Prompt &&
        !result.forceUpgrade)
        return false;

    refreshDiscoverMeta(result);
    rebuildChangelog(result);
    syncAutoDownloadCheck();

    // The dialog is reused, so an earlier run may have left the transition timer going or the
    // whole window disabled by startApplyUpdateProgress() or onRestartNow().
    stopInstallProgressTimer();
    setEnabled(true);
    m_paused = false;
    if (m_pauseButton)
        m_pauseButton->setText(trs("update.pause"));
    // A sample time of zero means "no sample yet": the speed is measured from the second progress
    // report on.
    m_lastSampleMs = m_lastSampleBytes = m_bytesPerSecond = 0;

    const bool autoUpgrade = entry == Entry::AutoUpgrade || settings.value(kAutoUpgradeKey, false).toBool();
    setPage(autoUpgrade ? Page::Download : Page::Discover);
    show();
    raise();
    activateWindow();
    // Queued, so present() returns true to its caller before the download starts.
    if (autoUpgrade)
        QTimer::singleShot(0, this, &AppUpdateDialog::onUpgradeNow);
    return true;
}

void AppUpdateDialog::refreshDiscoverMeta(const AppUpdateCheckResult& result)
{
    const QString offered = UpdateSummary::unifiedReleaseVersion(result);
    // Both values go in with one arg() call, so a percent sign in the first could not be taken for
    // a placeholder. The result reads like "v1.8.0 → v1.9.0".
    if (m_versionLabel)
        m_versionLabel->setText(QStringLiteral("v%1 \u2192 v%2").arg(QCoreApplication::applicationVersion(), offered));
    if (m_discoverMetaLabel) {
        QStringList parts;
        // A size of zero counts as unknown. The line then just says that an update is available,
        // or stays empty if the server sent no message either.
        if (result.fileSize != 0) {
            parts << trs("update.packageMeta").arg(formatBytes(qint64(result.fileSize)))
                  << trs("update.officialChannel");
        } else if (!result.message.trimmed().isEmpty()) {
            parts << trs("update.available");
        }
        m_discoverMetaLabel->setText(parts.join(QStringLiteral(" \u00B7 ")));
    }
    showDownloadSource();
}

void AppUpdateDialog::showDownloadSource()
{
    if (!m_downloadSourceLabel)
        return;
    // Failed is the fall-through case; a new DownloadState would show the failure text until it
    // gets a key here.
    const char* key = m_downloadState == DownloadState::Downloading ? "update.downloadingFrom"
                      : m_downloadState == DownloadState::Paused    ? "update.downloadPausedFrom"
                                                                    : "update.downloadFailedFrom";
    m_downloadSourceLabel->setText(trs(key).arg(offeredVersion()));
}

void AppUpdateDialog::syncAutoDownloadCheck()
{
    if (!m_autoDownloadCheck) {
        qWarning() << "[Screenshot] syncAutoDownloadCheck aborted: auto download check box is null";
        return;
    }
    const SettingsFile settings(screenshotSettingsPath());
    // Without the blocker setChecked() would emit toggled, and the handler would write back the
    // setting that was just read.
    const QSignalBlocker blocker(m_autoDownloadCheck);
    m_autoDownloadCheck->setChecked(settings.value(kAutoUpgradeKey, false).toBool());
}

// Starts a download from the offer's button, from automatic upgrade and, by way of
// onPauseOrResume(), from Resume and Retry. While a download runs it just brings its page to the
// front.
void AppUpdateDialog::onUpgradeNow()
{
    if (!m_checker || m_checker->isDownloadInProgress()) {
        qWarning() << "[Screenshot] onUpgradeNow skipped: checker is null or download already in progress";
        setPage(Page::Download);
        return;
    }
    // Both flags belong to the previous attempt; a leftover m_paused would make
    // updateDownloadProgress() ignore the reports of this one.
    m_paused = false;
    m_byHandOnly = false;
    if (m_pauseButton)
        m_pauseButton->setText(trs("update.pause"));
    m_lastSampleMs = m_lastSampleBytes = m_bytesPerSecond = 0;
    m_receivedBytes = m_totalBytes = 0;
    setPage(Page::Download);
    showDownloadState(DownloadState::Downloading);
    // A range of 0 to 0 puts the bar in Qt's busy mode until the first report with a known total
    // arrives.
    if (m_downloadProgressBar)
        m_downloadProgressBar->setRange(0, 0);
    if (m_downloadSizeLabel)
        m_downloadSizeLabel->setText(trs("update.prepareDownload"));
    if (m_downloadTimeLabel)
        m_downloadTimeLabel->clear();
    // Comes last, so a signal raised at once finds the page and the counters already reset.
    m_checker->startAutoUpgrade();
}

void AppUpdateDialog::updateDownloadProgress(qint64 received, qint64 total)
{
    if (currentPage() != Page::Download)
        setPage(Page::Download);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // No speed is taken from the first report, from a clock that stood still or went back, or from
    // a byte count that shrank because a download began anew.
    if (m_lastSampleMs > 0 && now > m_lastSampleMs && received >= m_lastSampleBytes) {
        // Bytes per second from a span in milliseconds: 500000 bytes in 250 ms give 2000000.
        const qint64 instant = (received - m_lastSampleBytes) * 1000 / qMax<qint64>(now - m_lastSampleMs, 1);
        // The first value is taken as it is; later ones count for one eighth, so the time left
        // doesn't jump. An average of 2000000 and a new 4000000 give 2250000.
        m_bytesPerSecond = m_bytesPerSecond <= 0 ? instant : (7 * m_bytesPerSecond + instant) / 8;
    }
    // The sample moves on even when no speed was taken, and before the pause check, so
    // showReceived() works with the latest counts.
    m_lastSampleMs = now;
    m_lastSampleBytes = received;
    m_receivedBytes = received;
    m_totalBytes = total;
    // A late report of a download the user paused or that failed changes nothing on show.
    if (m_paused)
        return;
    // Asked for on a change of state alone, since showDownloadState() restyles the bar.
    if (m_downloadState != DownloadState::Downloading)
        showDownloadState(DownloadState::Downloading);

    // The server gave no usable size: no percentage or time left can be worked out, so the bar
    // sweeps and the total shows as an ellipsis.
    if (total <= 0) {
        if (m_downloadProgressBar)
            m_downloadProgressBar->setRange(0, 0);
        if (m_downloadSizeLabel)
            m_downloadSizeLabel->setText(QStringLiteral("%1 / \u2026").arg(formatBytes(received)));
        if (m_downloadTimeLabel)
            m_downloadTimeLabel->clear();
        return;
    }
    // 100 % belongs to a download that is saved and checked (the ready page follows); until then a
    // failure can still come, and a full bar above an error would say otherwise.
    const int percent = int(qBound(qint64(0), received * 100 / total, qint64(99)));
    if (m_downloadProgressBar) {
        // The range is set again because the bar may still be in busy mode.
        m_downloadProgressBar->setRange(0, 100);
        m_downloadProgressBar->setValue(percent);
    }
    // With 52428800 of 104857600 bytes the line reads "50.0 MB / 100.0 MB (50%)".
    if (m_downloadSizeLabel)
        m_downloadSizeLabel->setText(
            QStringLiteral("%1 / %2").arg(formatBytes(received), formatBytes(total)) + QStringLiteral(" (%1%)").arg(percent));
    if (m_downloadTimeLabel)
        m_downloadTimeLabel->setText(formatEta(received, total, m_bytesPerSecond));
}

QString AppUpdateDialog::formatBytes(qint64 bytes)
{
    // Units of 1024, with a negative count taken as zero. Two decimals below 10 MB, one above:
    // 5242880 gives "5.00 MB", 52428800 gives "50.0 MB" and 1610612736 gives "1.50 GB".
    const double mb = double(qMax<qint64>(bytes, 0)) / 1048576.0;
    if (mb < 1024)
        return QStringLiteral("%1 MB").arg(mb, 0, 'f', mb < 10 ? 2 : 1);
    return QStringLiteral("%1 GB").arg(mb / 1024.0, 0, 'f', 2);
}

QString AppUpdateDialog::formatEta(qint64 received, qint64 total, qint64 bytesPerSecond)
{
    // Nothing left to fetch or no speed yet: an empty text, which also keeps the division below
    // from a zero divisor.
    if (received >= total || bytesPerSecond <= 0)
        return {};
    // Rounded down, so less than a second left shows as 0.
    const qint64 seconds = (total - received) / bytesPerSecond;
    const QString speed = QStringLiteral("%1 MB/s").arg(double(bytesPerSecond) / 1048576.0, 0, 'f', 1);
    // Seconds are padded to two digits beside minutes: 100 s fill the text with 1 and "40", 65 s
    // with 1 and "05". Up to 59 s the shorter text is used.
    const QString left = seconds > 59
                             ? trs("update.remainMin").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'))
                             : trs("update.remainSec").arg(seconds);
    return speed + QStringLiteral(" \u00B7 ") + left;
}

// Shows the last counts as a standing bar. With exact set the percentage may reach 100, otherwise
// it stops at 99; an unknown total gives an empty bar and an ellipsis.
void AppUpdateDialog::showReceived(bool exact)
{
    const qint64 percent =
        m_totalBytes > 0 ? qBound(qint64(0), m_receivedBytes * 100 / m_totalBytes, qint64(exact ? 100 : 99)) : 0;
    if (m_downloadProgressBar) {
        m_downloadProgressBar->setRange(0, 100);
        m_downloadProgressBar->setValue(int(percent));
    }
    if (m_downloadSizeLabel) {
        m_downloadSizeLabel->setText(
            m_totalBytes > 0 ? QStringLiteral("%1 / %2").arg(formatBytes(m_receivedBytes), formatBytes(m_totalBytes)) +
                                   QStringLiteral(" (%1%)").arg(percent)
                             : QStringLiteral("%1 / \u2026").arg(formatBytes(m_receivedBytes)));
    }
}

// The heading key counts for Failed alone and may be null, which gives the general "download
// failed" heading.
void AppUpdateDialog::showDownloadState(DownloadState state, const char* failureHeadingKey)
{
    // Stored first, because showDownloadSource() below reads the member and not the argument.
    m_downloadState = state;
    const char* heading = state == DownloadState::Downloading ? "update.downloading"
                          : state == DownloadState::Paused    ? "update.downloadPaused"
                          : failureHeadingKey                 ? failureHeadingKey
                                                              : "update.downloadFailed";
    if (m_downloadHeadline)
        m_downloadHeadline->setText(trs(heading));
    // In the failed state the button offers the website or a retry, so m_byHandOnly must be up to
    // date before this call.
    if (m_pauseButton)
        m_pauseButton->setText(trs(state == DownloadState::Downloading ? "update.pause"
                                   : state == DownloadState::Paused    ? "update.resume"
                                   : m_byHandOnly                      ? "update.downloadFromWebsite"
                                                                       : "ui.retry"));
    showDownloadSource();
    // On a failure the label is left alone here; onUpgradeFailed() fills and shows it after this
    // call.
    if (state != DownloadState::Failed && m_downloadErrorLabel)
        m_downloadErrorLabel->hide();
    if (m_downloadProgressBar) {
        // The style sheet colours the bar by this: grey when paused, red when failed.
        static const char* const names[] = {"downloading", "paused", "failed"};
        // The state's number picks the name, so the array must follow the order of DownloadState.
        m_downloadProgressBar->setProperty("updateDownloadState", QString::fromLatin1(names[int(state)]));
        // Qt doesn't apply property selectors again when a property changes; the bar has to be
        // unpolished and polished to take the new colour.
        m_downloadProgressBar->style()->unpolish(m_downloadProgressBar);
        m_downloadProgressBar->style()->polish(m_downloadProgressBar);
    }
    if (state == DownloadState::Downloading)
        return;
    // Nothing runs any more: the bar stands at what arrived, no sweeping, no time left.
    showReceived(state == DownloadState::Failed);
    if (m_downloadTimeLabel)
        m_downloadTimeLabel->clear();
}

// One button with several meanings: open the website, start again, or pause, tested in that order.
void AppUpdateDialog::onPauseOrResume()
{
    if (!m_checker) {
        qWarning() << "[Screenshot] onPauseOrResume aborted: checker is null";
        return;
    }
    // Must come before the m_paused test: a failure sets that flag too, and the button would start
    // a download that has to be done by hand.
    if (m_downloadState == DownloadState::Failed && m_byHandOnly) {
        m_checker->openManualUpgrade();
        return;
    }
    // Serves Retry as well as Resume, since onUpgradeFailed() also sets m_paused.
    if (m_paused) {
        m_paused = false;
        onUpgradeNow();
        return;
    }
    if (m_checker->isDownloadInProgress()) {
        // Paused before the download stops: those who hear of its end see why it ended.
        m_paused = true;
        showDownloadState(DownloadState::Paused);
        m_checker->cancelDownload();
        return;
    }
    qWarning() << "[Screenshot] onPauseOrResume ignored: no download in progress to pause";
}

void AppUpdateDialog::onCancelDownload()
{
    // Cleared before the cancel, so onUpgradeFailed() doesn't take the cancellation for a pause.
    m_paused = false;
    if (m_checker && m_checker->isDownloadInProgress())
        m_checker->cancelDownload();
    setPage(Page::Discover);
}

void AppUpdateDialog::onUpgradeFinished(bool ok, const QString& message)
{
    if (ok) {
        accept();
        // The application is the context object, not the dialog, so the quit still happens if the
        // dialog is destroyed within those 100 ms.
        QTimer::singleShot(100, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
        return;
    }
    // A refusal while the checker still downloads ("an upgrade is already running") is not
    // about the download on show.
    if (m_checker && m_checker->isDownloadInProgress())
        return;
    onUpgradeFailed(UpdateSummary::upgradeFailure(m_checker, message));
}

void AppUpdateDialog::onUpgradeFailed(const AppUpdateFailure& failure)
{
    // The end of a paused download: onPauseOrResume() has already put the paused state on show.
    if (failure.cancelled && m_paused)
        return;
    if (!failure.cancelled) {
        // A failed hand-off leaves the ready page: the reason shows where a new try starts.
        const bool handOff = currentPage() == Page::Ready || currentPage() == Page::Installing;
        // handOff is read before setPage() below leaves the ready or installing page; afterwards
        // the two kinds of failure could not be told apart.
        const UpdateFailureText text =
            UpdateSummary::failureText(failure, handOff ? "ui.upgradeFailed" : "update.downloadFailed");
        // A failed hand-off can find the window disabled and the timer running; the retry button
        // would not react.
        stopInstallProgressTimer();
        setEnabled(true);
        if (currentPage() != Page::Download)
            setPage(Page::Download);
        // Here the flag means "stopped", not paused by the user: late progress reports are ignored
        // and the button leads to a new start.
        m_paused = true;
        m_byHandOnly = failure.byHandOnly;
        showDownloadState(DownloadState::Failed, text.headingKey);
        if (m_downloadErrorLabel) {
            // An empty reason hides the line, so the text of an earlier failure doesn't stay on
            // show.
            m_downloadErrorLabel->setText(text.reason);
            m_downloadErrorLabel->setVisible(!text.reason.isEmpty());
        }
        return;
    }
    // A maximum of zero is the busy mode.
    if (m_downloadProgressBar && m_downloadProgressBar->maximum() == 0)
        showReceived(false); // no sweeping bar behind the offer
    if (currentPage() == Page::Download)
        setPage(Page::Discover);
}

void AppUpdateDialog::onUpgradeReady(const QString&)
{
    m_paused = false;
    if (m_checker)
        refreshReadyMeta(m_checker->lastResult());
    // The user may have closed the dialog during the download, which just hides it.
    show();
    raise();
    activateWindow();
    startApplyUpdateProgress();
}

// Clears the flag along with the timer, so a tick that still comes through does nothing.
void AppUpdateDialog::stopInstallProgressTimer()
{
    if (m_installProgressTimer)
        m_installProgressTimer->stop();
    m_installProgressActive = 0;
}

QString AppUpdateDialog::verifiedText() const
{
    // An integrity check is claimed only if the result carried a SHA-256 digest.
    const bool digest = m_checker && !m_checker->lastResult().sha256.trimmed().isEmpty();
    return trs(digest ? "update.integrityChecked" : "update.downloaded");
}

void AppUpdateDialog::startApplyUpdateProgress()
{
    const QString offered = offeredVersion();
    // What follows is a timed animation with no work behind it: 20 ticks of 90 ms, about 1.8 s,
    // lead to the ready page.
    m_installProgressActive = 1;
    m_installProgressPercent = 0;
    // Disables the whole window, close to 2 s, until onInstallProgressTick() reaches 100 or a
    // failure comes in.
    setEnabled(false);
    // The package arrived whole and passed its check; the installer runs from the next page.
    if (m_installTitleLabel)
        m_installTitleLabel->setText(trs("update.downloaded"));
    if (m_installSubtitleLabel)
        m_installSubtitleLabel->setText(offered.isEmpty() ? trs("update.installSubtitle")
                                                          : trs("update.installSubtitleVer").arg(offered));
    if (m_installProgressBar) {
        m_installProgressBar->setRange(0, 100);
        m_installProgressBar->setValue(0);
    }
    if (m_installStatusLabel)
        m_installStatusLabel->setText(verifiedText());
    if (m_installPercentLabel)
        m_installPercentLabel->setText(QStringLiteral("0%"));
    setPage(Page::Installing);
    // Created and connected once; a second connection would advance the bar twice per tick.
    if (!m_installProgressTimer) {
        m_installProgressTimer = new QTimer(this);
        connect(m_installProgressTimer, &QTimer::timeout, this, &AppUpdateDialog::onInstallProgressTick);
    }
    m_installProgressTimer->start(90);
}

void AppUpdateDialog::onInstallProgressTick()
{
    if (m_installProgressActive != 1) {
        stopInstallProgressTimer();
        return;
    }
    // Capping before the addition ends exactly on 100: 90 gives 95, 95 gives 100, and 100 stays
    // 100.
    m_installProgressPercent = qMin(m_installProgressPercent, 95) + 5;
    const int percent = m_installProgressPercent;
    if (m_installProgressBar)
        m_installProgressBar->setValue(percent);
    if (m_installPercentLabel)
        m_installPercentLabel->setText(QStringLiteral("%1%").arg(percent));
    // The steps 5 to 35 show the check result, 40 to 80 the preparing text and 85 upwards the last
    // one.
    if (m_installStatusLabel)
        // Nothing is installed before the user starts the installer from the next page.
        m_installStatusLabel->setText(percent < 40 ? verifiedText()
                                                   : (percent <= 80 ? trs("update.preparingInstall") : trs("update.almostDone")));
    if (percent < 100)
        return;
    stopInstallProgressTimer();
    setEnabled(true);
    if (m_checker)
        refreshReadyMeta(m_checker->lastResult());
    qInfo().noquote() << "[Screenshot] update ready to install:" << offeredVersion();
    setPage(Page::Ready);
    show();
    raise();
    activateWindow();
}

void AppUpdateDialog::refreshReadyMeta(const AppUpdateCheckResult& result, const QString&)
{
    if (m_readyPackageLabel) {
        // A size of zero is unknown and gives way to the general word for the package.
        const QString size = result.fileSize != 0 ? formatBytes(qint64(result.fileSize)) : trs("update.package");
        const QString check = result.sha256.trimmed().isEmpty() ? trs("update.downloaded") : trs("update.integrityChecked");
        m_readyPackageLabel->setText(size + QStringLiteral(" \u00B7 ") + check);
    }
    if (m_readyTimeLabel) {
        // Today's date, in the short format of the language chosen for the interface rather than
        // that of the system.
        const QString date =
            QLocale(ScreenshotLanguage::currentUiLanguage()).toString(QDate::currentDate(), QLocale::ShortFormat);
        m_readyTimeLabel->setText(trs("update.formalDate").arg(date, UpdateSummary::unifiedReleaseVersion(result)));
    }
}

void AppUpdateDialog::onRestartNow()
{
    if (!m_checker) {
        qWarning() << "[Screenshot] onRestartNow aborted: checker is null";
        return;
    }
    // Keeps a second click from launching the installer twice; onUpgradeFailed() enables the
    // window again if the launch fails.
    setEnabled(false);
    m_checker->launchPreparedUpgrade();
}

void AppUpdateDialog::onOpenChangelog()
{
    if (!m_checker) {
        qWarning() << "[Screenshot] onOpenChangelog aborted: checker is null";
        return;
    }
    m_checker->openManualUpgrade();
}

void AppUpdateDialog::onSkipVersion()
{
    if (!m_checker) {
        qWarning() << "[Screenshot] onSkipVersion aborted: checker is null";
        reject();
        return;
    }
    // The same version text that present() compares with, so the two must keep using one source.
    const QString offered = offeredVersion();
    // An unknown version is not stored, which leaves an earlier skip in place.
    if (!offered.isEmpty()) {
        SettingsFile settings(screenshotSettingsPath());
        settings.setValue(kSkippedVersionKey, offered);
    }
    reject();
}

// Stores nothing, so the next prompt offers this version again.
void AppUpdateDialog::onRemindLater()
{
    reject();
}

void AppUpdateDialog::onLaterReady()
{
    reject();
}
