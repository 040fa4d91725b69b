/*
 * Leads the user through four stacked pages: choosing the folder, confirming, copying and
 * finishing. The footer buttons drive the page changes, and each change sets anew which buttons
 * show and whether the timer looks for a running program in the chosen folder. Closing a program
 * and installing files both go through one shared work object, whose finished signal brings the
 * result back to the window; while such a job runs the window refuses to close. Autostart and
 * launching wait until the dialog has been accepted after a successful install.
 */
#include "SetupWizard.h"

#include "BrandBanner.h"
#include "FinishIconWidget.h"
#include "InstallerLook.h"
#include "PathLineEdit.h"
#include "SetupLanguage.h"
#include "SetupLogFile.h"
#include "SetupStyledCheckBox.h"
#include "SetupWorkThread.h"
#include "WinShellUtil.h"

#include <platform/DescriptorReserve.h>
#include <platform/DetachedStart.h>
#include <platform/SettingsFile.h>

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>


namespace lmScreenSetup {

namespace {

// Time between two looks for a running program; the timer runs while the directory page is
// current.
constexpr int kPollMs = 800;
// The time the engine is given to end running programs, 15 seconds, in the chosen folder as well
// as outside it.
constexpr int kCloseTimeoutMs = 15000;

void setFlagValue(QLabel* label, bool on)
{
    label->setText(on ? trSetup("setup.yes") : trSetup("setup.no"));
    // The style sheet can match this property as text. Qt does not apply property rules again by
    // itself after a change, hence the repolish.
    label->setProperty("noValue", on ? QStringLiteral("false") : QStringLiteral("true"));
    InstallerLook::repolish(label);
}

} // namespace

SetupWizard::SetupWizard(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(trSetup("setup.installerTitle").arg(productDisplayName(), installerVersion()));
    setWindowIcon(InstallerLook::appIcon());
    resize(620, 468);
    setMinimumSize(620, 468);
    setStyleSheet(InstallerLook::wizardStyleSheet());

    m_work = new SetupWorkThread(this);
    connect(m_work, &SetupWorkThread::progress, this, &SetupWizard::onInstallProgress);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* banner = new BrandBanner(this);
    banner->setFixedHeight(104);
    banner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(banner);
    m_pages = new QStackedWidget(this);
    // The page constants are used directly as indexes of this stack, so the pages must be added in
    // their order: directory, confirm, progress, finish.
    m_pages->addWidget(buildDirectoryPage());
    m_pages->addWidget(buildConfirmPage());
    m_pages->addWidget(buildProgressPage());
    m_pages->addWidget(buildFinishPage());
    layout->addWidget(m_pages, 1);
    layout->addWidget(InstallerLook::createFooterSeparator(this));
    buildBannerAndFooter();

    // The shortcuts click the footer buttons and so obey the same rules: a hidden or disabled
    // button ignores its key, as on the progress page, where both are hidden.
    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    back->setContext(Qt::WindowShortcut);
    connect(back, &QShortcut::activated, this, [this] {
        if (m_backButton->isVisible() && m_backButton->isEnabled())
            m_backButton->click();
    });
    auto* next = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
    next->setContext(Qt::WindowShortcut);
    connect(next, &QShortcut::activated, this, [this] {
        if (m_nextButton->isVisible() && m_nextButton->isEnabled())
            m_nextButton->click();
    });

    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(kPollMs);
    connect(m_pollTimer, &QTimer::timeout, this, &SetupWizard::refreshRunningState);
    // Set before the first refresh, because updateFooterButtons() decides from this value whether
    // Next may be pressed.
    m_lastRunning = isTargetRunning();
    refreshRunningState();
    m_pollTimer->start();

    // QDialog emits finished once the dialog is accepted or rejected, so the steps after the
    // install run when the window has done its part.
    connect(this, &QDialog::finished, this, &SetupWizard::onWizardFinished);
    setCurrentPage(DirectoryPage);
    fitToContent();
}

SetupWizard::~SetupWizard() = default;

QWidget* SetupWizard::buildDirectoryPage()
{
    QVBoxLayout* layout = InstallerLook::createPage(this, {28, 28, 28, 28}, 14);
    QWidget* page = layout->parentWidget();
    const QString intro = trSetup("setup.wizardIntro").arg(productDisplayName());
    layout->addWidget(InstallerLook::createLabel(intro, "introLabel", page, true));

    m_warningBanner = new QFrame(page);
    m_warningBanner->setObjectName(QStringLiteral("warningBanner"));
    m_warningBanner->hide();
    auto* bannerRow = new QHBoxLayout(m_warningBanner);
    bannerRow->setContentsMargins(10, 8, 10, 8);
    bannerRow->setSpacing(12);
    m_warningLabel = InstallerLook::createLabel(trSetup("setup.runningWarning"), "warningLabel", m_warningBanner, true);
    bannerRow->addWidget(m_warningLabel, 1);
    m_closeAppButton = InstallerLook::createButton(trSetup("setup.closeApp"), "warningActionButton", m_warningBanner);
    m_closeAppButton->setFixedHeight(28);
    bannerRow->addWidget(m_closeAppButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(m_closeAppButton, &QPushButton::clicked, this, &SetupWizard::closeRunningApp);
    layout->addWidget(m_warningBanner);

    const QString diskNeed = trSetup("setup.diskNeed").arg(InstallerLook::formatByteSize(InstallEngine::payloadByteSize()));
    layout->addWidget(InstallerLook::createLabel(diskNeed, "hintLabel", page, true));
    layout->addWidget(InstallerLook::createLabel(trSetup("setup.installLocation"), "sectionLabel", page, false));

    auto* pathRow = new QHBoxLayout();
    pathRow->setSpacing(10);
    m_pathEdit = new PathLineEdit(page);
    m_pathEdit->setObjectName(QStringLiteral("installPathEdit"));
    // An existing installation is proposed: installing over it keeps its entries where they are.
    const QString recorded = InstallEngine::recordedInstallation();
    const QString proposed = recorded.isEmpty() ? InstallEngine::defaultInstallDirectory() : recorded;
    m_pathEdit->setText(QDir::toNativeSeparators(proposed));
    m_pathEdit->setFixedHeight(40);
    m_pathEdit->moveCaretToEnd();
    pathRow->addWidget(m_pathEdit, 1);
    QPushButton* browse = InstallerLook::createButton(trSetup("setup.browse"), "browseButton", page);
    connect(browse, &QPushButton::clicked, this, &SetupWizard::browseInstallDirectory);
    pathRow->addWidget(browse);
    layout->addLayout(pathRow);
    m_copyNote = InstallerLook::createLabel(QString(), "copyNoteLabel", page, true);
    m_copyNote->hide();
    layout->addWidget(m_copyNote);

    layout->addWidget(InstallerLook::createLabel(trSetup("setup.options"), "sectionLabel", page, false));
    auto* options = new QVBoxLayout();
    options->setContentsMargins(2, 0, 0, 0);
    options->setSpacing(12);
    m_startMenuBox = new SetupStyledCheckBox(trSetup("setup.startMenu"), page);
    m_startMenuBox->setChecked(true);
    m_desktopBox = new SetupStyledCheckBox(trSetup("setup.desktopShortcut"), page);
    m_desktopBox->setChecked(true);
    options->addWidget(m_startMenuBox);
    options->addWidget(m_desktopBox);
    layout->addLayout(options);
    layout->addStretch();
    // Connected after both option boxes exist, because refreshCopyNote() reads and sets them. The
    // first path was set before this point and sent nothing to these slots, so the note is
    // refreshed once by hand below.
    connect(m_pathEdit, &QLineEdit::textChanged, this, &SetupWizard::refreshCopyNote);
    connect(m_pathEdit, &QLineEdit::textChanged, this, &SetupWizard::refreshRunningState);
    refreshCopyNote();
    return page;
}

QWidget* SetupWizard::buildConfirmPage()
{
    QVBoxLayout* layout = InstallerLook::createPage(this, {28, 28, 28, 28}, 18);
    QWidget* page = layout->parentWidget();
    layout->addWidget(InstallerLook::createLabel(trSetup("setup.confirmIntro"), "introLabel", page, true));
    QFrame* card = InstallerLook::createCard(page);
    // One grid, so that the values start in one column whatever the keys' lengths.
    auto* rows = new QGridLayout(card);
    rows->setContentsMargins(20, 20, 20, 20);
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(16);
    rows->setColumnStretch(1, 1);
    // The lambda counts rows through this variable by reference; it is used in this method alone,
    // so the reference stays valid.
    int nextRow = 0;
    auto addRow = [card, rows, &nextRow](const char* key, const char* valueName) {
        const int row = nextRow++;
        rows->addWidget(InstallerLook::createLabel(trSetup(key), "confirmKeyLabel", card, false), row, 0,
                        Qt::AlignLeft | Qt::AlignTop);
        QLabel* value = InstallerLook::createLabel(QString(), valueName, card, true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addWidget(value, row, 1);
        return value;
    };
    m_confirmPathValue = addRow("setup.locationRow", "confirmPathValue");
    m_confirmStartMenuValue = addRow("setup.startMenuRow", "confirmBoolValue");
    m_confirmDesktopValue = addRow("setup.desktopRow", "confirmBoolValue");
    layout->addWidget(card);
    layout->addStretch();
    return page;
}

QWidget* SetupWizard::buildProgressPage()
{
    QVBoxLayout* layout = InstallerLook::createPage(this, {28, 28, 28, 28}, 16);
    QWidget* page = layout->parentWidget();
    m_statusLabel = InstallerLook::createLabel(trSetup("setup.preparingCopy"), "statusLabel", page, true);
    layout->addWidget(m_statusLabel);
    m_progressBar = new QProgressBar(page);
    // An equal minimum and maximum makes the bar show a busy state until onInstallProgress() knows
    // a total.
    m_progressBar->setRange(0, 0);
    m_progressBar->setTextVisible(false);
    layout->addWidget(m_progressBar);
    layout->addStretch();
    return page;
}

QWidget* SetupWizard::buildFinishPage()
{
    QVBoxLayout* layout = InstallerLook::createPage(this, {28, 28, 28, 28}, 16);
    QWidget* page = layout->parentWidget();

    auto* head = new QHBoxLayout();
    head->setSpacing(14);
    m_finishIcon = new FinishIconWidget(page);
    m_finishIcon->setFixedSize(40, 40);
    head->addWidget(m_finishIcon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    m_finishTitle = InstallerLook::createLabel(trSetup("setup.installDone"), "finishTitleLabel", page, true);
    m_finishSubtitle = InstallerLook::createLabel(trSetup("setup.readyToUse").arg(productDisplayName()),
                                                  "finishSubtitleLabel", page, true);
    titles->addWidget(m_finishTitle);
    titles->addWidget(m_finishSubtitle);
    head->addLayout(titles, 1);
    layout->addLayout(head);

    m_finishCard = InstallerLook::createCard(page);
    auto* cardRows = new QVBoxLayout(m_finishCard);
    cardRows->setContentsMargins(18, 18, 18, 18);
    cardRows->setSpacing(8);
    cardRows->addWidget(InstallerLook::createLabel(trSetup("setup.installedTo").arg(productDisplayName()),
                                                   "finishCardCaption", m_finishCard, true));
    m_finishPath = InstallerLook::createLabel(QString(), "finishPathValue", m_finishCard, true);
    m_finishPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cardRows->addWidget(m_finishPath);
    layout->addWidget(m_finishCard);

    auto* boxes = new QVBoxLayout();
    boxes->setContentsMargins(2, 4, 0, 0);
    boxes->setSpacing(12);
    m_launchBox = new SetupStyledCheckBox(trSetup("setup.launchProduct").arg(productDisplayName()), page);
    m_launchBox->setChecked(true);
    m_autoStartBox = new SetupStyledCheckBox(trSetup("setup.autoStart"), page);
    // The flag comes first: without it refreshAutoStartHint() returns at once.
    m_autoStartBox->setAutoStartFlag(true);
    m_autoStartBox->refreshAutoStartHint();
    m_autoStartBox->setChecked(true);
    boxes->addWidget(m_launchBox);
    boxes->addWidget(m_autoStartBox);
    layout->addLayout(boxes);
    layout->addStretch();
    return page;
}

void SetupWizard::buildBannerAndFooter()
{
    QWidget* footer = InstallerLook::createFooter(this, "wizardFooter", Qt::white);
    QLayout* row = footer->layout();
    auto makeButton = [footer, row](const char* key, const char* name) {
        QPushButton* button = InstallerLook::createButton(trSetup(key), name, footer);
        // Buttons in a QDialog become the default one when they get the focus. With that off,
        // Enter is not taken over by Back or Cancel just because they were focused.
        button->setAutoDefault(false);
        row->addWidget(button);
        return button;
    };
    m_backButton = makeButton("setup.back", "secondaryButton");
    m_nextButton = makeButton("setup.next", "primaryButton");
    m_nextButton->setDefault(true);
    m_cancelButton = makeButton("setup.cancelAccel", "secondaryButton");
    connect(m_nextButton, &QPushButton::clicked, this, &SetupWizard::onNextClicked);
    connect(m_backButton, &QPushButton::clicked, this, &SetupWizard::onBackClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &SetupWizard::reject);
    qobject_cast<QVBoxLayout*>(layout())->addWidget(footer);
}

int SetupWizard::currentPage() const
{
    return m_pages->currentIndex();
}

// True from the start of a job until its result has been handled. reject() and closeEvent() both
// ask here, so a path that leaves one of these flags set would lock the window open.
bool SetupWizard::isWorking() const
{
    return m_installing || m_closing;
}

// The folder is the typed text without outer spaces, not yet resolved. Callers that need the real
// target resolve it themselves.
InstallOptions SetupWizard::collectOptions() const
{
    InstallOptions options;
    options.installDir = m_pathEdit->text().trimmed();
    options.createStartMenuFolder = m_startMenuBox->isChecked();
    options.createDesktopShortcut = m_desktopBox->isChecked();
    return options;
}

// The index changes first, because updateFooterButtons() and refreshRunningState() read the
// current page from the stack. Polling goes on for the directory page and stops for the others.
void SetupWizard::setCurrentPage(int index)
{
    m_pages->setCurrentIndex(index);
    updateFooterButtons();
    if (index == DirectoryPage) {
        QTimer::singleShot(0, this, [this] { m_pathEdit->moveCaretToEnd(); });
        refreshRunningState();
        m_pollTimer->start();
        return;
    }
    m_pollTimer->stop();
    if (index == ConfirmPage)
        refreshConfirmPage();
}

// The directory page shows Next and Cancel, the confirm page adds Back, the progress page shows
// none, and the finish page has Next alone under its finish text. Only on the directory page can a
// running program disable Next; on the others this call enables it again.
void SetupWizard::updateFooterButtons()
{
    if (!m_backButton || !m_nextButton || !m_cancelButton)
        return;
    const int page = currentPage();
    m_backButton->setVisible(page == ConfirmPage);
    m_cancelButton->setVisible(page == DirectoryPage || page == ConfirmPage);
    m_nextButton->setText(page == FinishPage ? trSetup("setup.finishAccel") : trSetup("setup.next"));
    m_nextButton->setVisible(page != ProgressPage);
    m_nextButton->setEnabled(page != DirectoryPage || !m_lastRunning);
}

void SetupWizard::onNextClicked()
{
    switch (currentPage()) {
    case DirectoryPage:
        setCurrentPage(ConfirmPage);
        break;
    case ConfirmPage:
        setCurrentPage(ProgressPage);
        // Posted, so that the progress page is painted before the checks and the work start.
        QTimer::singleShot(0, this, &SetupWizard::validateBeforeInstall);
        break;
    case FinishPage:
        finishInstall();
        break;
    default:
        break;
    }
}

// Accepting the dialog is what leads to the launch in onWizardFinished(). Another running copy
// therefore has to be dealt with before accept(), or its question would come too late.
void SetupWizard::finishInstall()
{
    // One instance per user: a copy running from another folder would take the start of the
    // program just installed as a second start and keep running itself.
    const bool launch = m_installSucceeded && m_launchBox->isVisible() && m_launchBox->isChecked();
    const QString other = launch ? InstallEngine::lmScreenRunningOutside(m_installedDir) : QString();
    if (other.isEmpty()) {
        accept();
        return;
    }
    // An absolute program path is shown as its folder; any other text from the engine is shown as
    // it is.
    const QString folder = QFileInfo(other).isAbsolute() ? QFileInfo(other).absolutePath() : other;
    QMessageBox ask(QMessageBox::Question, windowTitle(),
                    trSetup("setup.otherCopyRunning").arg(productDisplayName(), QDir::toNativeSeparators(folder)),
                    QMessageBox::NoButton, this);
    QPushButton* close = ask.addButton(trSetup("setup.closeAndStart"), QMessageBox::AcceptRole);
    QPushButton* keep = ask.addButton(trSetup("setup.keepOtherCopy"), QMessageBox::RejectRole);
    ask.setDefaultButton(close);
    // Escape or closing the question counts as keeping the other copy, so a program is ended only
    // after an explicit click.
    ask.setEscapeButton(keep);
    ask.exec();
    if (ask.clickedButton() != close) {
        // The copy the user keeps stays the one running; the installed program waits for later.
        m_launchBox->setChecked(false);
        accept();
        return;
    }
    closeOtherCopy();
}

// Ends the copies outside the new folder and accepts the dialog when that worked, so the launch
// follows after the old copy is gone. On failure the finish page is restored with its subtitle,
// and the user can try again or clear the launch box.
void SetupWizard::closeOtherCopy()
{
    m_closing = true;
    m_nextButton->setEnabled(false);
    const QString subtitle = m_finishSubtitle->text();
    m_finishSubtitle->setText(trSetup("setup.closingApp"));
    const QString dir = m_installedDir;
    const auto done = [this, subtitle](const InstallResult& result) {
        m_closing = false;
        m_nextButton->setEnabled(true);
        m_finishSubtitle->setText(subtitle);
        if (result.ok) {
            accept();
            return;
        }
        warn(result.errorMessage.isEmpty() ? trSetup("setup.cannotClose") : result.errorMessage);
    };
    // The slot has to disconnect itself, but its handle exists only after connect() returns; the
    // shared pointer lets the lambda reach it later. Left connected, it would also run for the
    // next job of the same work object.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_work, &SetupWorkThread::finished, this, [connection, done](const InstallResult& result) {
        disconnect(*connection);
        done(result);
    });
    const bool started = m_work->start([dir](const InstallProgress&) {
        InstallResult result;
        QString error;
        result.ok = InstallEngine::terminateLmScreenProcessesOutside(dir, kCloseTimeoutMs, &error);
        result.errorMessage = error;
        return result;
    });
    // A job that did not start goes through the same handler, so the flag, the button and the
    // subtitle are restored on this path too.
    if (!started) {
        disconnect(*connection);
        done(InstallResult());
    }
}

void SetupWizard::onBackClicked()
{
    if (currentPage() == ConfirmPage)
        setCurrentPage(DirectoryPage);
}

// Takes the larger of the usual size and what the layout needs, for each side. If 620 by 520 is
// needed, a window of 700 by 468 becomes 700 by 520 and keeps its extra width. When the need
// drops, the minimum goes back but the window is not shrunk.
void SetupWizard::fitToContent()
{
    // The warning banner, and longer texts in some languages, need more than the usual height:
    // the window grows rather than squeezing the page's texts.
    layout()->activate();
    const QSize needed = QSize(620, 468).expandedTo(layout()->totalMinimumSize());
    setMinimumSize(needed);
    if (width() < needed.width() || height() < needed.height())
        resize(size().expandedTo(needed));
}

// Gives an empty string for an empty field or a path the engine cannot resolve, and the resolved
// folder otherwise.
QString SetupWizard::targetDirectory() const
{
    const QString chosen = m_pathEdit->text().trimmed();
    QString resolved;
    if (chosen.isEmpty() || !InstallEngine::resolveInstallDirectory(chosen, &resolved, nullptr))
        return QString();
    return resolved;
}

bool SetupWizard::isTargetRunning() const
{
    return InstallEngine::isLmScreenRunningIn(targetDirectory(), nullptr);
}

// Called by the timer, on each change of the path and after a close attempt. It brings the banner,
// its button and Next in line with what runs in the target folder now.
void SetupWizard::refreshRunningState()
{
    // The path field reports its first text while the window is still being built.
    if (!m_warningBanner || !m_nextButton)
        return;
    const bool running = isTargetRunning();
    // isHidden() tells the banner's own state, while isVisible() would also be false as long as
    // the window itself is not shown. A hidden banner with a running program, or a shown one
    // without, means a change.
    const bool bannerChanged = m_warningBanner->isHidden() == running;
    m_warningBanner->setVisible(running);
    if (bannerChanged)
        fitToContent();
    // During a close job the button stays disabled, although the timer keeps calling this method.
    if (!m_closing)
        m_closeAppButton->setEnabled(running);
    if (running != m_lastRunning) {
        m_lastRunning = running;
        // A program that has newly appeared gets the standard warning again, in place of a message
        // left from an earlier attempt to close one.
        if (running && !m_closing)
            m_warningLabel->setText(trSetup("setup.runningWarning"));
    }
    if (currentPage() == DirectoryPage)
        m_nextButton->setEnabled(!running);
}

void SetupWizard::closeRunningApp()
{
    const QString dir = targetDirectory();
    // The program may have ended since the last poll; then a refresh is enough and no job is
    // started.
    if (m_closing || !InstallEngine::isLmScreenRunningIn(dir, nullptr)) {
        refreshRunningState();
        return;
    }
    m_closing = true;
    m_closeAppButton->setEnabled(false);
    m_warningLabel->setText(trSetup("setup.closingApp"));
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_work, &SetupWorkThread::finished, this, [this, connection](const InstallResult& result) {
        disconnect(*connection);
        onCloseFinished(result);
    });
    // The job works with the folder as it was at the click, so editing the path meanwhile does not
    // change which programs are closed.
    const bool started = m_work->start([dir](const InstallProgress&) {
        InstallResult result;
        QString error;
        result.ok = InstallEngine::terminateLmScreenProcessesIn(dir, kCloseTimeoutMs, &error);
        result.errorMessage = error;
        return result;
    });
    if (!started) {
        disconnect(*connection);
        InstallResult failed;
        onCloseFinished(failed);
    }
}

void SetupWizard::onCloseFinished(const InstallResult& result)
{
    // Cleared first, because refreshRunningState() leaves the close button alone while it is set.
    m_closing = false;
    // What counts is that nothing runs in the folder any more: a job that reports failure is still
    // fine if the program has ended by now.
    if (result.ok || !isTargetRunning()) {
        m_warningLabel->setText(trSetup("setup.runningWarning"));
        refreshRunningState();
        return;
    }
    const QString message = result.errorMessage.isEmpty() ? trSetup("setup.cannotClose") : result.errorMessage;
    m_warningLabel->setText(message);
    m_closeAppButton->setEnabled(true);
    warn(message);
}

void SetupWizard::browseInstallDirectory()
{
    // A dialog opened short of descriptors hangs the installer (see DescriptorReserve); the
    // reserve makes room for the message instead.
    if (!DescriptorReserve::enoughForFileDialog()) {
        SetupLogFile::warn(QStringLiteral("folder dialog refused: too many open files"));
        // The held descriptors are given up just for the time of the message and taken back when
        // the user has closed it.
        DescriptorReserve::release();
        warn(trSetup("setup.tooManyFiles"));
        DescriptorReserve::hold();
        return;
    }
    const QString chosen = QFileDialog::getExistingDirectory(this, trSetup("setup.chooseLocation"), m_pathEdit->text(),
                                                             QFileDialog::ShowDirsOnly);
    // An empty result means that the user cancelled, so the typed path stays. A chosen folder set
    // below fires textChanged, which updates the copy note and the running state.
    if (chosen.isEmpty())
        return;
    m_pathEdit->setText(chosen);
    m_pathEdit->moveCaretToEnd();
}

// A folder other than the recorded installation's makes a separate copy, which gets no menu or
// desktop entries. The note says so, and both boxes are cleared and locked while that folder is
// chosen.
void SetupWizard::refreshCopyNote()
{
    const QString recorded = InstallEngine::recordedInstallation();
    QString resolved;
    const QString chosen = m_pathEdit->text().trimmed();
    const bool copy = !recorded.isEmpty() && !chosen.isEmpty()
                      && InstallEngine::resolveInstallDirectory(chosen, &resolved, nullptr) && resolved != recorded;
    // The rest runs just when the note has to appear or go. Repeating it for each typed letter
    // would save the cleared boxes over the user's choice: with the menu on and the desktop off,
    // the stored pair must stay on and off until the recorded folder is back.
    if (copy == m_copyNote->isVisible())
        return;
    SetupStyledCheckBox* const boxes[2] = {m_startMenuBox, m_desktopBox};
    for (int i = 0; i < 2; ++i) {
        // The user's choice comes back with the installation's own folder.
        if (copy)
            m_entriesWanted[i] = boxes[i]->isChecked();
        boxes[i]->setChecked(copy ? false : m_entriesWanted[i]);
        boxes[i]->setEnabled(!copy);
    }
    m_copyNote->setText(
        trSetup("setup.copyWithoutEntries").arg(productDisplayName(), QDir::toNativeSeparators(recorded)));
    // A wrapped label gets no more height than its minimum from the layout: its lines are
    // measured at the page's width, and the window grows to hold them.
    m_copyNote->ensurePolished();
    const QMargins margins = m_copyNote->parentWidget()->layout()->contentsMargins();
    // With pages 620 wide and margins of 28 on both sides, the text is measured at 564.
    const int textWidth = m_pages->width() - margins.left() - margins.right();
    // Back to 0 with the note hidden, so that it no longer holds up the window's minimum height.
    m_copyNote->setMinimumHeight(copy ? m_copyNote->heightForWidth(textWidth) : 0);
    m_copyNote->setVisible(copy);
    fitToContent();
}

void SetupWizard::refreshConfirmPage()
{
    const InstallOptions options = collectOptions();
    // Where the files will really go: a folder that holds the user's files gets a subfolder.
    QString resolved;
    // A path that cannot be resolved is shown as typed; validateBeforeInstall() reports the reason
    // when the user goes on.
    if (!options.installDir.isEmpty() && InstallEngine::resolveInstallDirectory(options.installDir, &resolved, nullptr))
        m_confirmPathValue->setText(QDir::toNativeSeparators(resolved));
    else
        m_confirmPathValue->setText(options.installDir);
    setFlagValue(m_confirmStartMenuValue, options.createStartMenuFolder);
    setFlagValue(m_confirmDesktopValue, options.createDesktopShortcut);
}

// Used when a check before the install fails. The path and the boxes live on the directory page
// and keep their values, so the user can go back and correct them.
void SetupWizard::backToConfirmPage()
{
    m_pages->setCurrentIndex(ConfirmPage);
    updateFooterButtons();
    m_pollTimer->stop();
    refreshConfirmPage();
}

// Runs the last checks and then starts the copying. The checks stop at the first failure, so the
// message shown belongs to that one. Resolving comes before the space check because free space is
// asked for the folder that will really be used.
void SetupWizard::validateBeforeInstall()
{
    InstallOptions options = collectOptions();
    QString error;
    QString resolved;
    if (!InstallEngine::validateInstallDirectory(options.installDir, &error)
        || !InstallEngine::resolveInstallDirectory(options.installDir, &resolved, &error)
        || !InstallEngine::checkFreeSpace(resolved, InstallEngine::payloadByteSize(), &error)) {
        warn(error);
        backToConfirmPage();
        return;
    }
    // Asked again here: polling stopped when the directory page was left, so the program may have
    // been started since.
    if (InstallEngine::isLmScreenRunningIn(resolved, nullptr)) {
        warn(trSetup("setup.closeBeforeContinue"));
        backToConfirmPage();
        return;
    }

    m_statusLabel->setText(trSetup("setup.copying"));
    m_installSucceeded = false;
    m_installFailed = false;
    // Set before the work starts, so that from here until onInstallFinished() the window cannot be
    // closed.
    m_installing = true;
    m_installedDir.clear();
    // Hidden until a success shows them again, so neither box is offered for an install that did
    // not work.
    m_launchBox->hide();
    m_autoStartBox->hide();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_work, &SetupWorkThread::finished, this, [this, connection](const InstallResult& result) {
        disconnect(*connection);
        onInstallFinished(result);
    });
    // The work has its own copy of the options; the window only shows what it reports.
    const bool started = m_work->start([options](const InstallProgress& progress) {
        // Captured values are constant inside this lambda, so a second copy is needed to attach
        // the progress callback.
        InstallOptions own = options;
        own.progress = progress;
        return InstallEngine::install(own);
    });
    if (!started) {
        disconnect(*connection);
        InstallResult failed;
        failed.errorMessage = trSetup("setup.installFailed");
        onInstallFinished(failed);
    }
}

