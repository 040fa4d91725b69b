/*
 * Asks which data to remove, runs the uninstall on a work thread and shows the outcome, all in one
 * fixed-size window. The phase drives the display: each switch function sets it, selects a page of
 * the stack and lets the footer show the buttons that belong to it. The caller supplies the
 * removal itself as a function through execWithWorker(), and a click on the uninstall button hands
 * it to the thread together with the ticked choices. Progress comes back into setProgress(), and
 * the result becomes both the texts of the last page and the exit code.
 */
#include "UninstallDialog.h"

#include "BrandMarkWidget.h"
#include "BusySpinnerWidget.h"
#include "InstallerLook.h"
#include "SetupLanguage.h"
#include "SetupStyledCheckBox.h"
#include "SetupWorkThread.h"
#include "SuccessBadgeWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lmScreenSetup {

namespace {

constexpr int kKeptShownAtMost = 5;

SetupStyledCheckBox* newOptionBox(const QString& text, QWidget* parent)
{
    return new SetupStyledCheckBox(text, parent, SetupStyledCheckBox::Look::Uninstall);
}

} // namespace

// The thread object is a child of the dialog, so it is destroyed with it, and its destructor waits
// for running work. Progress is connected once for the dialog's life, while the result is
// connected for each run. The widgets must exist before switchToConfirmPage(), which touches the
// page stack and the footer buttons.
UninstallDialog::UninstallDialog(const QString& installDir, QWidget* parent)
    : QDialog(parent), m_installDir(installDir)
{
    const QString title = uninstallWindowTitle();
    QGuiApplication::setApplicationDisplayName(title);
    setWindowTitle(title);
    setWindowIcon(InstallerLook::appIcon());
    setModal(true);
    setFixedSize(720, 480);
    applyStyleSheet();
    m_thread = new SetupWorkThread(this);
    connect(m_thread, &SetupWorkThread::progress, this, &UninstallDialog::setProgress);
    buildUi();
    switchToConfirmPage();
}

UninstallDialog::~UninstallDialog() = default;

void UninstallDialog::applyStyleSheet()
{
    setStyleSheet(InstallerLook::uninstallStyleSheet());
}

void UninstallDialog::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages = new QStackedWidget(this);
    // The order of these calls fixes the page numbers that the switch functions use: 0 confirm, 1
    // progress, 2 finish. A page added in between would shift them. The footer lies outside the
    // stack, so one set of buttons serves all three pages.
    m_pages->addWidget(buildConfirmPage());
    m_pages->addWidget(buildProgressPage());
    m_pages->addWidget(buildFinishPage());
    layout->addWidget(m_pages, 1);
    layout->addWidget(InstallerLook::createFooterSeparator(this));
    layout->addWidget(buildFooter());
}

