// The update page of the settings dialog: checks, the summary line, automatic upgrades and the
// hand-over to the update dialog.

#include "SettingsDialog.h"

#include "AppUpdateChecker.h"
#include "AppUpdateDialog.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "SettingsNavListWidget.h"
#include "SettingsPageParts.h"
#include "SettingsStyledCheckBox.h"

#include <velkit/UiLanguage.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Longest wait for the answer to a check, 20 seconds from startUpdateCheck(). Running out ends
// only the page's checking state; the checker's own request is not cancelled.
constexpr int kWatchdogMs = 20000;
// The test against this window is inclusive, so the first moment a user can cause a new request is
// 60000 ms after the last one that counted.
constexpr qint64 kUserCheckWindowMs = 59999;

QString trs(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

// The checker's texts may carry what a server said; a message box would render markup in them.
QString asPlainMessage(const QString& text)
{
    return Qt::mightBeRichText(text) ? QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()) : text;
}

// The short delay lets the calling slot return and the event loop paint the last summary before
// the program ends. The application object is the timer's context, so the quit does not depend on
// the dialog still being there.
void quitSoon()
{
    QTimer::singleShot(100, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

} // namespace

QString SettingsDialog::unifiedReleaseVersion(const AppUpdateCheckResult& result) const
{
    return UpdateSummary::unifiedReleaseVersion(result);
}

UpdateSummaryPresentation SettingsDialog::buildUpdateSummary(const AppUpdateCheckResult& result, const QString&) const
{
    return UpdateSummary::buildUpdateSummary(result);
}

// Draws only, and remembers nothing. Whatever has to survive a redraw must also be put into
// m_shownUpdateSummary, as applySummary() and refreshUpdatePage() do.
void SettingsDialog::applyUpdateSummary(const UpdateSummaryPresentation& presentation)
{
    UpdateSummary::applyUpdateSummary(presentation, m_updateSummaryCard, m_updateSummaryTitle, m_updateSummaryDetail);
}

// Shows a summary that comes from the page itself rather than from a check result. The title is
// escaped because its label renders rich text; the detail label is plain text and needs no
// escaping. The closure keeps the titleKey pointer, not a copy of the key, so the key has to stay
// valid as long as the summary can be redrawn, as a string literal does.
void SettingsDialog::applySummary(const QString& state, const char* titleKey, const QString& detail)
{
    // The detail is a table text or a server's words: a language switch maps it over.
    const QString language = ScreenshotLanguage::currentUiLanguage();
    // A closure is kept instead of finished texts, so running it again gives the title in the
    // language of that moment. The language is recorded beside the detail because the detail is
    // already translated when it arrives here.
    m_shownUpdateSummary = [state, titleKey, detail, language] {
        return UpdateSummaryPresentation{state, trs(titleKey).toHtmlEscaped(), UiLanguage::trFrom(language, detail)};
    };
    // From here on refreshUpdatePage(true) repeats this summary instead of building one from the
    // checker's last result. Code that wants the result back on the page has to clear the flag
    // first.
    m_summaryNewerThanResult = true;
    applyUpdateSummary(m_shownUpdateSummary());
}

QWidget* SettingsDialog::buildUpdatePage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("settingsUpdatePage"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(16, 0, 16, 0);
    pageLayout->setSpacing(0);
    m_updatePageTitle = SettingsUi::createSettingsPageHeroTitle(page, trs("update.title"));
    SettingsUi::appendSettingsPageTitle(pageLayout, m_updatePageTitle);

    m_updateSummaryCard = new QFrame(page);
    m_updateSummaryCard->setObjectName(QStringLiteral("settingsUpdateSummaryCard"));
    m_updateSummaryCard->setProperty("updateSummaryState", QStringLiteral("idle"));
    m_updateSummaryCard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* cardLayout = new QVBoxLayout(m_updateSummaryCard);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(8);
    cardLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_updateSummaryTitle = new QLabel(m_updateSummaryCard);
    m_updateSummaryTitle->setObjectName(QStringLiteral("settingsUpdateSummaryTitle"));
    m_updateSummaryTitle->setWordWrap(true); // a long failure reason wraps inside the page
    m_updateSummaryTitle->setTextFormat(Qt::RichText);
    m_updateSummaryTitle->setTextInteractionFlags(Qt::NoTextInteraction);
    m_updateSummaryTitle->setMargin(0);
    m_updateSummaryTitle->setContentsMargins(0, 0, 0, 0);
    m_updateSummaryTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_updateSummaryTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cardLayout->addWidget(m_updateSummaryTitle);
    m_updateSummaryDetail = new QLabel(m_updateSummaryCard);
    m_updateSummaryDetail->setObjectName(QStringLiteral("settingsUpdateSummaryDetail"));
    m_updateSummaryDetail->setTextFormat(Qt::PlainText);
    m_updateSummaryDetail->hide();
    pageLayout->addWidget(m_updateSummaryCard);
    pageLayout->addSpacing(24);

    m_updateWorkspace = new QFrame(page);
    m_updateWorkspace->setObjectName(QStringLiteral("settingsUpdateWorkspace"));
    m_updateWorkspace->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* workLayout = new QVBoxLayout(m_updateWorkspace);
    workLayout->setContentsMargins(0, 0, 0, 0);
    workLayout->setSpacing(12);
    workLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_updateProgressBar = new QProgressBar(m_updateWorkspace);
    m_updateProgressBar->setObjectName(QStringLiteral("settingsUpdateProgressBar"));
    m_updateProgressBar->setRange(0, 100);
    m_updateProgressBar->setTextVisible(true);
    m_updateProgressBar->setFixedHeight(18);
    m_updateProgressBar->hide();
    workLayout->addWidget(m_updateProgressBar);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    m_updatePrimaryButton = new QPushButton(trs("update.autoUpgrade"), m_updateWorkspace);
    m_updatePrimaryButton->setObjectName(QStringLiteral("settingsUpdatePrimaryButton"));
    m_updatePrimaryButton->setCursor(Qt::PointingHandCursor);
    // Starts hidden and disabled, since nothing is known to be on offer yet; refreshUpdatePage()
    // decides on both from the checker's last result.
    m_updatePrimaryButton->setEnabled(false);
    m_updatePrimaryButton->hide();
    m_updateManualLink = new QPushButton(trs("update.officialDownload"), m_updateWorkspace);
    m_updateManualLink->setObjectName(QStringLiteral("settingsUpdateManualLink"));
    m_updateManualLink->setFlat(false);
    m_updateManualLink->setCursor(Qt::PointingHandCursor);
    m_updateManualLink->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    buttons->addWidget(m_updatePrimaryButton, 0, Qt::AlignLeft);
    buttons->addWidget(m_updateManualLink, 0, Qt::AlignLeft);
    buttons->addStretch(1);
    workLayout->addLayout(buttons);

    m_autoUpgradeCheck = new SettingsUi::SettingsStyledCheckBox(QString(), m_updateWorkspace);
    m_autoUpgradeCheck->setObjectName(QStringLiteral("settingsUpdateAutoUpgradeCheck"));
    m_autoUpgradeCheck->setProperty("unifiedSettingsText", true);
    m_autoUpgradeCheck->defaultOffHintKey = "update.enableAutoUpgrade";
    m_autoUpgradeCheck->refreshDefaultOffHint();
    workLayout->addWidget(m_autoUpgradeCheck, 0, Qt::AlignLeft);

    pageLayout->addWidget(m_updateWorkspace);
    pageLayout->addStretch(1);
    // Draws at once, so it has to come after the card and both of its labels have been created.
    applySummary(QStringLiteral("idle"), "ui.versionUpdates", QString());
    m_summaryNewerThanResult = false; // a result the checker had before this window may replace it

    connect(m_updatePrimaryButton, &QPushButton::clicked, this, &SettingsDialog::onAutoUpgradeClicked);
    connect(m_updateManualLink, &QPushButton::clicked, this, &SettingsDialog::onManualUpgradeClicked);
    // The choice is saved first, then ticking the box opens the update dialog from what the
    // checker already holds, without a new check. The signal also fires when code changes the
    // tick, unless the box's signals are blocked.
    connect(m_autoUpgradeCheck, &QCheckBox::toggled, this, [this](bool on) {
        saveSettings();
        if (on)
            maybeStartAutoUpgradeAfterSuccessfulCheck();
    });
    return page;
}

// Starts a check or explains why none is sent. The tests run in a fixed order: a running download,
// a running check, then the time window, which applies only to checks the user asked for.
// Automatic checks neither obey the window nor move its start. The answer comes back through
// onAppUpdateCheckCompleted(), or the watchdog gives up on it.
void SettingsDialog::startUpdateCheck(bool userInitiated)
{
    if (!m_updateChecker) {
        qWarning() << "[Screenshot] startUpdateCheck aborted: appUpdateChecker is null";
        applySummary(QStringLiteral("error"), "ui.updateNotReady", trs("ui.tryAgainLater"));
        return;
    }
    // While a package is downloading, the summary and the progress bar belong to the download; a
    // check would replace them with its own state.
    if (m_updateChecker->isDownloadInProgress())
        return;
    // A second call during a check only shows the checking state again. The watchdog is not
    // restarted and the user's time window does not move, so repeated clicks cannot stretch the
    // wait.
    if (m_updateCheckInProgress) {
        setUpdateCheckingUi(true);
        return;
    }
    if (userInitiated) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Zero means the user has not checked yet. With the last check at 100000, a click at
        // 159999 is 59999 ms later and is answered from the last result; a click at 160000 goes on
        // to a new request.
        if (m_lastUserUpdateCheckMs > 0 && now - m_lastUserUpdateCheckMs <= kUserCheckWindowMs) {
            answerFromLastCheck();
            return;
        }
        m_lastUserUpdateCheckMs = now;
    }
    // Everything is in place before the request: the checker may answer from inside the call.
    m_updateCheckInProgress = true;
    setUpdateCheckingUi(true);
    // The timer is made on first use and then reused; start() begins the full wait again for each
    // new check.
    if (!m_updateCheckWatchdog) {
        m_updateCheckWatchdog = new QTimer(this);
        m_updateCheckWatchdog->setSingleShot(true);
        connect(m_updateCheckWatchdog, &QTimer::timeout, this, &SettingsDialog::onUpdateCheckWatchdogTimeout);
    }
    m_updateCheckWatchdog->start(kWatchdogMs);
    // When the checker is already busy with a check begun elsewhere, no second request is sent.
    // The page waits for that one under the same flag and watchdog.
    if (!m_updateChecker->isCheckInProgress())
        m_updateChecker->checkForUpdates(userInitiated);
}

