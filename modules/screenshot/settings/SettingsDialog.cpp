/*
 * Builds the frameless settings window, fills its fields from the settings file, writes them back
 * and sets their texts again when the language changes. The constructor creates the widgets first
 * and then loads the values, and loading ends with a translation pass over the same widgets.
 * Loading and saving both finish in syncSettings, which reports a file that could not be written.
 * Navigation rows and stacked pages share one index, so both have to be added in the same order.
 * The widgets built in setupUi send their events through eventFilter, which tries window dragging
 * first and shortcut recording second.
 */
#include "SettingsDialog.h"

#include "AppUpdateChecker.h"
#include "AppUpdateDialog.h"
#include "CaptureExportPaths.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "ScreenshotStyle.h"
#include "ScreenshotTranslucency.h"
#include "SettingsAccountFlows.h"
#include "SettingsAccountPage.h"
#include "SettingsAutoStart.h"
#include "SettingsLanguageComboBox.h"
#include "SettingsNavIcon.h"
#include "SettingsNavListWidget.h"
#include "SettingsStyledCheckBox.h"
#include "SettingsTitleBarButton.h"
#include "SettingsWindowSurface.h"
#include "WechatOaBrandCache.h"
#include "WindowsStoreStartupTask.h"

#include <platform/SettingsFile.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The height is the sum of the parts laid out in setupUi: a 48 pixel title bar, 750 pixels of
// content and a 1 pixel margin above and below make 800. A change to one of them needs a change to
// the others.
constexpr int kWidth = 768;
constexpr int kHeight = 800;
// The navigation column and the title above it.
constexpr int kNavColumnWidth = 150;
constexpr int kTitleLeftMargin = 18;
constexpr int kTitleRightMargin = 6;

// The order is the order of the pages in m_pageStack, and onNavRowChanged takes row 0 for the
// account page. A key added or moved here needs the same change among the addWidget calls in
// setupUi.
const char* const kSettingsNavKeys[] = {"account", "shortcuts", "system", "update", "newFeature", "bugReport", "about"};

QString trs(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

} // namespace