QWidget* UninstallDialog::buildConfirmPage()
{
    QVBoxLayout* layout = InstallerLook::createPage(this, {40, 28, 40, 16}, 0);
    QWidget* page = layout->parentWidget();

    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    auto* mark = new BrandMarkWidget(page);
    mark->setFixedSize(56, 56);
    header->addWidget(mark);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    names->addWidget(InstallerLook::createLabel(productDisplayName(), "uninstallBrandName", page));
    names->addWidget(
        InstallerLook::createLabel(QStringLiteral("v%1").arg(installerVersion()), "uninstallBrandVersion", page));
    header->addLayout(names, 1);
    layout->addLayout(header);

    layout->addSpacing(22);
    QLabel* confirm = InstallerLook::createLabel(trSetup("setup.confirmUninstall").arg(productDisplayName()),
                                                 "uninstallConfirmTitle", page, true);
    layout->addWidget(confirm);
    layout->addSpacing(8);
    QLabel* path = InstallerLook::createLabel(trSetup("setup.installDirLine").arg(QDir::toNativeSeparators(m_installDir)),
                                              "uninstallInstallPath", page, true);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(path);

    layout->addSpacing(18);
    // The options scroll when the folder lists they show need more room than the window has.
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("uninstallOptionsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so with the horizontal bar off only extra
    // height leads to scrolling.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* options = new QWidget(scroll);
    options->setObjectName(QStringLiteral("uninstallOptions"));
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->setSpacing(10);
    m_userDataBox = newOptionBox(trSetup("setup.deleteUserData"), options);
    optionsLayout->addWidget(InstallerLook::createOptionCard(options, m_userDataBox, QString()));

    // Both searches run once, while the dialog is built, so later changes on disk do not alter
    // which options are offered. The two flags keep the answer for currentChoices().
    const QList<QString> screenshots = InstallEngine::screenshotDirectories(m_installDir);
    const QList<QString> recordings = InstallEngine::recordingDirectories(m_installDir);
    m_hasScreenshotFolders = !screenshots.isEmpty();
    m_hasRecordingFolders = !recordings.isEmpty();
    // The screenshot box is created only when there are folders to name, so code that reads
    // m_screenshotBox must check the flag or the pointer first.
    if (m_hasScreenshotFolders) {
        m_screenshotBox = newOptionBox(trSetup("setup.deleteScreenshots"), options);
        optionsLayout->addWidget(
            InstallerLook::createOptionCard(options, m_screenshotBox, InstallerLook::formatInlinePaths(screenshots)));
    }
    m_recordingBox = newOptionBox(trSetup("setup.deleteRecordings"), options);
    QFrame* recordingCard =
        InstallerLook::createOptionCard(options, m_recordingBox, InstallerLook::formatInlinePaths(recordings));
    optionsLayout->addWidget(recordingCard);
    // Unlike the screenshot box, the recording box is always created. Without recording folders
    // its whole card is hidden, and the flag keeps its state out of the choices.
    recordingCard->setVisible(m_hasRecordingFolders);
    optionsLayout->addStretch();
    scroll->setWidget(options);
    // The page's own background shows through, as it did without the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches this property on for the widget it takes, so it can only
    // be cleared after that call.
    options->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    return page;
}

QWidget* UninstallDialog::buildProgressPage()
{
    QVBoxLayout* layout = InstallerLook::createPage(this, {40, 0, 40, 0}, 0);
    QWidget* page = layout->parentWidget();
    // Together with the stretch of 3 at the end, this puts two fifths of the spare height above
    // the content and three fifths below, so the block sits a little above the middle.
    layout->addStretch(2);
    m_progressTitle = InstallerLook::createLabel(trSetup("setup.uninstallingProduct").arg(productDisplayName()),
                                                 "uninstallProgressTitle", page);
    m_progressTitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_progressTitle);
    layout->addSpacing(18);
    m_percentLabel = InstallerLook::createLabel(QStringLiteral("0%"), "uninstallPercentLabel", page);
    m_percentLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_percentLabel);
    layout->addSpacing(16);
    auto* barRow = new QHBoxLayout();
    barRow->addStretch();
    m_progressBar = new QProgressBar(page);
    m_progressBar->setObjectName(QStringLiteral("uninstallProgressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedWidth(420);
    barRow->addWidget(m_progressBar);
    barRow->addStretch();
    layout->addLayout(barRow);
    layout->addSpacing(14);
    m_statusLabel = InstallerLook::createLabel(trSetup("setup.preparingUninstall"), "uninstallStatusLabel", page, true);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_statusLabel);
    layout->addStretch(3);
    return page;
}

// The subtitle and detail labels start empty and the title starts with the success text;
// switchToFinishedPage() sets all three once the result is known.
QWidget* UninstallDialog::buildFinishPage()
{
    QVBoxLayout* layout = InstallerLook::createPage(this, {40, 0, 40, 0}, 0);
    QWidget* page = layout->parentWidget();
    layout->addStretch(2);
    auto* badgeRow = new QHBoxLayout();
    badgeRow->addStretch();
    m_badge = new SuccessBadgeWidget(page);
    m_badge->setFixedSize(72, 72);
    badgeRow->addWidget(m_badge);
    badgeRow->addStretch();
    layout->addLayout(badgeRow);
    layout->addSpacing(20);
    m_finishTitle = InstallerLook::createLabel(trSetup("setup.uninstallDone"), "uninstallFinishTitle", page);
    m_finishTitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_finishTitle);
    layout->addSpacing(12);
    m_finishSubtitle = InstallerLook::createLabel(QString(), "uninstallFinishSubtitle", page, true);
    m_finishSubtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_finishSubtitle);
    layout->addSpacing(10);
    m_finishDetail = InstallerLook::createLabel(QString(), "uninstallFinishDetail", page, true);
    m_finishDetail->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_finishDetail);
    layout->addStretch(3);
    return page;
}