// Without a known total the bar shows the busy state. Otherwise the step is held within the range:
// step 12 of 10 shows as 10.
void SetupWizard::onInstallProgress(int step, int total, const QString& text)
{
    if (!text.isEmpty())
        m_statusLabel->setText(text);
    if (total <= 0) {
        m_progressBar->setRange(0, 0);
        return;
    }
    m_progressBar->setRange(0, total);
    m_progressBar->setValue(qBound(0, step, total));
}

void SetupWizard::onInstallFinished(const InstallResult& result)
{
    // A full range of one ends the busy state, whatever the last progress report was.
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(1);
    // Cleared before the message box on the failure path, so the window can be closed again as
    // soon as that box is gone.
    m_installing = false;
    if (!result.ok) {
        m_installFailed = true;
        // The failure page is set up first, so it is what stands behind the modal message and
        // remains after it.
        showInstallFailure(trSetup("setup.installFailedDetail").arg(result.errorMessage));
        critical(trSetup("setup.installFailed"), result.errorMessage);
        return;
    }
    m_installSucceeded = true;
    // The folder reported by the engine, which can differ from the typed one; finishInstall() and
    // onWizardFinished() work with this value.
    m_installedDir = result.installDir;
    m_finishTitle->setText(trSetup("setup.installDone"));
    // The counterpart of showInstallFailure(), which sets this property to "true" for the style
    // sheet.
    m_finishTitle->setProperty("failed", QStringLiteral("false"));
    InstallerLook::repolish(m_finishTitle);
    m_finishSubtitle->setText(trSetup("setup.readyToUse").arg(productDisplayName()));
    m_finishIcon->show();
    m_finishCard->show();
    m_finishPath->setText(QDir::toNativeSeparators(m_installedDir));
    m_launchBox->show();
    m_launchBox->setChecked(true);
    // The autostart entry, like the others, names one installation: a copy leaves it alone.
    m_autoStartBox->setVisible(!result.withoutEntries);
    m_autoStartBox->setChecked(!result.withoutEntries);
    m_pages->setCurrentIndex(FinishPage);
    updateFooterButtons();
    m_pollTimer->stop();
    m_nextButton->setFocus();
}