// With false this only stops the watchdog. It does not replace the "checking" summary, which is
// left to the code that knows the outcome.
void SettingsDialog::setUpdateCheckingUi(bool checking)
{
    if (!checking) {
        stopUpdateCheckWatchdog();
        return;
    }
    // The bar is reset only when no download is using it, or its progress would jump back to zero.
    if (!m_updateChecker || !m_updateChecker->isDownloadInProgress()) {
        if (m_updateProgressBar) {
            m_updateProgressBar->hide();
            m_updateProgressBar->setRange(0, 100);
            m_updateProgressBar->setValue(0);
        }
    }
    // The earlier offer is withdrawn while its replacement is being fetched; refreshUpdatePage()
    // brings the button back if there is still something to offer.
    if (m_updatePrimaryButton) {
        m_updatePrimaryButton->hide();
        m_updatePrimaryButton->setEnabled(false);
    }
    applySummary(QStringLiteral("checking"), "ui.checkingUpdates", QString());
}

void SettingsDialog::stopUpdateCheckWatchdog()
{
    if (m_updateCheckWatchdog)
        m_updateCheckWatchdog->stop();
}

void SettingsDialog::onUpdateCheckWatchdogTimeout()
{
    if (!m_updateCheckInProgress) {
        qWarning() << "[Screenshot] update check watchdog timeout ignored: no update check in progress";
        return;
    }
    // Cleared so that the next startUpdateCheck() is not taken for a repeat of this one. An answer
    // that arrives after the timeout is still accepted, because onAppUpdateCheckCompleted() does
    // not test the flag.
    m_updateCheckInProgress = false;
    stopUpdateCheckWatchdog();
    applySummary(QStringLiteral("error"), "ui.checkUpdateTimeout", trs("ui.checkNetwork"));
    // Only the buttons are brought up to date; passing false leaves the timeout message in place.
    refreshUpdatePage(false);
}