SettingsDialog::SettingsDialog(QWidget* parent, ScreenNetApiInterface* api, AccountNetworkFacade* facade,
                               AppUpdateChecker* checker)
    : QDialog(parent),
      m_apiClient(api),
      m_accountFacade(facade),
      m_updateChecker(checker)
{
    if (m_updateChecker) {
        connect(m_updateChecker, &AppUpdateChecker::checkCompleted, this, &SettingsDialog::onAppUpdateCheckCompleted);
        connect(m_updateChecker, &AppUpdateChecker::downloadProgress, this,
                &SettingsDialog::onAppUpdateDownloadProgress);
        connect(m_updateChecker, &AppUpdateChecker::upgradeReady, this, &SettingsDialog::onAppUpgradeReady);
        connect(m_updateChecker, &AppUpdateChecker::upgradeFinished, this, &SettingsDialog::onAppUpgradeFinished);
    } else {
        qWarning() << "[Screenshot][SettingsDialog] AppUpdateChecker not injected; update page disabled";
    }

    setObjectName(QStringLiteral("screenshotSettingsDialog"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    applyTranslucentBackgroundIfAvailable(this);
    setAutoFillBackground(false);

    // The order matters: loadSettings skips a field whose pointer is still null, so the pages have
    // to be built before it runs.
    setupUi();
    loadSettings();
    setupAccountState();
    applyScreenshotStyleSheet(this);
    applyWechatOaBrandUi(WechatOaBrandCache::loadCached());
    refreshWechatOaBrand();
}

SettingsDialog::~SettingsDialog()
{
    // Children torn down below may still ask for a save.
    m_suppressSettingsSave = true;
    // If a field is still recording, this sends the closing shortcutRecordingChanged(false), so
    // that a listener is not left waiting for a recording to end.
    setShortcutRecording(false);
}

QSize SettingsDialog::sizeHint() const
{
    return {kWidth, kHeight};
}

QSize SettingsDialog::minimumSizeHint() const
{
    return {kWidth, kHeight};
}

void SettingsDialog::setupUi()
{
    setWindowTitle(trs("window.title"));
    setFixedSize(kWidth, kHeight);

    auto* rootLayout = new QVBoxLayout(this);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    // The layout holds the window at the layout's size hint, which the surface's fixed size
    // determines.
    rootLayout->setSizeConstraint(QLayout::SetFixedSize);

    auto* surface = new SettingsUi::SettingsWindowSurface(this);
    surface->setFixedSize(kWidth, kHeight);
    auto* surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setContentsMargins(1, 1, 1, 1);
    surfaceLayout->setSpacing(0);
    rootLayout->addWidget(surface);

    m_titleBar = new QWidget(surface);
    m_titleBar->setObjectName(QStringLiteral("settingsTitleBar"));
    m_titleBar->setFixedHeight(48);
    auto* titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);
    auto* sidePanel = new QWidget(m_titleBar);
    sidePanel->setObjectName(QStringLiteral("settingsTitleSidePanel"));
    // As wide as the column below; a longer title is set smaller (fitWindowTitle).
    sidePanel->setFixedWidth(kNavColumnWidth);
    auto* sideLayout = new QHBoxLayout(sidePanel);
    sideLayout->setContentsMargins(kTitleLeftMargin, 0, kTitleRightMargin, 0);
    sideLayout->setSpacing(0);
    m_windowTitleLabel = new QLabel(sidePanel);
    m_windowTitleLabel->setObjectName(QStringLiteral("settingsWindowTitle"));
    m_windowTitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A press on the title passes through to the side panel beneath it, where
    // handleWindowDragMouseEvent starts moving the window.
    m_windowTitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    ScreenshotLanguage::bindWidgetText(m_windowTitleLabel, "window.title");
    sideLayout->addWidget(m_windowTitleLabel, 1);
    auto* actions = new QWidget(m_titleBar);
    actions->setObjectName(QStringLiteral("settingsTitleActions"));
    auto* actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 8, 8, 8);
    actionsLayout->setSpacing(6);
    auto* minimize = new SettingsUi::SettingsTitleBarButton(SettingsUi::SettingsTitleBarButton::Kind::Minimize, actions);
    auto* close = new SettingsUi::SettingsTitleBarButton(SettingsUi::SettingsTitleBarButton::Kind::Close, actions);
    ScreenshotLanguage::bindWidgetTip(minimize, "window.minimize");
    ScreenshotLanguage::bindWidgetTip(close, "window.close");
    actionsLayout->addWidget(minimize);
    actionsLayout->addWidget(close);
    minimize->raise();
    close->raise();
    titleLayout->addWidget(sidePanel, 0);
    titleLayout->addWidget(actions, 1, Qt::AlignRight | Qt::AlignTop);
    surfaceLayout->addWidget(m_titleBar);

    auto* content = new QWidget(surface);
    content->setObjectName(QStringLiteral("settingsWindowContent"));
    content->setFixedHeight(750);
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    auto* leftPanel = new QFrame(content);
    leftPanel->setObjectName(QStringLiteral("settingsLeftPanel"));
    leftPanel->setFixedWidth(kNavColumnWidth);
    leftPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* leftLayout = new QVBoxLayout(leftPanel);
    leftLayout->setContentsMargins(10, 10, 10, 10);
    leftLayout->setSpacing(8);
    m_navList = new SettingsUi::SettingsNavListWidget(leftPanel);
    m_navList->setObjectName(QStringLiteral("settingsNavList"));
    m_navList->setFrameShape(QFrame::NoFrame);
    m_navList->setIconSize(QSize(16, 16));
    leftLayout->addWidget(m_navList);
    leftLayout->addStretch(1);
    auto* rightPanel = new QFrame(content);
    rightPanel->setObjectName(QStringLiteral("settingsRightPanel"));
    rightPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* rightLayout = new QVBoxLayout(rightPanel);
    rightLayout->setContentsMargins(32, 0, 32, 20);
    rightLayout->setSpacing(10);
    m_pageStack = new QStackedWidget(rightPanel);
    m_pageStack->setObjectName(QStringLiteral("settingsStack"));
    m_pageStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    rightLayout->addWidget(m_pageStack, 1);
    contentLayout->addWidget(leftPanel, 0);
    contentLayout->addWidget(rightPanel, 1);
    surfaceLayout->addWidget(content);

    for (const char* key : kSettingsNavKeys) {
        const QString navKey = QString::fromLatin1(key);
        const QIcon icon = SettingsUi::makeSettingsNavIcon(navKey, 16);
        if (icon.isNull())
            qWarning() << "[Screenshot] settings nav icon unavailable:" << navKey;
        auto* item = new QListWidgetItem(icon, ScreenshotLanguage::trNav(navKey));
        // The key stays with the entry while its text changes: retranslateSettingsUi looks up the
        // new text by it, and onNavRowChanged recognises the update page by it.
        item->setData(Qt::UserRole, navKey);
        m_navList->addItem(item);
    }
    // The first row is selected before currentRowChanged is connected below, so onNavRowChanged
    // does not run while the page stack is still empty.
    m_navList->setCurrentRow(0);
    m_navList->setSpacing(2);
    m_navList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_navList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applySettingsNavListHeight();

    // One page for each entry of kSettingsNavKeys, in the same order, because the row number is
    // used directly as the page index.
    m_pageStack->addWidget(SettingsAccountPage::build(this));
    m_pageStack->addWidget(buildShortcutActionsPage());
    m_pageStack->addWidget(buildSystemPage());
    m_pageStack->addWidget(buildUpdatePage());
    m_pageStack->addWidget(buildNewFeaturePage());
    m_pageStack->addWidget(buildBugReportPage());
    m_pageStack->addWidget(buildAboutPage());

    connect(minimize, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_navList, &QListWidget::currentRowChanged, this, &SettingsDialog::onNavRowChanged);

    // This has to follow the building of the pages: the filter goes only to widgets that exist at
    // this moment, and one created later neither starts a drag nor records a shortcut unless it
    // gets the filter itself.
    installBlankAreaDragFilters();
    // The overlay is in no layout here, so it is sized by hand to cover the surface and raised
    // above the content. showEvent does the same again.
    if (auto* overlay = surface->findChild<QWidget*>(QStringLiteral("settingsWindowBorderOverlay"))) {
        overlay->setGeometry(surface->rect());
        overlay->raise();
    }
    ScreenshotNonModal::configureDialog(this);
}