// All four buttons are created here once, and updateFooterForPhase() decides which of them show.
// createFooter() has to return a widget that already has a layout, because the buttons are added
// to it directly.
QWidget* UninstallDialog::buildFooter()
{
    QWidget* footer = InstallerLook::createFooter(this, "uninstallFooter", QColor(0xf8, 0xfa, 0xfc));
    QLayout* row = footer->layout();

    m_cancelButton = InstallerLook::createButton(trSetup("setup.cancel"), "uninstallSecondaryButton", footer);
    connect(m_cancelButton, &QPushButton::clicked, this, &UninstallDialog::reject);
    row->addWidget(m_cancelButton);

    m_uninstallButton = InstallerLook::createButton(trSetup("setup.uninstallButton"), "uninstallPrimaryButton", footer);
    m_uninstallButton->setIcon(InstallerLook::uninstallButtonIcon());
    m_uninstallButton->setIconSize(QSize(20, 20));
    connect(m_uninstallButton, &QPushButton::clicked, this, &UninstallDialog::onUninstallClicked);
    row->addWidget(m_uninstallButton);

    // This button is only a display for the running phase: it stays disabled and has no click
    // handler. Its spinner and text are child widgets in a layout of its own, not the button's
    // icon and text.
    m_busyButton = new QPushButton(footer);
    m_busyButton->setObjectName(QStringLiteral("uninstallBusyButton"));
    m_busyButton->setEnabled(false);
    m_busyButton->setCursor(Qt::ArrowCursor);
    auto* busyOuter = new QHBoxLayout(m_busyButton);
    busyOuter->setContentsMargins(10, 0, 10, 0);
    auto* busyInner = new QWidget(m_busyButton);
    auto* busyRow = new QHBoxLayout(busyInner);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->setSpacing(8);
    busyRow->addStretch();
    auto* spinner = new BusySpinnerWidget(busyInner);
    spinner->setObjectName(QStringLiteral("uninstallBusySpinner"));
    spinner->setFixedSize(16, 16);
    busyRow->addWidget(spinner);
    auto* busyText = new QLabel(trSetup("setup.uninstalling"), busyInner);
    busyText->setStyleSheet(QStringLiteral("color: #64748b; font-size: 14px; background: transparent;"));
    busyRow->addWidget(busyText);
    busyRow->addStretch();
    busyOuter->addWidget(busyInner);
    // The row holds the text, so the button must be wide enough for it in every language; the
    // label's own sheet sets its font, so it is polished before it is measured.
    busyText->ensurePolished();
    // QPushButton computes its size hint from its own text and icon, both unset here, and not from
    // a layout inside it. The 20 covers the left and right margins of 10 in busyOuter: content 130
    // wide gives a minimum of 150.
    m_busyButton->setMinimumWidth(busyInner->sizeHint().width() + 20);
    row->addWidget(m_busyButton);

    m_okButton = InstallerLook::createButton(trSetup("setup.ok"), "uninstallPrimaryButton", footer);
    m_okButton->setMinimumWidth(96);
    connect(m_okButton, &QPushButton::clicked, this, &UninstallDialog::accept);
    row->addWidget(m_okButton);
    return footer;
}

// Reads m_phase, so the switch functions must set the phase before they call this.
void UninstallDialog::updateFooterForPhase()
{
    m_cancelButton->setVisible(m_phase == ConfirmPhase);
    m_uninstallButton->setVisible(m_phase == ConfirmPhase);
    m_busyButton->setVisible(m_phase == RunningPhase);
    m_okButton->setVisible(m_phase == FinishedPhase);
    if (m_phase == ConfirmPhase) {
        m_uninstallButton->setEnabled(true);
        m_cancelButton->setEnabled(true);
        // Cancel is made the default and given the focus, so pressing Enter on the confirm page
        // leaves the program installed. Removing it takes a deliberate move to the other button.
        m_uninstallButton->setDefault(false);
        m_cancelButton->setDefault(true);
        m_cancelButton->setFocus();
    } else if (m_phase == FinishedPhase) {
        m_cancelButton->setDefault(false);
        m_okButton->setDefault(true);
        m_okButton->setFocus();
    }
}