// Ends a check, whether the checker reports it or answerFromLastCheck() replays an earlier
// success. Success shows the result and may open the update dialog. Failure becomes either a
// rate-limit notice over the last known result or an error summary.
void SettingsDialog::onAppUpdateCheckCompleted(bool ok, const QString& message)
{
    m_updateCheckInProgress = false;
    stopUpdateCheckWatchdog();
    if ((!m_updateChecker || !m_updateChecker->isDownloadInProgress()) && m_updateProgressBar) {
        m_updateProgressBar->hide();
        m_updateProgressBar->setRange(0, 100);
        m_updateProgressBar->setValue(0);
    }
    // Set before any refresh, because refreshUpdatePage() reads it to decide whether the old offer
    // may still be shown.
    m_lastCheckSucceeded = ok;
    if (ok) {
        // The "checking" summary had marked itself as newer than the result. Without clearing that
        // mark, the refresh would draw "checking" again instead of the answer.
        m_summaryNewerThanResult = false;
        refreshUpdatePage(true);
        // The request made by openUpdatePageAndCheck() counts for one check, so it is dropped here
        // and on failure. It opens the dialog even with automatic upgrades off; the tick then only
        // selects which entry the dialog starts with.
        if (m_openUpdateDialogAfterCheck) {
            m_openUpdateDialogAfterCheck = false;
            presentAppUpdateDialog(m_autoUpgradeCheck && m_autoUpgradeCheck->isChecked());
        } else {
            maybeStartAutoUpgradeAfterSuccessfulCheck();
        }
        return;
    }
    m_openUpdateDialogAfterCheck = false;
    // The checker reports "too frequent" only in its text. The user's time window starts again
    // from now, so further clicks are answered locally. If an earlier result exists, the page is
    // redrawn from it to restore its buttons, and the notice then takes the place of the summary.
    // That notice has the state "idle", not "error", so later refreshes keep the offer visible.
    if (message.contains(QStringLiteral("过于频繁"))) {
        m_lastUserUpdateCheckMs = QDateTime::currentMSecsSinceEpoch();
        if (m_updateChecker) {
            const AppUpdateCheckResult last = m_updateChecker->lastResult();
            if (!last.releaseVersion.isEmpty() || last.updateAvailable) {
                m_summaryNewerThanResult = false;
                refreshUpdatePage(true);
                applySummary(QStringLiteral("idle"), "update.summaryTitle", trs("update.rateLimited"));
                return;
            }
        }
    }
    if (message.isEmpty())
        return;
    UpdateFailureText failure =
        UpdateSummary::failureText(UpdateSummary::checkFailure(m_updateChecker, message), "ui.checkUpdateFailed");
    // Messages that mention a token, a login or an expiry are replaced by the general failure
    // heading and a hint to try again later. The match is made on the message text, so a change in
    // the checker's wording can change which failures are caught.
    if (message.contains(QLatin1String("token"), Qt::CaseInsensitive) ||
        message.contains(QStringLiteral("登录"), Qt::CaseInsensitive) || message.contains(QStringLiteral("失效")))
        failure = {"ui.checkUpdateFailed", trs("ui.tryAgainLater")};
    applySummary(QStringLiteral("error"), failure.headingKey, failure.reason);
}