// Reuses the finish page for a failure: the texts change, and the icon, the path card and both
// boxes are hidden. With the launch box hidden, the finish button closes the wizard without a
// question.
void SetupWizard::showInstallFailure(const QString& detail)
{
    m_finishTitle->setText(trSetup("setup.installFailed"));
    m_finishTitle->setProperty("failed", QStringLiteral("true"));
    InstallerLook::repolish(m_finishTitle);
    m_finishSubtitle->setText(detail);
    m_finishIcon->hide();
    m_finishCard->hide();
    m_launchBox->hide();
    m_autoStartBox->hide();
    m_pages->setCurrentIndex(FinishPage);
    updateFooterButtons();
    m_pollTimer->stop();
}

void SetupWizard::onWizardFinished(int result)
{
    // Runs after a cancel too. Leaving the finish page with Escape rejects the dialog, so even a
    // successful install then gets no autostart entry and no launch.
    if (result != QDialog::Accepted || !m_installSucceeded || m_installedDir.isEmpty())
        return;
    const QString exe = QDir(m_installedDir).filePath(InstallEngine::mainProgramName());
    if (m_autoStartBox->isChecked()) {
        // The entry is recorded for this installation only if it was really written.
        if (WinShellUtil::setAutoStartEnabled(exe, true, nullptr))
            InstallEngine::recordShortcut(m_installedDir, WinShellUtil::autoStartFilePath());
        const QString ini = QDir(m_installedDir).filePath(QStringLiteral("config/screenshot.ini"));
        // The config folder may not exist yet in a new installation, so it is made before the
        // settings file is used.
        QDir().mkpath(QFileInfo(ini).absolutePath());
        SettingsFile settings(ini);
        settings.setValue(QStringLiteral("settings/autoStart"), true);
        // Comes before the launch below, so that the setting is handed over before the new program
        // starts.
        settings.sync();
    }
    if (m_launchBox->isChecked())
        startDetachedProcess(exe, {}, QString());
}

void SetupWizard::reject()
{
    // Escape, Cancel and the close button all end here: never while files are being copied.
    if (isWorking())
        return;
    QDialog::reject();
}

void SetupWizard::closeEvent(QCloseEvent* event)
{
    // Refused here at once, so a close request during a job does not reach QDialog's own handling.
    if (isWorking()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Blocks until the user has closed the box, so what callers do next, such as returning to the
// confirm page, happens after the message was read.
void SetupWizard::warn(const QString& text)
{
    QMessageBox::warning(this, trSetup("setup.install"), text, QMessageBox::Ok);
}

void SetupWizard::critical(const QString& title, const QString& text)
{
    QMessageBox::critical(this, title, text, QMessageBox::Ok);
}

} // namespace lmScreenSetup
