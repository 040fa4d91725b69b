/*
 * Shows an upgrade in a window of two pages: page 0 with a busy or percent bar, page 1 with the
 * outcome. startUpgradeWork() hands a function to SetupWorkThread, whose progress signal feeds
 * setProgress() and whose finished signal feeds onWorkFinished(), which picks the exit code and
 * the texts for switchToFinishedPage(). m_finished is the lock on the window: reject() and
 * closeEvent() let nothing through until switchToFinishedPage() sets it. The work function touches
 * no widget and shares only the m_notEnded string with the dialog.
 */
#include "UpgradeDialog.h"

#include "SetupLanguage.h"
#include "SetupWorkThread.h"
#include "UpgradeMode.h"

#include <platform/DetachedStart.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace lmScreenSetup {

namespace {

// Eight rounds of 100 ms give a program that is already quitting about 0.8 s before the work ends
// it.
constexpr int kWaitRounds = 8;
constexpr int kWaitRoundMs = 100;
constexpr int kTerminateTimeoutMs = 15000;

const char* const kHeadingStyle = "font-size: 15px; font-weight: 600; color: #0f172a;";
const char* const kBarStyle =
    "QProgressBar {  min-height: 18px;  max-height: 18px;  border: none;  border-radius: 4px;  "
    "background: rgba(41, 115, 240, 0.1);  text-align: center;  color: #0f172a;  font-size: 11px;  "
    "font-weight: 600;}QProgressBar::chunk {  border-radius: 4px;  background: #2973f0;}";

} // namespace

// Builds both pages and connects the work object, but nothing runs until startUpgradeWork(). The
// pages are addressed by index, so the progress page must be added before the result page.
UpgradeDialog::UpgradeDialog(const QString& installDir, bool launchByDefault, QWidget* parent)
    : QDialog(parent), m_installDir(installDir), m_launchByDefault(launchByDefault)
{
    const QString product = productDisplayName();
    setWindowTitle(trSetup("setup.upgradeTitle").arg(product));
    setWindowIcon(QApplication::windowIcon());
    setModal(true);
    resize(768, 512);
    setMinimumSize(768, 512);

    m_work = new SetupWorkThread(this);
    connect(m_work, &SetupWorkThread::progress, this, &UpgradeDialog::setProgress);
    connect(m_work, &SetupWorkThread::finished, this, &UpgradeDialog::onWorkFinished);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(14);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);

    auto* progressPage = new QWidget(m_pages);
    auto* progressLayout = new QVBoxLayout(progressPage);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(16);
    auto* heading = new QLabel(trSetup("setup.upgradingProduct").arg(product), progressPage);
    heading->setWordWrap(true);
    heading->setStyleSheet(QLatin1String(kHeadingStyle));
    progressLayout->addWidget(heading);
    auto* folder = new QLabel(trSetup("setup.installDirMultiline").arg(QDir::toNativeSeparators(installDir)), progressPage);
    folder->setWordWrap(true);
    folder->setStyleSheet(QStringLiteral("color: #555; font-size: 12px;"));
    progressLayout->addWidget(folder);
    progressLayout->addStretch(1);
    m_statusLabel = new QLabel(trSetup("setup.preparingUpgrade"), progressPage);
    m_statusLabel->setObjectName(QStringLiteral("upgradeStatusLabel"));
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setStyleSheet(QStringLiteral("font-size: 14px; color: #0f172a;"));
    progressLayout->addWidget(m_statusLabel);
    m_progressBar = new QProgressBar(progressPage);
    // A range of 0 to 0 is Qt's busy indicator, shown until a step count is known.
    m_progressBar->setRange(0, 0);
    m_progressBar->setTextVisible(true);
    m_progressBar->setFixedHeight(18);
    m_progressBar->setStyleSheet(QLatin1String(kBarStyle));
    progressLayout->addWidget(m_progressBar);
    progressLayout->addStretch(2);
    m_pages->addWidget(progressPage);

    auto* resultPage = new QWidget(m_pages);
    auto* resultLayout = new QVBoxLayout(resultPage);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->setSpacing(14);
    m_resultTitleLabel = new QLabel(resultPage);
    m_resultTitleLabel->setWordWrap(true);
    m_resultTitleLabel->setStyleSheet(QLatin1String(kHeadingStyle));
    resultLayout->addWidget(m_resultTitleLabel);
    m_resultDetailLabel = new QLabel(resultPage);
    m_resultDetailLabel->setWordWrap(true);
    m_resultDetailLabel->setStyleSheet(QStringLiteral("font-size: 13px; color: #334155;"));
    m_resultDetailLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resultLayout->addWidget(m_resultDetailLabel);
    m_launchCheckBox = new QCheckBox(trSetup("setup.launchProduct").arg(product), resultPage);
    m_launchCheckBox->setChecked(m_launchByDefault);
    // Hidden until an upgrade succeeds, so launchOffered() is false before that and after a
    // failure.
    m_launchCheckBox->hide();
    resultLayout->addWidget(m_launchCheckBox);
    resultLayout->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_finishButton = new QPushButton(trSetup("setup.finish"), resultPage);
    m_finishButton->setMinimumWidth(96);
    m_finishButton->setDefault(true);
    buttons->addWidget(m_finishButton);
    resultLayout->addLayout(buttons);
    m_pages->addWidget(resultPage);

    connect(m_finishButton, &QPushButton::clicked, this, &UpgradeDialog::onFinishClicked);
    m_pages->setCurrentIndex(0);
}

