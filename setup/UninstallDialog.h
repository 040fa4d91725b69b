#pragma once

#include "InstallEngine.h"
#include "SetupCommandLine.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace lmScreenSetup {

class SetupWorkThread;
class SuccessBadgeWidget;
class SetupStyledCheckBox;

// The interactive uninstaller: confirmation with three optional removals, progress while the
// work runs on a work thread, then the outcome. It never calls the engine itself: the work
// function gets the user's choices and a progress callback. While the work runs, Escape and the
// close button do nothing.
class UninstallDialog : public QDialog
{
    Q_OBJECT

public:
    using ExtraChoices = lmScreenSetup::ExtraChoices;
    using WorkFunction = std::function<InstallResult(const ExtraChoices& choices, const InstallProgress& progress)>;
    enum Phase { ConfirmPhase = 0, RunningPhase, FinishedPhase };

    explicit UninstallDialog(const QString& installDir, QWidget* parent = nullptr);
    ~UninstallDialog() override;

    // Runs the dialog; the process exit code. Once the work has ended that is its outcome (0 or
    // 1) however the window is closed; before it, 0 (the user cancelled and nothing changed).
    int execWithWorker(WorkFunction work);
    // The same without a modal loop, for callers that run their own.
    void setWorker(WorkFunction work);
    int resultCode() const { return m_resultCode; }
    bool workEnded() const { return m_phase == FinishedPhase; }

    ExtraChoices currentChoices() const;
    int phase() const { return m_phase; }
    void setProgress(int step, int total, const QString& text);

    static QString buildFinishedSubtitle(bool ok, const QString& error);
    // `removed`: the removals that left nothing behind; `kept`: what stayed in the installation
    // folder; `keptFolders`: capture folders that stayed for the user's files in them.
    static QString buildFinishedDetail(bool ok, const ExtraChoices& removed, const QStringList& kept = {},
                                       const QStringList& keptFolders = {});

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void applyStyleSheet();
    void buildUi();
    QWidget* buildConfirmPage();
    QWidget* buildProgressPage();
    QWidget* buildFinishPage();
    QWidget* buildFooter();
    void switchToConfirmPage();
    void switchToProgressPage(const QString& status);
    void switchToFinishedPage(bool ok, const QString& subtitle, const QString& detail);
    void updateFooterForPhase();
    void onUninstallClicked();

    QString m_installDir;
    bool m_hasScreenshotFolders = false;
    bool m_hasRecordingFolders = false;
    int m_phase = ConfirmPhase;
    int m_resultCode = 0;
    WorkFunction m_work;
    SetupWorkThread* m_thread = nullptr;

    QStackedWidget* m_pages = nullptr;
    SetupStyledCheckBox* m_userDataBox = nullptr;
    SetupStyledCheckBox* m_screenshotBox = nullptr;
    SetupStyledCheckBox* m_recordingBox = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_uninstallButton = nullptr;
    QPushButton* m_busyButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QLabel* m_progressTitle = nullptr;
    QLabel* m_percentLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    SuccessBadgeWidget* m_badge = nullptr;
    QLabel* m_finishTitle = nullptr;
    QLabel* m_finishSubtitle = nullptr;
    QLabel* m_finishDetail = nullptr;
};

} // namespace lmScreenSetup