void SettingsDialog::applySettingsNavListHeight()
{
    if (m_navList)
        m_navList->fitHeightToEntries();
}

void SettingsDialog::onNavRowChanged(int row)
{
    // Qt reports row -1 when the list has no current entry; the page on show then stays.
    if (row < 0 || !m_navList || row >= m_navList->count() || !m_pageStack)
        return;
    const QString key = m_navList->item(row)->data(Qt::UserRole).toString();
    // The sign-in QR code is polled only while it can be seen.
    if (row != 0)
        stopWechatLoginPolling();
    else if (m_accountFlows)
        m_accountFlows->syncWechatLoginPolling();
    m_pageStack->setCurrentIndex(row);
    if (key == QLatin1String("update"))
        refreshUpdatePage(true);
}

// Loading also writes: the real auto-start state and the resolved capture folders go back into the
// file, so that it agrees with what the fields show. A file that cannot be written can therefore
// raise the save warning already here.
void SettingsDialog::loadSettings()
{
    SettingsFile settings(screenshotSettingsPath());
    if (m_languageCombo) {
        // Signals are blocked while stored values go into the fields, here and below, so that
        // nothing connected to them takes loading for a change by the user.
        const QSignalBlocker blocker(m_languageCombo);
        ScreenshotLanguage::setLanguageComboSelection(
            m_languageCombo, settings.value(QStringLiteral("settings/language"), QStringLiteral("system")).toString());
    }
    if (m_autoStartCheck) {
        // The stored wish is tried first, without a message, and the box then shows what the
        // system reports. If true is stored but the user has blocked the start-up task, the
        // attempt fails, the box shows off and false is stored. With nothing stored, a packaged
        // installation counts as on and any other as off.
        const bool stored = settings.value(QStringLiteral("settings/autoStart"), isWindowsPackagedApp()).toBool();
        if (stored != SettingsAutoStart::windowsAutoStartEnabled())
            SettingsAutoStart::setWindowsAutoStartEnabled(stored, false);
        const QSignalBlocker blocker(m_autoStartCheck);
        m_autoStartCheck->setChecked(SettingsAutoStart::windowsAutoStartEnabled());
        settings.setValue(QStringLiteral("settings/autoStart"), m_autoStartCheck->isChecked());
    }
    if (m_autoUpgradeCheck) {
        const QSignalBlocker blocker(m_autoUpgradeCheck);
        m_autoUpgradeCheck->setChecked(settings.value(QStringLiteral("settings/autoUpgrade"), false).toBool());
    }
    if (m_screenshotDirEdit) {
        const QString dir = CaptureExportPaths::resolveScreenshotDirectory(false);
        settings.setValue(CaptureExportPaths::keyDefaultScreenshotDirectory(), dir);
        const QSignalBlocker blocker(m_screenshotDirEdit);
        m_screenshotDirEdit->setText(dir);
    }
    if (m_recordingDirEdit) {
        const QString dir = CaptureExportPaths::resolveRecordingDirectory(false);
        settings.setValue(CaptureExportPaths::keyDefaultRecordingDirectory(), dir);
        const QSignalBlocker blocker(m_recordingDirEdit);
        m_recordingDirEdit->setText(dir);
    }
    // The fields now hold the resolved folders, so refusals of earlier entries no longer apply.
    // They are cleared before retranslateSettingsUi, which shows the refusals again.
    m_screenshotDirCheck = CaptureFolderCheck();
    m_recordingDirCheck = CaptureFolderCheck();
    if (m_shortcutActionsListLayout)
        applySavedShortcutSettings(settings);
    if (m_disableInFullscreenCheck) {
        const QSignalBlocker blocker(m_disableInFullscreenCheck);
        m_disableInFullscreenCheck->setChecked(
            settings.value(QStringLiteral("shortcutActions/disableInFullscreen"), false).toBool());
    }
    syncSettings(settings);
    refreshShortcutConflictHints();
    // The language has to be in force before the texts are fetched, otherwise the next call would
    // set them in the previous one.
    applyUiLanguage();
    retranslateSettingsUi();
    // Re-translation puts the generic conflict text back; a window that opens with a conflict
    // says which one.
    refreshShortcutConflictHints();
}

