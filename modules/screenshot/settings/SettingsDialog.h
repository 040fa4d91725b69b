#pragma once

#include "UpdateSummary.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QPointer>

class AccountNetworkFacade;
class AppUpdateChecker;
class AppUpdateDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSettings;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class ScreenNetApiInterface;
struct WechatOaBrand;

namespace SettingsUi {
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
// SettingsDialogInfoPages.cpp (the pages).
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

signals:
    void shortcutSettingsSaved();
    void uiLanguageChanged();
    void accountSessionReady();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void applySettingsNavListHeight();
    // The side column is 150 px wide, wider where the labels of the current language need it.
    void fitSettingsSidePanels();
    // Every shortcut field starts at the same x, whatever the length of its action's name.
    void alignShortcutRows();
    void onNavRowChanged(int row);
    void installBlankAreaDragFilters();
    bool handleWindowDragMouseEvent(QObject* watched, QEvent* event);
    bool handleShortcutCaptureKey(QLineEdit* edit, QEvent* event);
    bool syncSettings(QSettings& settings);
    void storeFolder(QSettings& settings, QLineEdit* edit, const QString& key, bool screenshot,
                     const QString& language);

    QWidget* buildAccountPage();

    QWidget* buildShortcutActionsPage();
    void addShortcutActionRow(const QString& name, const QString& shortcut, bool enabled, bool userAdded);
    void populateDefaultShortcutActions();
    void applySavedShortcutSettings(QSettings& settings);

    QWidget* buildSystemPage();
    QWidget* createFolderRow(QWidget* parent, const char* key, QLabel*& label, QLineEdit*& edit,
                             QPushButton*& browse);
    void pickFolderFor(QLineEdit* edit, const char* titleKey);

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

    QWidget* buildNewFeaturePage();
    QWidget* buildBugReportPage();
    QWidget* buildAboutPage();

    SettingsUi::SettingsNavListWidget* m_navList = nullptr;
    QWidget* m_titleSidePanel = nullptr;
    QWidget* m_leftPanel = nullptr;
    QStackedWidget* m_pageStack = nullptr;
    QWidget* m_titleBar = nullptr;
    QLabel* m_windowTitleLabel = nullptr;
    bool m_windowDragging = false;
    QPoint m_windowDragOffset;

    // Account page (its flows belong to the account code).
    QLabel* m_accountPageTitle = nullptr;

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

    // Update page.
    // One for the whole process: it outlives this window, whose closing never stops a download.
    QPointer<AppUpdateDialog> m_appUpdateDialog;
    bool m_openUpdateDialogAfterCheck = false;
    bool m_updateCheckInProgress = false;
    qint64 m_lastUserUpdateCheckMs = 0;
    QTimer* m_updateCheckWatchdog = nullptr;
    QLabel* m_updatePageTitle = nullptr;
    QFrame* m_updateSummaryCard = nullptr;
    QLabel* m_updateSummaryTitle = nullptr;
    QLabel* m_updateSummaryDetail = nullptr;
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
    QLabel* m_bugReportWechatQr = nullptr;
    QLabel* m_bugReportWechatName = nullptr;
    QLabel* m_bugReportWechatHint = nullptr;
    QLabel* m_aboutPageTitle = nullptr;
    QLabel* m_aboutProductName = nullptr;
    QLabel* m_aboutVersionLabel = nullptr;
    QLabel* m_aboutWechatQr = nullptr;
    QLabel* m_aboutWechatName = nullptr;
    QLabel* m_aboutWechatHint = nullptr;

    ScreenNetApiInterface* m_api = nullptr;
    AccountNetworkFacade* m_accountFacade = nullptr;
    AppUpdateChecker* m_updateChecker = nullptr;
    bool m_suppressSettingsSave = false;
    bool m_lastSaveFailed = false;
};
