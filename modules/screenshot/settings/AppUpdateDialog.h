#pragma once

#include <QDialog>

class AppUpdateChecker;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
struct AppUpdateCheckResult;
struct AppUpdateFailure;

namespace SettingsUi {
class SettingsStyledCheckBox;
}

// Walks the user through an offered update: what is new, the download with speed and time
// left, a short installing animation, and the launch of the installer. The settings dialog
// creates it once, without a parent, and keeps it; closing it only hides it.
//
// Sources: AppUpdateDialog.cpp (behaviour), AppUpdateDialogPages.cpp (style and pages).
class AppUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Page { Discover = 0, Download = 1, Installing = 2, Ready = 3 };
    // Requested: the user asked for the offer (the Updates page's button); it shows also for a
    // version the user skipped, and downloads at once only with automatic upgrades on.
    enum class Entry { Prompt = 0, AutoUpgrade = 1, Requested = 2 };
    // What the download page says: its heading, its bar and its button follow it.
    enum class DownloadState { Downloading, Paused, Failed };

    AppUpdateDialog(AppUpdateChecker* checker, QWidget* parent);
    ~AppUpdateDialog() override;

    // True when the dialog now shows the offer (or the download).
    bool present(Entry entry);
    static QString productTitle();
    void setPage(Page page);
    Page currentPage() const;
    DownloadState downloadState() const { return m_downloadState; }

    static QString formatBytes(qint64 bytes);
    static QString formatEta(qint64 received, qint64 total, qint64 bytesPerSecond);

    void updateDownloadProgress(qint64 received, qint64 total);
    void onUpgradeReady(const QString& setupPath);
    void onUpgradeFinished(bool ok, const QString& message);
    // A failed download or hand-off in its parts; a cancellation only moves the offer back.
    void onUpgradeFailed(const AppUpdateFailure& failure);
    void onUpgradeNow();
    void onOpenChangelog();
    void onSkipVersion();
    void onRemindLater();
    void onPauseOrResume();
    void onCancelDownload();
    void onRestartNow();
    void onLaterReady();
    void onInstallProgressTick();
    // The ready page's package line: size, and the check that was made (SHA-256) if any.
    void refreshReadyMeta(const AppUpdateCheckResult& result, const QString& = QString());

private:
    void applyStyleSheet();
    void buildUi();
    QWidget* buildDiscoverPage();
    QWidget* buildDownloadPage();
    QWidget* buildInstallingPage();
    QWidget* buildReadyPage();
    void rebuildChangelog(const AppUpdateCheckResult& result);
    void refreshDiscoverMeta(const AppUpdateCheckResult& result);
    void syncAutoDownloadCheck();
    void stopInstallProgressTimer();
    void startApplyUpdateProgress();
    QString offeredVersion() const;
    // Heading, bar colour, size line and button of the download page; the heading key only for
    // a failure (download failed, or the installer did not start).
    void showDownloadState(DownloadState state, const char* failureHeadingKey = nullptr);
    // The line under the heading: where the package comes from, and what its download does.
    void showDownloadSource();
    void showReceived(bool exact);
    QString verifiedText() const;

    AppUpdateChecker* m_checker = nullptr;
    QStackedWidget* m_pages = nullptr;
    bool m_paused = false;
    // The failure on show needs a download by hand: the button opens the download page.
    bool m_byHandOnly = false;
    qint64 m_lastSampleMs = 0;
    qint64 m_lastSampleBytes = 0;
    qint64 m_bytesPerSecond = 0;
    QTimer* m_installProgressTimer = nullptr;
    int m_installProgressActive = 0;
    int m_installProgressPercent = 0;
    DownloadState m_downloadState = DownloadState::Downloading;
    qint64 m_receivedBytes = 0; // the last progress report: what arrived of how much
    qint64 m_totalBytes = 0;

    QLabel* m_versionLabel = nullptr;
    QLabel* m_discoverMetaLabel = nullptr;
    QWidget* m_changelogContainer = nullptr;
    QVBoxLayout* m_changelogLayout = nullptr;
    SettingsUi::SettingsStyledCheckBox* m_autoDownloadCheck = nullptr;
    QPushButton* m_fullChangelogButton = nullptr;
    QLabel* m_downloadHeadline = nullptr;
    QLabel* m_downloadSourceLabel = nullptr;
    QProgressBar* m_downloadProgressBar = nullptr;
    QLabel* m_downloadSizeLabel = nullptr;
    QLabel* m_downloadTimeLabel = nullptr;
    QLabel* m_downloadErrorLabel = nullptr; // its own line: a reason never runs into the progress
    QPushButton* m_pauseButton = nullptr;
    QLabel* m_installTitleLabel = nullptr;
    QLabel* m_installSubtitleLabel = nullptr;
    QProgressBar* m_installProgressBar = nullptr;
    QLabel* m_installStatusLabel = nullptr;
    QLabel* m_installPercentLabel = nullptr;
    QLabel* m_readyPackageLabel = nullptr;
    QLabel* m_readyTimeLabel = nullptr;
};