bool SettingsDialog::syncSettings(SettingsFile& settings)
{
    // The file is written beside and renamed over the old one; what cannot be written (a full
    // disk, or something not ours in its place) is reported here, once per run of failures,
    // instead of being lost silently.
    settings.sync();
    if (settings.status() == QSettings::NoError) {
        // One success ends the run of failures: failure, failure, success, failure gives two
        // warnings, not three.
        m_lastSaveFailed = false;
        return true;
    }
    qWarning() << "[Screenshot] settings not saved:" << settings.fileName() << "status" << settings.status();
    if (!m_lastSaveFailed) {
        m_lastSaveFailed = true;
        ScreenshotNonModal::showWarning(this, trs("window.title"),
                                        trs("settings.saveFailed").arg(QDir::toNativeSeparators(settings.fileName())));
    }
    return false;
}

// Ends in one of three ways. An empty or factory path is replaced by the factory folder of the
// given language and stored; a usable folder of the user's is stored as an absolute path; a
// refused one is not stored, so the file keeps its previous value while the field keeps the text
// and `check` the reason.
void SettingsDialog::storeFolder(QSettings& settings, QLineEdit* edit, const QString& key, bool screenshot,
                                 const QString& language, CaptureFolderCheck& check)
{
    if (!edit)
        return;
    // Cleared first, so that a field corrected since the last save loses its old refusal.
    check = CaptureFolderCheck();
    QString path = edit->text().trimmed();
    const QList<QString>& names = screenshot ? CaptureExportPaths::knownFactoryScreenshotDirNames()
                                             : CaptureExportPaths::knownFactoryRecordingDirNames();
    // A factory folder is made by the first capture saved into it, so that passing through the
    // languages leaves no empty folders behind; a folder the user chose is made at once.
    if (path.isEmpty() || CaptureExportPaths::isKnownFactoryCaptureDirectory(path, names)) {
        // An unchanged factory folder follows the language: after a switch the field moves to the
        // new language's folder, while a path the user chose stays as it is.
        path = screenshot ? CaptureExportPaths::factoryScreenshotDirectoryForLanguage(language)
                          : CaptureExportPaths::factoryRecordingDirectoryForLanguage(language);
        // This runs in the middle of a save, and the field's change signal must not set off
        // another one.
        const QSignalBlocker blocker(edit);
        edit->setText(path);
    } else {
        // A folder that cannot be made (a path below a file, say) is refused here, not
        // discovered by the next capture that silently goes elsewhere.
        check = CaptureFolderCheck::make(QDir(path).absolutePath());
        if (!check.usable())
            return;
    }
    settings.setValue(key, QDir(path).absolutePath());
}

