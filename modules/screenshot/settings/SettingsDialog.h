#pragma once

#include "AppUpdateDialog.h"
#include "CaptureFolderCheck.h"
#include "UpdateSummary.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class AccountNetworkFacade;
class AppUpdateChecker;
class QJsonObject;
class QNetworkReply;
class SettingsAccountFlows;
class SettingsAccountPage;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSettings;
class SettingsFile;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class ScreenNetApiInterface;
struct WechatOaBrand;

namespace SettingsUi {
class AccountTextLinkButton;
class LoginCycleLineEdit;
class LoginEmailComboBox;
class SettingsLanguageComboBox;
class SettingsNavListWidget;
class SettingsStyledCheckBox;
} // namespace SettingsUi

// The settings window of the screenshot module: a frameless rounded window with a navigation
// column and seven pages (account, shortcuts, system, updates, new features, bug report, about).
// Every change is written at once to "config/screenshot.ini".
//
// Sources: SettingsDialog.cpp (frame, load and save, language, dragging),
// SettingsDialogShortcuts.cpp, SettingsDialogSystem.cpp, SettingsDialogUpdate.cpp and
// SettingsDialogInfoPages.cpp (the pages), SettingsDialogAccount.cpp (the account page's state
// and surfaces; its widgets come from SettingsAccountPage, its requests from SettingsAccountFlows).
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    struct ShortcutActionRow
    {
        QString actionKey;
        bool userAdded = false;
        SettingsUi::SettingsStyledCheckBox* enabledCheck = nullptr;
        QLineEdit* shortcutEdit = nullptr;
        QWidget* rowWidget = nullptr;
    };

    SettingsDialog(QWidget* parent, ScreenNetApiInterface* api, AccountNetworkFacade* facade,
                   AppUpdateChecker* checker);
    ~SettingsDialog() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void loadSettings();
    void saveSettings();
    void applyUiLanguage();
    void retranslateSettingsUi();

    // Shortcut page.
    void refreshShortcutConflictHints();
    bool hasShortcutConflict() const;
    bool hasExternalShortcutConflict() const;
    // An enabled key that no key of the present keyboard produces.
    bool hasShortcutMissingFromKeyboard() const;
    void resetShortcutActionsToDefault();
    // Rows as the settings file holds them now (after the hotkeys had to keep an older key).
    void reloadShortcutSettings();
    const QList<ShortcutActionRow>& shortcutActionRows() const { return m_shortcutActionRows; }

    // Update page.
    void openUpdatePageAndCheck();
    bool presentAppUpdateDialog(bool autoUpgrade);
    void startUpdateCheck(bool userInitiated);
    void refreshUpdatePage(bool applySummary);
    AppUpdateDialog* appUpdateDialog() const;
    // The offered version of a result and the summary line (see UpdateSummary).
    QString unifiedReleaseVersion(const AppUpdateCheckResult& result) const;
    UpdateSummaryPresentation buildUpdateSummary(const AppUpdateCheckResult& result, const QString& = QString()) const;
    void applyUpdateSummary(const UpdateSummaryPresentation& presentation);

    // About page.
    void showUsageWizard();
    void showAboutThirdPartyDialog();
    void applyWechatOaBrandUi(const WechatOaBrand& brand);
    void refreshWechatOaBrand();

    // The last save could not be written (reported once per failure to the user).
    bool lastSaveFailed() const { return m_lastSaveFailed; }

    // Account page: surfaces.
    void enterAccountOrRequireWechatBind();
    void showWechatLogin();
    void showAccountLoginSurface();
    void showWechatQrLoginSurface();
    void openAccountLogin();
    void showWechatBind();
    void closeWechatBind();
    void applyWechatBindMandatoryUi();
    void showEmailUnbind();
    void showEmailBind();
    void showPasswordReset();
    void closeEmailUnbind();
    void closeEmailBind();
    void closePasswordReset();
    void stopWechatLoginPolling();
    void stopWechatBindPolling();
    bool isWechatLoginSurfaceActive() const;
    bool ensureAccountLegalAgreed(const std::function<void()>& continuation);
    bool isAccountLegalAgreed() const;
    bool isAccountIdentifierValid(const QString& text) const;
    void setAccountFeedback(QLabel* label, const QString& text, const QString& state) const;
    void storeWechatFeedback(const QString& text, const QString& state, bool alsoOnQrHint) const;

    // Account page: requests (the rest are SettingsAccountFlows's own).
    void loginWithEmailPassword(const QString& email, const QString& password, QLabel* feedback,
                                const std::function<void()>& onSuccess);
    void loginWithEmailCode(const QString& email, const QString& code, QLabel* feedback);
    bool handleAccountAuthExpired(QNetworkReply* reply, const QString& message);

    // Account page: QR codes.
    void showWechatQrCode(const QString& url);
    void showWechatQrScanned();
    void showWechatQrExpired();
    void showWechatBindQrCode(const QString& url);
    void showWechatBindExpired();
    void markWechatBoundLocally();

    // Account page: e-mail codes, their cool-down and the sign-in e-mail history.
    void sendEmailLoginCode(const QString& email, QLabel* feedback);
    void sendEmailRegisterCode(const QString& email, QLabel* feedback);
    void sendEmailBindCode(const QString& email, QPushButton* button, QLabel* feedback);
    void sendEmailUnbindCode(const QString& email, QPushButton* button, QLabel* feedback);
    void sendPasswordResetCode(const QString& email, QPushButton* button, QLabel* feedback);
    void startEmailCodeCooldown(QPushButton* button);
    void stopEmailCodeCooldown();
    void tickEmailCodeCooldown();
    int emailCodeCooldownSeconds() const { return m_emailCodeCooldownSeconds; }
    void restoreAccountLoginFormState();
    void refreshLoginEmailComboItems() const;
    QString currentLoginEmail() const;
    QStringList loadLoginEmailHistory() const;
    void appendLoginEmailHistory(const QString& email) const;
    void clearLoginEmailHistory();
    void persistAccountLoginPreferences(const QString& email) const;

    // Account page: the profile and the stored login.
    void showWechatAccount();
    void refreshWechatAccount();
    void loadWechatAvatar(const QString& url);
    void saveWechatLogin(const QJsonObject& data) const;
    void clearWechatLogin();
    int lmktProductId() const;
    QWidget* buildAccountPage();

    // Account page: state and widgets. The page's builder and handlers (SettingsAccountPage)
    // and its requests (SettingsAccountFlows) work on them directly, as the dialog's own
    // account methods do.
    ScreenNetApiInterface* m_apiClient = nullptr;
    AccountNetworkFacade* m_accountFacade = nullptr;
    SettingsAccountFlows* m_accountFlows = nullptr;
    QTimer* m_wechatLoginPollTimer = nullptr;
    QTimer* m_wechatBindPollTimer = nullptr;
    QTimer* m_emailCodeCooldownTimer = nullptr;
    // When the QR code on show (sign-in or binding) was shown, on the monotonic AccountClock;
    // -1 = none.
    qint64 m_wechatSessionStartedMs = -1;
    QString m_wechatLoginId;
    QString m_wechatBindLoginId;
    int m_wechatLoginGeneration = 0;
    int m_wechatBindGeneration = 0;
    int m_wechatLoginPollFailures = 0;
    int m_wechatBindPollFailures = 0;
    bool m_wechatLoginPollBusy = false;
    bool m_wechatBindPollBusy = false;
    bool m_wechatScannedReported = false;
    bool m_wechatBindMandatory = false;
    int m_emailCodeCooldownSeconds = 0;
    QPushButton* m_emailCodeCooldownButton = nullptr;
    bool m_emailCodeSending = false;
    bool m_emailLoginBusy = false;
    bool m_emailRegisterBusy = false;
    bool m_emailBindBusy = false;
    bool m_emailUnbindBusy = false;
    bool m_passwordResetBusy = false;
    QString m_lastProfileSignature;
    QString m_lastAvatarUrl;
    std::function<void()> m_refreshAccountActionStates;
    // The legal-agreement question is on screen: a second one is never opened beside it.
    bool m_accountLegalPromptOpen = false;

    // Account page: widgets (children of the page).
    QStackedWidget* m_accountModeStack = nullptr;
    QStackedWidget* m_loginSurfaceStack = nullptr;
    SettingsUi::AccountTextLinkButton* m_wechatBackToLoginButton = nullptr;
    QStackedWidget* m_wechatQrStack = nullptr;
    QLabel* m_wechatQrLabel = nullptr;
    QLabel* m_wechatQrHintLabel = nullptr;
    QLabel* m_wechatFeedbackLabel = nullptr;
    QWidget* m_thirdPartyLoginSection = nullptr;
    QLabel* m_loginMethodOneCaption = nullptr;
    QPushButton* m_wechatLoginEntryButton = nullptr;
    QLabel* m_loginMethodTwoCaption = nullptr;
    SettingsUi::LoginEmailComboBox* m_loginEmailCombo = nullptr;
    SettingsUi::LoginCycleLineEdit* m_loginPasswordInput = nullptr;
    SettingsUi::LoginCycleLineEdit* m_loginCodeInput = nullptr;
    QPushButton* m_loginCodeButton = nullptr;
    QPushButton* m_registerCodeButton = nullptr;
    QPushButton* m_resetCodeButton = nullptr;
    SettingsUi::SettingsStyledCheckBox* m_legalAgreementCheckBox = nullptr;
    QLabel* m_legalAgreementLabel = nullptr;
    QLabel* m_accountFeedbackLabel = nullptr;
    QLabel* m_avatarLabel = nullptr;
    QLabel* m_profileNameLabel = nullptr;
    QLabel* m_profileMetaLabel = nullptr;
    QLabel* m_profileFeedbackLabel = nullptr;
    QLabel* m_phoneValueLabel = nullptr;
    QLabel* m_emailValueLabel = nullptr;
    QPushButton* m_bindEmailButton = nullptr;
    QLabel* m_wechatValueLabel = nullptr;
    QPushButton* m_bindWechatButton = nullptr;
    QLabel* m_wechatBindCaptionLabel = nullptr;
    SettingsUi::AccountTextLinkButton* m_wechatBindBackButton = nullptr;
    QLabel* m_wechatBindQrLabel = nullptr;
    QLabel* m_wechatBindQrHintLabel = nullptr;
    QLabel* m_wechatBindFeedbackLabel = nullptr;
    QPushButton* m_wechatBindRefreshButton = nullptr;
    QPushButton* m_wechatBindCancelButton = nullptr;