// Brings the page in line with the checker's last result. With applySummaryNow false only the
// buttons change, which lets callers keep a message they have set or are about to set. During a
// download the summary is left alone in either case.
void SettingsDialog::refreshUpdatePage(bool applySummaryNow)
{
    if (!m_updateWorkspace) {
        qWarning() << "[Screenshot] refreshUpdatePage aborted: updateWorkspace is null";
        return;
    }
    if (!m_updateChecker) {
        qWarning() << "[Screenshot] refreshUpdatePage aborted: appUpdateChecker is null";
        return;
    }
    const AppUpdateCheckResult result = m_updateChecker->lastResult();
    const QString offered = unifiedReleaseVersion(result);
    const QString current = QCoreApplication::applicationVersion();
    // A negative comparison means the running version is older than the offered one, as with 1.2.0
    // against 1.3.0. If either version is unknown, the comparison is skipped and result.upgradable
    // alone decides.
    const bool offer = (!offered.isEmpty() && !current.isEmpty() && UpdateSummary::compareVersionStrings(current, offered) < 0) ||
                       result.upgradable;
    // An offer without an address cannot be downloaded from here, so the button stays hidden. An
    // address of nothing but blanks counts as none.
    const bool canUpgrade = offer && !result.downloadUrl.trimmed().isEmpty();
    const bool downloading = m_updateChecker->isDownloadInProgress();
    // Only an answer tells whether this version is the latest, and only until something newer
    // happened: a failed check stays failed.
    if (applySummaryNow && !downloading) {
        if (m_summaryNewerThanResult && m_shownUpdateSummary) {
            applyUpdateSummary(m_shownUpdateSummary());
        } else if (m_updateChecker->hasCheckResult()) {
            // The closure holds its own copy of the result, so a later redraw still describes the
            // answer that was shown, even if the checker has moved on.
            m_shownUpdateSummary = [this, result] { return buildUpdateSummary(result); };
            applyUpdateSummary(m_shownUpdateSummary());
        } else {
            applySummary(QStringLiteral("idle"), "update.noCheckYet", QString());
            // applySummary() has just marked this text as newer than any result. Having no check
            // yet is not news, so the mark is taken back and the first result can replace it.
            m_summaryNewerThanResult = false;
        }
    }
    // A check that failed after the result is the page's news: the result's offer is not shown
    // under it (a failed download or hand-off keeps it, to try again).
    const bool checkFailedSince = !m_lastCheckSucceeded && m_summaryNewerThanResult && m_shownUpdateSummary
                                  && m_shownUpdateSummary().state == QLatin1String("error");
    if (m_updatePrimaryButton) {
        // During a download the button remains visible but disabled, so the row does not shift and
        // a second start is not possible from it.
        m_updatePrimaryButton->setVisible(canUpgrade && !checkFailedSince);
        m_updatePrimaryButton->setEnabled(!downloading && !result.downloadUrl.isEmpty());
        m_updatePrimaryButton->setIcon(QIcon());
    }
    if (m_updateManualLink)
        m_updateManualLink->setEnabled(!downloading);
}