UpgradeDialog::~UpgradeDialog() = default;

int UpgradeDialog::currentPage() const
{
    return m_pages->currentIndex();
}

QString UpgradeDialog::resultTitle() const
{
    return m_resultTitleLabel->text();
}

QString UpgradeDialog::resultDetail() const
{
    return m_resultDetailLabel->text();
}

// Tests isHidden() and not isVisible(): a child of a window that is not on screen is never
// visible, even when nobody hid it, and the answer must not depend on that.
bool UpgradeDialog::launchOffered() const
{
    return !m_launchCheckBox->isHidden() && m_launchCheckBox->isChecked();
}

void UpgradeDialog::showBusyStatus(const QString& status)
{
    // An empty status keeps the text already shown.
    if (!status.isEmpty())
        m_statusLabel->setText(status);
    m_progressBar->setRange(0, 0);
    m_progressBar->setTextVisible(false);
}

void UpgradeDialog::setProgress(int step, int total, const QString& text)
{
    if (!text.isEmpty())
        m_statusLabel->setText(text);
    // Without a total the bar goes back to the busy indicator; the work asks for this with its
    // progress(0, 0, ...) calls.
    if (total <= 0) {
        m_progressBar->setRange(0, 0);
        m_progressBar->setTextVisible(false);
        return;
    }
    m_progressBar->setTextVisible(true);
    // The range goes first because QProgressBar ignores a value outside its current range. The
    // clamp serves the same end: step 3 of 4 shows 75%, and step 5 of 4 becomes 4 and shows 100%.
    m_progressBar->setRange(0, total);
    m_progressBar->setValue(qBound(0, step, total));
    m_progressBar->setFormat(QStringLiteral("%p%"));
}