// Writes in two stages. The general settings are set on each call that is not suppressed; the list
// of shortcuts follows only when no enabled key is in conflict or missing from the keyboard. Only
// the second stage can end in shortcutSettingsSaved.
void SettingsDialog::saveSettings()
{
    if (m_suppressSettingsSave)
        return;
    SettingsFile settings(screenshotSettingsPath());
    const QString preference = ScreenshotLanguage::languageComboStoredValue(m_languageCombo);
    settings.setValue(QStringLiteral("settings/language"), preference);

    if (m_autoStartCheck) {
        // When the change is refused, the box goes back to the real state before its value is
        // stored, so the file does not keep a wish the system turned down. The blocker keeps this
        // correction from counting as another change by the user.
        if (!SettingsAutoStart::setWindowsAutoStartEnabled(m_autoStartCheck->isChecked(), true)) {
            const QSignalBlocker blocker(m_autoStartCheck);
            m_autoStartCheck->setChecked(SettingsAutoStart::windowsAutoStartEnabled());
        }
        settings.setValue(QStringLiteral("settings/autoStart"), m_autoStartCheck->isChecked());
    }
    if (m_autoUpgradeCheck)
        settings.setValue(QStringLiteral("settings/autoUpgrade"), m_autoUpgradeCheck->isChecked());

    // The preference may be "system", which names no language by itself. The factory folders need
    // the language actually in use.
    const QString language = ScreenshotLanguage::effectiveUiLanguage(preference);
    storeFolder(settings, m_screenshotDirEdit, CaptureExportPaths::keyDefaultScreenshotDirectory(), true, language,
                m_screenshotDirCheck);
    storeFolder(settings, m_recordingDirEdit, CaptureExportPaths::keyDefaultRecordingDirectory(), false, language,
                m_recordingDirCheck);
    // Called once both folders have been checked, so that refusals of either field are shown
    // together.
    showFolderRefusals();

    settings.setValue(QStringLiteral("shortcutActions/disableInFullscreen"),
                      m_disableInFullscreenCheck && m_disableInFullscreenCheck->isChecked());

    refreshShortcutConflictHints();
    // The settings set so far are still written, but the list in the file stays as it was and no
    // signal is sent, so listeners are not told to take over keys that cannot work.
    if (hasShortcutConflict() || hasExternalShortcutConflict() || hasShortcutMissingFromKeyboard()) {
        syncSettings(settings);
        return;
    }
    // The old list is removed first because writing an array replaces only the entries it writes.
    // Going from five rows to three would otherwise leave groups 4 and 5 in the file.
    settings.remove(QStringLiteral("shortcutActions/items"));
    settings.beginWriteArray(QStringLiteral("shortcutActions/items"));
    int index = 0;
    for (const ShortcutActionRow& row : std::as_const(m_shortcutActionRows)) {
        settings.setArrayIndex(index++);
        settings.setValue(QStringLiteral("name"), ScreenshotLanguage::shortcutPersistenceName(row.actionKey));
        settings.setValue(QStringLiteral("shortcut"), row.shortcutEdit ? shortcutKeyOf(row.shortcutEdit) : QString());
        settings.setValue(QStringLiteral("enabled"), row.enabledCheck && row.enabledCheck->isChecked());
        settings.setValue(QStringLiteral("userAdded"), false);
    }
    settings.endArray();
    // The hotkeys follow only what really reached the file.
    if (syncSettings(settings))
        emit shortcutSettingsSaved();
}

void SettingsDialog::applyUiLanguage()
{
    if (!m_languageCombo) {
        qWarning() << "[Screenshot] applyUiLanguage aborted: m_languageCombo is null";
        ScreenshotLanguage::applyStoredPreference();
        return;
    }
    ScreenshotLanguage::applyPreference(ScreenshotLanguage::languageComboStoredValue(m_languageCombo));
}