void SettingsDialog::onAppUpdateDownloadProgress(qint64 received, qint64 total)
{
    if (!m_updateProgressBar) {
        qWarning() << "[Screenshot] onAppUpdateDownloadProgress aborted: update progress bar is null";
        return;
    }
    m_updateProgressBar->show();
    if (total <= 0) {
        // An unknown total gives the range 0 to 0, which QProgressBar shows as a busy indicator
        // without a percentage.
        m_updateProgressBar->setRange(0, 0);
    } else {
        m_updateProgressBar->setRange(0, 100);
        // Full only once the package is saved and checked.
        m_updateProgressBar->setValue(int(qBound(qint64(0), received * 100 / total, qint64(99))));
    }
    applySummary(QStringLiteral("upgrading"), "ui.downloadingPackage", QString());
}

AppUpdateDialog* SettingsDialog::appUpdateDialog() const
{
    return m_appUpdateDialog.data();
}

// Returns the one update dialog that all settings windows share through the two statics. It has no
// parent, so it outlives the settings window that asked for it. A different checker means a new
// dialog, since each is built around its checker. m_appUpdateDialog is only this window's
// reference to the shared dialog.
AppUpdateDialog* SettingsDialog::ensureAppUpdateDialog()
{
    static QPointer<AppUpdateDialog> shared;
    static AppUpdateChecker* sharedChecker = nullptr;
    if (!shared || sharedChecker != m_updateChecker) {
        delete shared;
        shared = new AppUpdateDialog(m_updateChecker, nullptr);
        // Closing the update dialog as the last visible window must not end the program.
        shared->setAttribute(Qt::WA_QuitOnClose, false);
        sharedChecker = m_updateChecker;
        // The dialog goes away together with its checker. The QPointer then turns null and the
        // next call builds a new dialog; sharedChecker is only compared, never followed.
        if (m_updateChecker)
            connect(m_updateChecker, &QObject::destroyed, shared, [] { delete shared.data(); });
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, shared, &QObject::deleteLater);
    }
    m_appUpdateDialog = shared;
    return shared;
}

