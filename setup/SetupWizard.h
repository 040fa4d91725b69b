#pragma once

#include "InstallEngine.h"

#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace lmScreenSetup {

class PathLineEdit;
class SetupStyledCheckBox;
class SetupWorkThread;
class FinishIconWidget;

// The interactive installer: folder and options, confirmation, progress, outcome. It proposes
// the folder of an existing installation; another folder gets a copy without menu, desktop,
// uninstall or autostart entries, and the page says so. The install runs on a work thread;
// while it runs the wizard cannot be closed. While the first page shows,
// it looks every 800 ms for the main program running from the chosen folder (the one the install
// replaces) and blocks Next while it runs; a copy in another folder runs on untouched until Finish
// would start the installed program beside it.
class SetupWizard : public QDialog
{
    Q_OBJECT

public:
    enum Page { DirectoryPage = 0, ConfirmPage, ProgressPage, FinishPage };

    explicit SetupWizard(QWidget* parent = nullptr);
    ~SetupWizard() override;

    InstallOptions collectOptions() const;
    int currentPage() const;
    bool isWorking() const;
    // The process's exit code: 1 after a failed install, else 0.
    int exitCode() const { return m_installFailed ? 1 : 0; }
    QString installedDirectory() const { return m_installedDir; }

public slots:
    void reject() override;

private slots:
    void browseInstallDirectory();
    void validateBeforeInstall();
    void refreshRunningState();
    void closeRunningApp();
    void refreshConfirmPage();
    void refreshCopyNote();
    void onNextClicked();
    void onBackClicked();
    void onWizardFinished(int result);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setCurrentPage(int index);
    void updateFooterButtons();
    void showInstallFailure(const QString& detail);
    void onInstallProgress(int step, int total, const QString& text);
    void onInstallFinished(const InstallResult& result);
    void onCloseFinished(const InstallResult& result);
    // Finish: with the launch box ticked while a copy of the program runs from another folder,
    // the user chooses between that copy and the one just installed.
    void finishInstall();
    void closeOtherCopy();
    void backToConfirmPage();
    void fitToContent();
    void warn(const QString& text);
    // The folder the files will go to, as the install resolves it; empty while it cannot.
    QString targetDirectory() const;
    bool isTargetRunning() const;
    void critical(const QString& title, const QString& text);

    QWidget* buildDirectoryPage();
    QWidget* buildConfirmPage();
    QWidget* buildProgressPage();
    QWidget* buildFinishPage();
    void buildBannerAndFooter();

    QStackedWidget* m_pages = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_cancelButton = nullptr;

    PathLineEdit* m_pathEdit = nullptr;
    SetupStyledCheckBox* m_startMenuBox = nullptr;
    SetupStyledCheckBox* m_desktopBox = nullptr;
    QFrame* m_warningBanner = nullptr;
    QLabel* m_warningLabel = nullptr;
    QPushButton* m_closeAppButton = nullptr;
    // Shown while the chosen folder is not the installation the uninstall entry names: the
    // install there is a copy without entries, so the entry options do not apply.
    QLabel* m_copyNote = nullptr;
    bool m_entriesWanted[2] = {true, true};

    QLabel* m_confirmPathValue = nullptr;
    QLabel* m_confirmStartMenuValue = nullptr;
    QLabel* m_confirmDesktopValue = nullptr;

    QLabel* m_statusLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;

    QLabel* m_finishTitle = nullptr;
    QLabel* m_finishSubtitle = nullptr;
    FinishIconWidget* m_finishIcon = nullptr;
    QFrame* m_finishCard = nullptr;
    QLabel* m_finishPath = nullptr;
    SetupStyledCheckBox* m_launchBox = nullptr;
    SetupStyledCheckBox* m_autoStartBox = nullptr;

    QTimer* m_pollTimer = nullptr;
    SetupWorkThread* m_work = nullptr;
    bool m_lastRunning = false;
    bool m_closing = false;
    bool m_installSucceeded = false;
    bool m_installing = false;
    bool m_installFailed = false;
    QString m_installedDir;
};

} // namespace lmScreenSetup