// Works in layers, and the order counts: widgets are bound to their text keys, then
// retranslateBoundWidgets goes over the whole window, and texts that are more than a plain
// translation, the brand card and the version line, are set last. Pages or widgets that were not
// created are skipped.
void SettingsDialog::retranslateSettingsUi()
{
    setWindowTitle(trs("window.title"));
    if (m_windowTitleLabel)
        ScreenshotLanguage::bindWidgetText(m_windowTitleLabel, "window.title");
    fitWindowTitle();
    if (auto* b = findChild<QWidget*>(QStringLiteral("settingsTitleMinimizeButton")))
        ScreenshotLanguage::bindWidgetTip(b, "window.minimize");
    if (auto* b = findChild<QWidget*>(QStringLiteral("settingsTitleCloseButton")))
        ScreenshotLanguage::bindWidgetTip(b, "window.close");

    if (m_navList) {
        for (int i = 0; i < m_navList->count(); ++i) {
            QListWidgetItem* item = m_navList->item(i);
            if (!item) {
                qWarning() << "[Screenshot] retranslateSettingsUi skipped: nav item is null";
                continue;
            }
            item->setText(ScreenshotLanguage::trNav(item->data(Qt::UserRole).toString()));
        }
        applySettingsNavListHeight();
    }
    retranslateAccountTexts();

    // System page.
    if (m_systemPageTitle)
        ScreenshotLanguage::bindWidgetText(m_systemPageTitle, "system.title");
    if (m_languageCombo) {
        // Filling the list again can change its current entry, which must not look like the user
        // choosing a language.
        const QSignalBlocker blocker(m_languageCombo);
        ScreenshotLanguage::populateLanguageCombo(m_languageCombo);
    }
    if (m_autoStartCheck)
        m_autoStartCheck->refreshDefaultOffHint();
    const std::pair<QWidget*, const char*> systemTexts[] = {
        {m_languageSectionLabel, "system.languageSection"}, {m_startupSectionLabel, "system.startupSection"},
        {m_exportSectionLabel, "system.exportSection"},     {m_screenshotDirLabel, "system.screenshotSaveDir"},
        {m_recordingDirLabel, "system.recordingSaveDir"},   {m_screenshotDirBrowse, "system.browseFolder"},
        {m_recordingDirBrowse, "system.browseFolder"}};
    for (const auto& [widget, key] : systemTexts) {
        if (widget)
            ScreenshotLanguage::bindWidgetText(widget, key);
    }
    showFolderRefusals();

    if (m_shortcutPageTitle)
        ScreenshotLanguage::bindWidgetText(m_shortcutPageTitle, "shortcuts.title");

    // Update page.
    if (m_updatePageTitle)
        ScreenshotLanguage::bindWidgetText(m_updatePageTitle, "update.title");
    if (m_updatePrimaryButton)
        ScreenshotLanguage::bindWidgetText(m_updatePrimaryButton, "update.autoUpgrade");
    if (m_autoUpgradeCheck)
        m_autoUpgradeCheck->refreshDefaultOffHint();
    if (m_updateManualLink)
        ScreenshotLanguage::bindWidgetText(m_updateManualLink, "update.officialDownload");
    // The function is empty until a summary has been shown, and calling an empty std::function
    // throws.
    if (m_shownUpdateSummary)
        applyUpdateSummary(m_shownUpdateSummary());

    // Shortcut page.
    if (m_shortcutConflictHintLabel)
        ScreenshotLanguage::bindWidgetText(m_shortcutConflictHintLabel, "shortcuts.conflict");
    if (m_restoreShortcutDefaultsButton)
        ScreenshotLanguage::bindWidgetText(m_restoreShortcutDefaultsButton, "shortcuts.restoreDefaults");
    if (m_disableInFullscreenCheck)
        ScreenshotLanguage::bindWidgetText(m_disableInFullscreenCheck, "shortcuts.disableInFullscreen");
    for (const ShortcutActionRow& row : std::as_const(m_shortcutActionRows)) {
        if (row.enabledCheck)
            row.enabledCheck->setText(ScreenshotLanguage::trShortcutAction(row.actionKey));
        if (row.shortcutEdit) {
            ScreenshotLanguage::bindWidgetPlaceholder(row.shortcutEdit, "shortcuts.placeholder");
            setShortcutKey(row.shortcutEdit, shortcutKeyOf(row.shortcutEdit)); // in the new language's words
        }
    }
    // The action names have just changed length, so the common left edge of the shortcut fields
    // has to be worked out again.
    alignShortcutRows();

    // About page.
    if (m_aboutPageTitle)
        ScreenshotLanguage::bindWidgetText(m_aboutPageTitle, "about.pageTitle");
    if (m_aboutProductName)
        ScreenshotLanguage::bindWidgetText(m_aboutProductName, "about.productName");

    ScreenshotLanguage::retranslateBoundWidgets(this);
    // The official-account card shows the cached brand, not the translated fallbacks, once known.
    applyWechatOaBrandUi(WechatOaBrandCache::loadCached());

    if (m_aboutVersionLabel) {
        const QString version = QCoreApplication::applicationVersion().trimmed();
        m_aboutVersionLabel->setText(version.isEmpty() ? trs("about.versionUnknown") : trs("about.version").arg(version));
    }
}