void UninstallDialog::switchToConfirmPage()
{
    m_phase = ConfirmPhase;
    setWindowTitle(uninstallWindowTitle());
    m_pages->setCurrentIndex(0);
    updateFooterForPhase();
}

void UninstallDialog::switchToProgressPage(const QString& status)
{
    m_phase = RunningPhase;
    setWindowTitle(uninstallWindowTitle());
    m_pages->setCurrentIndex(1);
    // A total of 0 means that no step count is known yet. With the bar still at its initial 0,
    // setProgress() then shows 45%.
    setProgress(0, 0, status);
    updateFooterForPhase();
}

void UninstallDialog::switchToFinishedPage(bool ok, const QString& subtitle, const QString& detail)
{
    m_phase = FinishedPhase;
    setWindowTitle(uninstallWindowTitle());
    m_finishTitle->setText(ok ? trSetup("setup.uninstallDone") : trSetup("setup.uninstallFailed"));
    m_finishTitle->setProperty("failed", !ok);
    // A style sheet rule that depends on a dynamic property is not evaluated again when the
    // property changes, so the label needs repolishing to take on the look for "failed".
    InstallerLook::repolish(m_finishTitle);
    m_badge->setVisible(ok);
    m_finishSubtitle->setText(subtitle);
    m_finishDetail->setText(detail);
    m_finishDetail->setVisible(!detail.isEmpty());
    m_pages->setCurrentIndex(2);
    updateFooterForPhase();
}

// Shows a true percentage when the total is known, else a placeholder. Step 3 of 8 gives 300 / 8 =
// 37, and the result is held within 0 to 100; the multiplication is done in 64 bits so that a
// large step cannot overflow. An empty text leaves the previous status line in place.
void UninstallDialog::setProgress(int step, int total, const QString& text)
{
    if (!text.isEmpty())
        m_statusLabel->setText(text);
    int percent = 0;
    if (total > 0) {
        percent = qBound(0, int(qint64(step) * 100 / total), 100);
    } else {
        // Without a total, a bar at 0 goes to 45, and any other value stays but is pulled into 8
        // to 92: 3 becomes 8, 60 stays, 100 becomes 92.
        percent = m_progressBar->value() <= 0 ? 45 : qBound(8, m_progressBar->value(), 92);
        // This compares translated text, so it matches only if the work reports exactly the string
        // that trSetup() returns for this key.
        if (text == trSetup("setup.deletingFiles"))
            percent = 45;
    }
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(percent);
    m_percentLabel->setText(QStringLiteral("%1%").arg(percent));
}

// Reads the check boxes, so it belongs on the GUI thread. An option whose folders were not found
// counts as not chosen.
UninstallDialog::ExtraChoices UninstallDialog::currentChoices() const
{
    ExtraChoices choices;
    choices.deleteUserData = m_userDataBox->isChecked();
    choices.deleteScreenshots = m_hasScreenshotFolders && m_screenshotBox && m_screenshotBox->isChecked();
    choices.deleteRecordings = m_hasRecordingFolders && m_recordingBox->isChecked();
    return choices;
}

// Must run before the uninstall button can have an effect, since onUninstallClicked() ignores
// clicks while m_work is empty. It also clears the code left by an earlier run.
void UninstallDialog::setWorker(WorkFunction work)
{
    m_work = std::move(work);
    m_resultCode = 0;
}

// Blocks in exec() until the dialog closes, and ignores the accept or reject code that exec()
// returns. Cancelling on the confirm page gives 0, because no work was started; a finished run
// gives 0 or 1 according to its result.
int UninstallDialog::execWithWorker(WorkFunction work)
{
    setWorker(std::move(work));
    exec();
    // A failure is never reported as success, however the finished window was closed.
    return m_phase == FinishedPhase ? m_resultCode : 0;
}