signals:
    void shortcutSettingsSaved();
    // A shortcut field has the focus and takes the next key combination (true), or no longer.
    void shortcutRecordingChanged(bool recording);
    void uiLanguageChanged();
    void accountSessionReady();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void applySettingsNavListHeight();
    // Every shortcut field starts at the same x, whatever the length of its action's name.
    void alignShortcutRows();
    void setShortcutRecording(bool recording);
    // The title stays inside the side bar's width: a language's longer title is set smaller.
    void fitWindowTitle();
    void onNavRowChanged(int row);
    void installBlankAreaDragFilters();
    bool handleWindowDragMouseEvent(QObject* watched, QEvent* event);
    bool handleShortcutCaptureKey(QLineEdit* edit, QEvent* event);
    // A capture field holds its key in portable form and shows it in the UI language.
    static QString shortcutKeyOf(const QLineEdit* edit);
    static void setShortcutKey(QLineEdit* edit, const QString& portable);
    // Shows in the hint label why a pressed key was not taken (the text of `key`).
    void showUnusableShortcutHint(QLineEdit* edit, const char* key);
    // Whether an enabled row's key fails the test.
    bool anyEnabledShortcut(bool& warned, bool (*usable)(const QString&)) const;
    bool syncSettings(SettingsFile& settings);
    // Stores the field's folder, made if missing; a folder that cannot be used is left out and
    // `check` says why.
    void storeFolder(QSettings& settings, QLineEdit* edit, const QString& key, bool screenshot,
                     const QString& language, CaptureFolderCheck& check);

    void setupAccountState();
    void retranslateAccountTexts();
    void restoreEmailCodeCooldown();

    QWidget* buildShortcutActionsPage();
    void addShortcutActionRow(const QString& name, const QString& shortcut, bool enabled, bool userAdded);
    void populateDefaultShortcutActions();
    void applySavedShortcutSettings(QSettings& settings);

    QWidget* buildSystemPage();
    QWidget* createFolderRow(QWidget* parent, const char* key, QLabel*& label, QLineEdit*& edit,
                             QPushButton*& browse);
    void pickFolderFor(QLineEdit* edit, const char* titleKey);
    // Marks refused folder fields and says below them why, in the UI language.
    void showFolderRefusals();

    QWidget* buildUpdatePage();
    void setUpdateCheckingUi(bool checking);
    void stopUpdateCheckWatchdog();
    void onUpdateCheckWatchdogTimeout();
    void maybeStartAutoUpgradeAfterSuccessfulCheck();
    void startAutoUpgradeFlow(bool userInitiated);
    void onAppUpdateCheckCompleted(bool ok, const QString& message);
    void onAppUpdateDownloadProgress(qint64 received, qint64 total);
    void onAppUpgradeReady(const QString& setupPath);
    void onAppUpgradeFinished(bool ok, const QString& message);
    void onAutoUpgradeClicked();
    void onManualUpgradeClicked();
    void applySummary(const QString& state, const char* titleKey, const QString& detail);
    AppUpdateDialog* ensureAppUpdateDialog();
    bool presentUpdateOffer(AppUpdateDialog::Entry entry);
    // A user check too soon after the last one: its result again, or why nothing was sent.
    void answerFromLastCheck();
    // The download the user paused or cancelled: the line says paused, or shows the result again.
    void showDownloadStopped();

    // The official-account card of the bug-report and about pages.
    struct WechatContactCard
    {
        const char* keyPrefix = nullptr; // "bugReport", "about": its texts' keys
        QLabel* qr = nullptr;
        QLabel* name = nullptr;
        QLabel* hint = nullptr;
    };
    QFrame* buildWechatContactCard(QWidget* parent, const char* objectPrefix, const char* keyPrefix,
                                   WechatContactCard& card);

    QWidget* buildNewFeaturePage();
    QWidget* buildBugReportPage();
    QWidget* buildAboutPage();

    SettingsUi::SettingsNavListWidget* m_navList = nullptr;
    QStackedWidget* m_pageStack = nullptr;
    QWidget* m_titleBar = nullptr;
    QLabel* m_windowTitleLabel = nullptr;
    bool m_windowDragging = false;
    QPoint m_windowDragOffset;

    // Shortcut page.
    QLabel* m_shortcutPageTitle = nullptr;
    QPushButton* m_restoreShortcutDefaultsButton = nullptr;
    QVBoxLayout* m_shortcutActionsListLayout = nullptr;
    QList<ShortcutActionRow> m_shortcutActionRows;
    SettingsUi::SettingsStyledCheckBox* m_disableInFullscreenCheck = nullptr;
    QLabel* m_shortcutConflictHintLabel = nullptr;

    // System page.
    QLabel* m_systemPageTitle = nullptr;
    SettingsUi::SettingsLanguageComboBox* m_languageCombo = nullptr;
    QLabel* m_languageSectionLabel = nullptr;
    QLabel* m_startupSectionLabel = nullptr;
    QLabel* m_exportSectionLabel = nullptr;
    SettingsUi::SettingsStyledCheckBox* m_autoStartCheck = nullptr;
    QLabel* m_screenshotDirLabel = nullptr;
    QLineEdit* m_screenshotDirEdit = nullptr;
    QPushButton* m_screenshotDirBrowse = nullptr;
    QLabel* m_recordingDirLabel = nullptr;
    QLineEdit* m_recordingDirEdit = nullptr;
    QPushButton* m_recordingDirBrowse = nullptr;
    CaptureFolderCheck m_screenshotDirCheck;
    CaptureFolderCheck m_recordingDirCheck;
    QLabel* m_folderRefusalLabel = nullptr;

    // Update page.
    // One for the whole process: it outlives this window, whose closing never stops a download.
    QPointer<AppUpdateDialog> m_appUpdateDialog;
    bool m_openUpdateDialogAfterCheck = false;
    bool m_updateCheckInProgress = false;
    qint64 m_lastUserUpdateCheckMs = 0;
    // The last check this page heard of brought an answer.
    bool m_lastCheckSucceeded = false;
    QTimer* m_updateCheckWatchdog = nullptr;
    QLabel* m_updatePageTitle = nullptr;
    QFrame* m_updateSummaryCard = nullptr;
    QLabel* m_updateSummaryTitle = nullptr;
    QLabel* m_updateSummaryDetail = nullptr;
    // Makes the summary line on show again in the UI language of the moment.
    std::function<UpdateSummaryPresentation()> m_shownUpdateSummary;
    // The line shows something that happened after the last check result (a failure, a running
    // check, a download): opening the page again keeps it instead of the older result.
    bool m_summaryNewerThanResult = false;
    QFrame* m_updateWorkspace = nullptr;
    QProgressBar* m_updateProgressBar = nullptr;
    QPushButton* m_updatePrimaryButton = nullptr;
    QPushButton* m_updateManualLink = nullptr;
    SettingsUi::SettingsStyledCheckBox* m_autoUpgradeCheck = nullptr;

    // New-feature, bug-report and about pages.
    QLabel* m_newFeaturePageTitle = nullptr;
    QLabel* m_newFeatureBody = nullptr;
    QPushButton* m_newFeatureEmailButton = nullptr;
    QLabel* m_bugReportPageTitle = nullptr;
    WechatContactCard m_bugReportWechat;
    QLabel* m_aboutPageTitle = nullptr;
    QLabel* m_aboutProductName = nullptr;
    QLabel* m_aboutVersionLabel = nullptr;
    WechatContactCard m_aboutWechat;

    AppUpdateChecker* m_updateChecker = nullptr;
    bool m_suppressSettingsSave = false;
    bool m_shortcutRecording = false;
    bool m_lastSaveFailed = false;
};