void SettingsDialog::installBlankAreaDragFilters()
{
    // The dialog needs the filter on itself too: during a drag it holds the mouse grab, so the
    // moves and the release are delivered to it and not to the widget that was pressed.
    installEventFilter(this);
    const QList<QWidget*> descendants = findChildren<QWidget*>();
    for (QWidget* widget : descendants)
        widget->installEventFilter(this);
}

namespace {

// Tells whether a press belongs to the widget itself and so must not move the window. The caller
// also asks about the parents, so the plain viewport inside a scroll area is covered by the area
// around it.
bool isInteractive(const QWidget* widget)
{
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
        qobject_cast<const QComboBox*>(widget) || qobject_cast<const QListWidget*>(widget) ||
        qobject_cast<const QTabBar*>(widget) || qobject_cast<const QScrollBar*>(widget) ||
        qobject_cast<const QAbstractScrollArea*>(widget) || qobject_cast<const QProgressBar*>(widget))
        return true;
    // Qt gives a new label LinksAccessibleByMouse, so a label counts as interactive unless its
    // flags have been set to NoTextInteraction.
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->textInteractionFlags() != Qt::NoTextInteraction;
    return false;
}

} // namespace

// Returns true when the event was used for dragging and must not reach its widget. A left press on
// a blank area starts the drag, moves shift the window, and the left button's release ends it;
// other mouse events pass through.
bool SettingsDialog::handleWindowDragMouseEvent(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (m_windowDragging) {
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            m_windowDragging = false;
            // The grab may have gone to another widget in the meantime, and that one must keep it.
            if (mouseGrabber() == this)
                releaseMouse();
            return true;
        }
        if (type == QEvent::MouseMove) {
            move(mouse->globalPosition().toPoint() - m_windowDragOffset);
            return true;
        }
    }
    if (type != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;

    bool start = false;
    // In the navigation list only the space without an entry starts a drag. itemAt() expects
    // viewport coordinates, hence the mapping from the global position.
    if (m_navList && (widget == m_navList || widget == m_navList->viewport())) {
        const QPoint local = m_navList->viewport()->mapFromGlobal(mouse->globalPosition().toPoint());
        start = m_navList->itemAt(local) == nullptr;
    } else {
        // In the left column and the title's side panel, whatever lies outside the list starts a
        // drag, even a label that isInteractive would refuse. Elsewhere a single interactive
        // widget between the pressed one and the dialog prevents it.
        bool inPanel = false;
        bool inNav = false;
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            const QString name = w->objectName();
            if (name == QLatin1String("settingsLeftPanel") || name == QLatin1String("settingsTitleSidePanel"))
                inPanel = true;
            if (name == QLatin1String("settingsNavList"))
                inNav = true;
        }
        if (inPanel && !inNav) {
            start = true;
        } else {
            start = true;
            for (QWidget* w = widget; w; w = w->parentWidget()) {
                if (isInteractive(w)) {
                    start = false;
                    break;
                }
                // The dialog can have a parent window of its own, and widgets above the dialog
                // have no say in this.
                if (w == this)
                    break;
            }
        }
    }
    if (!start)
        return false;
    m_windowDragging = true;
    // The distance from the window's corner to the pointer stays the same during the drag. With
    // the corner at (400, 250) and a press at (500, 300) it is (100, 50); a move to (520, 310)
    // then puts the corner at (420, 260).
    m_windowDragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
    // With the grab, moves and the release still arrive when the pointer runs ahead of the window
    // or leaves it.
    grabMouse();
    return true;
}