void UninstallDialog::onUninstallClicked()
{
    if (m_phase != ConfirmPhase || !m_work)
        return;
    // The choices are read now, on the GUI thread, because the work must not touch widgets.
    const ExtraChoices choices = currentChoices();
    m_uninstallButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    switchToProgressPage(trSetup("setup.closingApp"));
    // The lambda needs the handle of its own connection, which exists only after connect()
    // returns. Both sides therefore share one heap object that is filled in afterwards.
    // Disconnecting on the first result keeps a later run from being handled twice.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_thread, &SetupWorkThread::finished, this, [this, connection](const InstallResult& result) {
        disconnect(*connection);
        m_resultCode = result.ok ? 0 : 1;
        const QString detail =
            buildFinishedDetail(result.ok, result.removedExtras, result.keptPaths, result.keptFolders);
        switchToFinishedPage(result.ok, buildFinishedSubtitle(result.ok, result.errorMessage), detail);
    });
    // The work gets its own copies: the function and the choices, never the window.
    const WorkFunction work = m_work;
    // When start() returns false no finished signal will follow, so the failure page and exit code
    // 1 have to be set here; otherwise the dialog would stay in the running phase, which refuses
    // to close.
    if (!m_thread->start([work, choices](const InstallProgress& progress) { return work(choices, progress); })) {
        disconnect(*connection);
        qWarning() << "[setup] uninstall thread was not created";
        m_resultCode = 1;
        switchToFinishedPage(false, trSetup("setup.uninstallFailed"), QString());
    }
}

// On failure the engine's own message wins, and the general text is used only when that message is
// empty. On success the name and the translated text are joined directly, so any space between
// them has to come from the translation.
QString UninstallDialog::buildFinishedSubtitle(bool ok, const QString& error)
{
    if (!ok)
        return error.isEmpty() ? trSetup("setup.uninstallError") : error;
    return productDisplayName() + trSetup("setup.uninstalledOk");
}

// Builds up to three lines: what was removed, which paths stayed and which folders stayed. A line
// with nothing to list is left out. A failed run gives an empty string, for which
// switchToFinishedPage() hides the label.
QString UninstallDialog::buildFinishedDetail(bool ok, const ExtraChoices& removed, const QStringList& kept,
                                             const QStringList& keptFolders)
{
    if (!ok)
        return QString();
    QStringList names;
    if (removed.deleteUserData)
        names << trSetup("setup.userData");
    if (removed.deleteScreenshots)
        names << trSetup("setup.screenshotDir");
    if (removed.deleteRecordings)
        names << trSetup("setup.recordingDir");
    QStringList lines;
    if (!names.isEmpty())
        lines << trSetup("setup.removedList").arg(names.join(QChar(0x3001)));
    // Keeps a long list from filling the fixed-size window: of 8 paths the first 5 are shown,
    // followed by "(+3)". With 5 or fewer, all are shown and no count is added.
    auto shortList = [](const QStringList& paths) {
        QStringList shown = paths.mid(0, kKeptShownAtMost);
        if (paths.size() > kKeptShownAtMost)
            shown << QStringLiteral("(+%1)").arg(paths.size() - kKeptShownAtMost);
        return shown.join(QStringLiteral(", "));
    };
    // What stayed is the user's; the window says so, as the log does.
    if (!kept.isEmpty())
        lines << trSetup("setup.keptList").arg(shortList(kept));
    if (!keptFolders.isEmpty()) {
        QStringList native;
        for (const QString& folder : keptFolders)
            native << QDir::toNativeSeparators(folder);
        lines << trSetup("setup.keptFolders").arg(shortList(native));
    }
    return lines.join(QLatin1Char('\n'));
}

// The Cancel button and the Escape key both arrive here, so this one check covers them during the
// running phase.
void UninstallDialog::reject()
{
    // The work function must outlive the work: the window stays while files are removed.
    if (m_phase == RunningPhase)
        return;
    QDialog::reject();
}

// A close request from the window frame arrives here. Ignoring the event keeps the window open; in
// the other phases QDialog's own handler goes on to call reject().
void UninstallDialog::closeEvent(QCloseEvent* event)
{
    if (m_phase == RunningPhase) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace lmScreenSetup