void SettingsDialog::onAppUpgradeReady(const QString&)
{
    if (m_updateProgressBar)
        m_updateProgressBar->hide();
    // Downloaded and checked, not installed: the installer has yet to run.
    applySummary(QStringLiteral("upgrading"), "update.readyToInstall", QString());
    AppUpdateDialog* dialog = ensureAppUpdateDialog();
    hide();
    // The dialog is shown directly, not through present(), so no entry is chosen at this point.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Handles the three ends of an upgrade: success quits the program, a pause or cancel goes to
// showDownloadStopped(), and a failure is reported both on the page and in a message box. The
// buttons are refreshed first, without the summary, so that each branch can set its own text.
void SettingsDialog::onAppUpgradeFinished(bool ok, const QString& message)
{
    if (m_updateProgressBar) {
        m_updateProgressBar->hide();
        m_updateProgressBar->setRange(0, 100);
    }
    refreshUpdatePage(false);
    if (ok) {
        applySummary(QStringLiteral("upToDate"), "ui.upgrading", QString());
        quitSoon();
        return;
    }
    const AppUpdateFailure parts = UpdateSummary::upgradeFailure(m_updateChecker, message);
    if (parts.cancelled) {
        showDownloadStopped();
        return;
    }
    const QString reason = UiLanguage::trChinese(message);
    const UpdateFailureText failure = UpdateSummary::failureText(parts, "ui.upgradeFailed");
    applySummary(QStringLiteral("error"), failure.headingKey,
                 failure.reason.isEmpty() ? trs("ui.tryAgainLater") : failure.reason);
    // The box carries the checker's whole message, translated, while the page has the shorter
    // heading and reason. Each has its own fallback, so an empty message still produces a readable
    // text.
    ScreenshotNonModal::showWarning(this, trs("update.title"),
                                    reason.isEmpty() ? trs("ui.upgradeFailedLater") : asPlainMessage(reason));
}

bool SettingsDialog::presentAppUpdateDialog(bool autoUpgrade)
{
    return presentUpdateOffer(autoUpgrade ? AppUpdateDialog::Entry::AutoUpgrade : AppUpdateDialog::Entry::Prompt);
}

bool SettingsDialog::presentUpdateOffer(AppUpdateDialog::Entry entry)
{
    if (!m_updateChecker)
        return false;
    AppUpdateDialog* dialog = ensureAppUpdateDialog();
    const bool shown = dialog->present(entry);
    // The dialog may decline to appear. The settings window is hidden only when it did, or the
    // user would be left with no window at all.
    if (shown)
        hide();
    return shown;
}

void SettingsDialog::answerFromLastCheck()
{
    // No new request so soon, yet the user learns where things stand: the last check's result
    // (and its offer, as after any check), or, when that check failed, why nothing was sent.
    if (m_lastCheckSucceeded && m_updateChecker->hasCheckResult()) {
        // Replaying the success through the normal path also serves a waiting request to open the
        // dialog and the automatic upgrade. The caller has already made sure that the checker is
        // not null.
        onAppUpdateCheckCompleted(true, QString());
        return;
    }
    applySummary(QStringLiteral("idle"), "update.summaryTitle", trs("update.rateLimited"));
}

void SettingsDialog::showDownloadStopped()
{
    // The user paused or cancelled in the update window, which says so itself; nothing failed.
    const bool paused =
        m_appUpdateDialog && m_appUpdateDialog->downloadState() == AppUpdateDialog::DownloadState::Paused;
    if (paused) {
        applySummary(QStringLiteral("idle"), "update.downloadPaused", QString());
        return;
    }
    // After a cancel the "downloading" text is out of date, so the last result takes the summary
    // back, together with its offer.
    m_summaryNewerThanResult = false;
    refreshUpdatePage(true);
}

void SettingsDialog::maybeStartAutoUpgradeAfterSuccessfulCheck()
{
    if (m_autoUpgradeCheck && m_autoUpgradeCheck->isChecked()) {
        presentAppUpdateDialog(true);
        return;
    }
    qWarning() << "[Screenshot] maybeStartAutoUpgradeAfterSuccessfulCheck skipped: auto upgrade not enabled";
}

void SettingsDialog::onAutoUpgradeClicked()
{
    if (!m_updateChecker) {
        qWarning() << "[Screenshot] onAutoUpgradeClicked aborted: appUpdateChecker is null";
        return;
    }
    if (m_updateChecker->isDownloadInProgress()) {
        presentAppUpdateDialog(true);
        return;
    }
    // With a download address the upgrade flow starts; without one the user is told why nothing
    // happens. A download already running was handled above and only brings its dialog forward.
    if (!m_updateChecker->lastResult().downloadUrl.isEmpty()) {
        startAutoUpgradeFlow(true);
        return;
    }
    applySummary(QStringLiteral("error"), "ui.cannotAutoUpgrade", trs("ui.noDownloadUrl"));
}

void SettingsDialog::startAutoUpgradeFlow(bool userInitiated)
{
    if (!m_updateChecker) {
        qWarning() << "[Screenshot] startAutoUpgradeFlow aborted: appUpdateChecker is null";
        return;
    }
    if (m_updateChecker->isDownloadInProgress()) {
        presentAppUpdateDialog(true);
        return;
    }
    const AppUpdateCheckResult result = m_updateChecker->lastResult();
    if (!result.updateAvailable || result.downloadUrl.isEmpty())
        return;
    // Asked for by the user: shown also for a version the user once skipped.
    if (!presentUpdateOffer(userInitiated ? AppUpdateDialog::Entry::Requested : AppUpdateDialog::Entry::AutoUpgrade)) {
        qWarning() << "[Screenshot] startAutoUpgradeFlow aborted: update dialog was not shown";
        return;
    }
    if (m_updateProgressBar) {
        m_updateProgressBar->show();
        // Busy without a percentage until onAppUpdateDownloadProgress() reports a known total.
        m_updateProgressBar->setRange(0, 0);
    }
    applySummary(QStringLiteral("upgrading"), "ui.downloadingPackage", QString());
    // Runs last so that the buttons follow the checker's state after the dialog was presented;
    // false keeps the "downloading" summary.
    refreshUpdatePage(false);
}

void SettingsDialog::onManualUpgradeClicked()
{
    if (!m_updateChecker) {
        qWarning() << "[Screenshot] onManualUpgradeClicked aborted: appUpdateChecker is null";
        return;
    }
    m_updateChecker->openManualUpgrade();
}

void SettingsDialog::openUpdatePageAndCheck()
{
    if (!m_navList) {
        qWarning() << "[Screenshot] openUpdatePageAndCheck aborted: navList is null";
        return;
    }
    for (int row = 0; row < m_navList->count(); ++row) {
        // The page is found by the key stored in its item, not by its position, so the navigation
        // rows can be reordered freely.
        if (m_navList->item(row)->data(Qt::UserRole).toString() == QLatin1String("update")) {
            m_navList->setCurrentRow(row);
            // Has to be set before the check starts, because startUpdateCheck() can answer from
            // the last result before it returns.
            m_openUpdateDialogAfterCheck = true;
            startUpdateCheck(true);
            return;
        }
    }
    qWarning() << "[Screenshot] openUpdatePageAndCheck aborted: update nav item missing";
}