// Dragging is tried first, and what it uses goes no further. Of the rest, only line edits with the
// "shortcutCapture" property get special treatment: their key presses go to
// handleShortcutCaptureKey, while focus changes switch recording and still reach the field.
bool SettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (handleWindowDragMouseEvent(watched, event))
        return true;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && edit->property("shortcutCapture").toBool()) {
            if (event->type() == QEvent::KeyPress)
                return handleShortcutCaptureKey(edit, event);
            const bool recording = event->type() == QEvent::FocusIn;
            setShortcutRecording(recording);
            // A combination another program holds would go to that program, and the field would
            // never learn of it: while it records, the field has every key, and can say so.
            if (recording)
                edit->grabKeyboard();
            else
                edit->releaseKeyboard();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setFixedSize(kWidth, kHeight);
    // Measured again now that the style sheet's fonts are in place.
    alignShortcutRows();
    fitWindowTitle();
    if (auto* surface = findChild<QWidget*>(QStringLiteral("settingsWindowSurface"))) {
        if (auto* overlay = surface->findChild<QWidget*>(QStringLiteral("settingsWindowBorderOverlay"))) {
            overlay->setGeometry(surface->rect());
            overlay->raise();
        }
    }
    // Each time the window is shown it asks for an update check, marked as not started by the
    // user.
    startUpdateCheck(false);
}

void SettingsDialog::fitWindowTitle()
{
    if (!m_windowTitleLabel)
        return;
    // The size chosen for the previous text is removed first and the style applied at once.
    // Otherwise the measurement would start from the reduced font, and a short title after a long
    // one would stay small.
    m_windowTitleLabel->setStyleSheet(QString());
    m_windowTitleLabel->ensurePolished();
    QFont font = m_windowTitleLabel->font();
    // pixelSize() is -1 for a font set in points. The loop below then does not run and the title
    // keeps its font.
    const int designed = font.pixelSize();
    const int room = kNavColumnWidth - kTitleLeftMargin - kTitleRightMargin;
    int size = designed;
    // The room is 150 - 18 - 6 = 126 pixels. The size falls by one pixel until the text fits: a
    // title designed at 16 that first fits at 14 gets 14. At 11 it stops, even if the text is
    // still too wide.
    while (size > 11 && QFontMetrics(font).horizontalAdvance(m_windowTitleLabel->text()) > room)
        font.setPixelSize(--size);
    if (size != designed)
        m_windowTitleLabel->setStyleSheet(QStringLiteral("font-size: %1px;").arg(size));
}

void SettingsDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    setShortcutRecording(false);
    // Gives back a keyboard grab held by any child in this window, so that a hidden field does not
    // go on receiving the keys. A grab held elsewhere is left alone.
    if (QWidget* grabber = QWidget::keyboardGrabber(); grabber && isAncestorOf(grabber))
        grabber->releaseKeyboard();
}

void SettingsDialog::setShortcutRecording(bool recording)
{
    // Only a real change is announced, so losing focus, hiding and destruction can each ask for an
    // end and listeners hear it once. The flag is set before the signal, so a slot that leads back
    // here already finds the new state.
    if (recording == m_shortcutRecording)
        return;
    m_shortcutRecording = recording;
    emit shortcutRecordingChanged(recording);
}

void SettingsDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The comparison also ends the recursion: setFixedSize causes another resize event, which
    // finds the right size and does nothing more.
    if (size() != QSize(kWidth, kHeight))
        setFixedSize(kWidth, kHeight);
}

void SettingsDialog::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        for (const char* name : {"settingsTitleMinimizeButton", "settingsTitleCloseButton"}) {
            if (auto* button = findChild<QWidget*>(QString::fromLatin1(name)))
                button->update();
        }
    }
}

void SettingsDialog::closeEvent(QCloseEvent* event)
{
    // A closed window polls nothing.
    if (m_accountFlows)
        m_accountFlows->cancelWechatLogin();
    stopWechatBindPolling();
    refreshShortcutConflictHints();
    // For a visible window QDialog turns the close into reject(), which hides it, so hideEvent
    // follows and ends any shortcut recording.
    QDialog::closeEvent(event);
}