void UpgradeDialog::startUpgradeWork()
{
    // One dialog runs one upgrade: m_started is never cleared, so a second call ends here.
    if (m_started)
        return;
    m_started = true;
    m_finished = false;
    setWindowTitle(trSetup("setup.upgradingNow"));
    raise();
    activateWindow();
    showBusyStatus(trSetup("setup.closingApp"));

    // Copied so that the work captures no `this` and reads no member of the dialog from its own
    // thread.
    const QString dir = m_installDir;
    // Owned by both the dialog and the work function, so the string lives as long as either needs
    // it.
    auto notEnded = std::make_shared<QString>();
    // Read on this thread only after the finished signal, which the work posts after writing it.
    m_errorText.clear();
    m_notEnded = notEnded;
    const bool started = m_work->start([dir, notEnded](const InstallProgress& progress) {
        InstallResult result;
        // Only the program of the folder being upgraded; another installation runs on.
        if (InstallEngine::isLmScreenRunningIn(dir, nullptr)) {
            // It may be quitting by itself already, as the update hand-off asks it to.
            for (int round = 0; round < kWaitRounds && InstallEngine::isLmScreenRunningIn(dir, nullptr); ++round)
                QThread::msleep(kWaitRoundMs);
        }
        // Asked again after the wait, since a program that has quit meanwhile needs no ending.
        if (InstallEngine::isLmScreenRunningIn(dir, nullptr)) {
            progress(0, 0, trSetup("setup.endingProcess").arg(InstallEngine::mainProgramName()));
            QString error;
            if (!InstallEngine::terminateLmScreenProcessesIn(dir, kTerminateTimeoutMs, &error)) {
                *notEnded = error.isEmpty()
                    ? trSetup("setup.cannotAutoClose").arg(InstallEngine::mainProgramName())
                    : error;
                // The result carries the text too, but it is the filled notEnded string that tells
                // exit code 2 from 1.
                result.errorMessage = *notEnded;
                return result;
            }
        }
        progress(0, 0, trSetup("setup.installingUpdate"));
        result = InstallEngine::install(upgradeInstallOptions(dir, progress));
        // The marker goes to the folder the engine reports, which may be a subfolder of dir.
        if (result.ok)
            writeUpgradeCompletedMarker(result.installDir);
        return result;
    });
    // m_finished was cleared above, so the outcome has to be shown here as well; otherwise the
    // window would stay busy and could not be closed.
    if (!started) {
        m_exitCode = 1;
        switchToFinishedPage(false, trSetup("setup.upgradeFailed"), trSetup("setup.tryAgain"));
        return;
    }
}

void UpgradeDialog::onWorkFinished(const InstallResult& result)
{
    // Comes before the look at the result: a program that could not be ended also yields a result
    // that is not ok, and would otherwise end as exit code 1 instead of 2.
    if (m_notEnded && !m_notEnded->isEmpty()) {
        m_errorText = *m_notEnded;
        m_exitCode = 2;
        switchToFinishedPage(false, trSetup("setup.upgradeDidNotStart"), m_errorText);
        return;
    }
    if (result.ok) {
        // From now on the folder the engine really used, so that onFinishClicked() clears the
        // marker and starts the program there.
        m_installDir = result.installDir;
        m_exitCode = 0;
        switchToFinishedPage(true, trSetup("setup.upgradeSuccess"),
                             trSetup("setup.upgradedToWithDir")
                                 .arg(productDisplayName(), installerVersion(), QDir::toNativeSeparators(m_installDir)));
        return;
    }
    m_exitCode = 1;
    switchToFinishedPage(false, trSetup("setup.upgradeFailed"),
                         result.errorMessage.isEmpty() ? trSetup("setup.tryAgain") : result.errorMessage);
}

// The one way to the result page, for success and failure alike. Setting m_finished unlocks
// closing, so callers set m_exitCode first.
void UpgradeDialog::switchToFinishedPage(bool ok, const QString& title, const QString& detail)
{
    m_finished = true;
    setWindowTitle(ok ? trSetup("setup.upgradeDone") : trSetup("setup.upgradeFailed"));
    m_resultTitleLabel->setText(title);
    m_resultDetailLabel->setText(detail);
    m_launchCheckBox->setVisible(ok);
    if (ok)
        m_launchCheckBox->setChecked(m_launchByDefault);
    m_pages->setCurrentIndex(1);
    m_finishButton->setDefault(true);
    m_finishButton->setFocus();
    raise();
    activateWindow();
}

void UpgradeDialog::onFinishClicked()
{
    // The box keeps its check while hidden, so the exit code is tested too: after a failure
    // nothing is started.
    if (m_exitCode == 0 && m_launchCheckBox->isChecked()) {
        // The user has just seen the outcome here. The marker goes before the program starts, or
        // the program could find it and show its notice as well. When the box is unticked the
        // marker stays for the next start.
        clearUpgradeCompletedMarker(m_installDir);
        startDetachedProcess(QDir(m_installDir).filePath(InstallEngine::mainProgramName()), {}, QString());
    }
    accept();
}

// Escape ends up here. Closing this way starts no program and leaves the marker in place.
void UpgradeDialog::reject()
{
    if (!m_finished)
        return;
    QDialog::reject();
}

// Ignoring the event keeps the window open while the work runs; afterwards QDialog handles the
// close as usual.
void UpgradeDialog::closeEvent(QCloseEvent* event)
{
    if (!m_finished) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace lmScreenSetup
