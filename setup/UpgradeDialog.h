#pragma once

#include "InstallEngine.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace lmScreenSetup {

class SetupWorkThread;

// The windowed upgrade: ends the running main program, installs over the folder on a work
// thread, and shows the outcome with an offer to start the program. It cannot be closed until
// the outcome shows; the process then exits with exitCode() however the window is closed.
class UpgradeDialog : public QDialog
{
public:
    UpgradeDialog(const QString& installDir, bool launchByDefault, QWidget* parent = nullptr);
    ~UpgradeDialog() override;

    // Starts the work; the entry posts it right before it runs the dialog.
    void startUpgradeWork();
    int exitCode() const { return m_exitCode; }
    bool isFinished() const { return m_finished; }
    void setProgress(int step, int total, const QString& text);

    void reject() override;
    // For tests: the page and texts as a user sees them.
    int currentPage() const;
    QString resultTitle() const;
    QString resultDetail() const;
    bool launchOffered() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showBusyStatus(const QString& status);
    void onWorkFinished(const InstallResult& result);
    void switchToFinishedPage(bool ok, const QString& title, const QString& detail);
    void onFinishClicked();

    QString m_installDir;
    QString m_errorText;
    bool m_launchByDefault = true;
    bool m_finished = false;
    bool m_started = false;
    int m_exitCode = 1;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_statusLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_resultTitleLabel = nullptr;
    QLabel* m_resultDetailLabel = nullptr;
    QCheckBox* m_launchCheckBox = nullptr;
    QPushButton* m_finishButton = nullptr;
    SetupWorkThread* m_work = nullptr;
    // Set by the work when the running program could not be ended (exit code 2).
    std::shared_ptr<QString> m_notEnded;
};

} // namespace lmScreenSetup
