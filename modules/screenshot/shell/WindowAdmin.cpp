/*
 * Runs the tray side of the screenshot program: the icon and its menu, the global hotkeys, the
 * custom capture and settings dialogs, and the notices about upgrades. Menu entries and hotkeys
 * meet in the same QActions: a hotkey queues a trigger on its action, whose handler then does the
 * work. Keys travel from the settings file through resolveShortcutForAction() to
 * registerCaptureHotkeys(), which also updates the menu. Messages gathered on the way wait in
 * m_hotkeyNotices until the event loop shows them in one toast. The constructor's order matters,
 * since each step uses what earlier ones made.
 */
#include "WindowAdmin.h"

#include "AccountNetworkFacade.h"
#include "AppUpdateChecker.h"
#include "AppUpdateDialog.h"
#include "CaptureExportPaths.h"
#include "CustomCaptureDialog.h"
#include "CustomCaptureLauncher.h"
#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "HotkeyKeyText.h"
#include "RecordingReadyToast.h"
#include "SettingsFileLimits.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "ScreenshotStyle.h"
#include "ScreenshotTrayIcon.h"
#include "SettingsDialog.h"
#include "CaptureStartTrace.h"
#include "WindowAdminHotkey.h"
#include "WindowsStoreStartupTask.h"

#include <corelith/TestRoots.h>

#include <platform/ClosingWindows.h>
#include <platform/SettingsFile.h>
#include <platform/UserFileReader.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QOperatingSystemVersion>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTextDocument>
#include <QTimer>

namespace {

constexpr int kUpgradeNoticeDelayMs = 800;
// Time between cancelling the custom capture dialog and the capture that follows it.
constexpr int kCustomCaptureCancelDelayMs = 180;
constexpr int kHotkeyNoticeToastMs = 8000;
// In characters, with the ellipsis included: a 50-character version shows as its first 39
// characters and the ellipsis.
constexpr int kMaxShownVersionLength = 40;

// A dynamic property on the screenshot action that tells a hotkey press from a menu click.
// onScreenshotHotkey() sets it, and onScreenshotActionTriggered() reads and clears it.
const QString kTriggerSourceProperty = QStringLiteral("captureTriggerSource");
// These names identify rows in the settings file and are not translated: a changed name no longer
// finds its stored row, and the action falls back to its default key.
const QString kScreenshotActionName = QStringLiteral("截图");
const QString kCustomActionName = QStringLiteral("自定义截图");
// A second stored name that also stands for the custom capture; reading and rewriting the rows
// both accept it.
const QString kLegacyCustomActionName = QStringLiteral("自定义/延时截图");

WindowAdmin::HotkeyInstaller& hotkeyInstaller()
{
    static WindowAdmin::HotkeyInstaller installer;
    return installer;
}

// A missing image gives an empty icon, so the menu entry still appears, with its text alone. The
// picture keeps its proportions: one of 64 by 32 pixels is scaled to 18 by 9 and 36 by 18.
QIcon makeUniformTrayMenuIcon(const QString& resourcePath)
{
    const QPixmap image(resourcePath);
    if (image.isNull()) {
        qWarning() << "[Screenshot] makeUniformTrayMenuIcon aborted: icon missing" << resourcePath;
        return {};
    }
    QIcon icon;
    for (int side : {18, 36})
        icon.addPixmap(image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation), QIcon::Normal,
                       QIcon::Off);
    return icon;
}

QString trayImagePath()
{
    // The white mark is for the dark taskbar of Windows before 11; everywhere else the
    // coloured one reads well.
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    if (os.type() == QOperatingSystemVersion::Windows && os < QOperatingSystemVersion::Windows11)
        return QStringLiteral(":/resource/trayIcon_white.png");
    return QStringLiteral(":/resource/trayIcon.png");
}

} // namespace

// Has to run before a WindowAdmin is constructed, because the constructor reads the installer
// once. An empty function brings back WindowAdminHotkey::install.
void WindowAdmin::setHotkeyInstaller(HotkeyInstaller installer)
{
    hotkeyInstaller() = std::move(installer);
}

// The bus, the network interface and the detection service may each be null: that is logged and
// construction goes on. Without an update checker no completion signal is connected, and without a
// quit callback quitNow() ends the application directly.
WindowAdmin::WindowAdmin(AppEventBus* bus, ScreenNetApiInterface* api, ScreenDetectServiceInterface* detect,
                         AppUpdateChecker* checker, std::function<void()> quit)
    : QObject(nullptr),
      m_eventBus(bus),
      m_detectService(detect),
      m_quitCallback(std::move(quit)),
      m_apiClient(api),
      m_updateChecker(checker)
{
    // Comes first because the tooltip, the menu texts and the notices below are fetched in the
    // language set here.
    ScreenshotLanguage::applyStoredPreference();
    syncWindowsStoreAutoStartFromSettings();
    // The tray menu closes as its entry starts a capture: the grab waits until it has gone.
    ClosingWindows::watch();

    const HotkeyInstaller& install = hotkeyInstaller();
    // The result may be null, so later uses of m_hotkeys test it first; the tray entries work
    // without hotkeys.
    m_hotkeys.reset(install ? install(QCoreApplication::instance()) : WindowAdminHotkey::install(QCoreApplication::instance()));

    if (!m_eventBus)
        qWarning() << "[Screenshot] AppEventBus unavailable during WindowAdmin init";
    if (!m_apiClient)
        qWarning() << "[Screenshot] ScreenNetApiInterface unavailable";
    if (!m_detectService)
        qWarning() << "[Screenshot] ScreenDetectServiceInterface unavailable";

    registerRecordingReadyEventSubscription();
    m_accountFacade = new AccountNetworkFacade(m_apiClient, this);

    if (m_updateChecker) {
        connect(m_updateChecker, &AppUpdateChecker::checkCompleted, this,
                [this](bool success, const QString&) { onUpdateCheckCompleted(success); });
    }
    // With this object as context the timer is dropped if the object goes first. The notices wait
    // for the event loop, so they cannot hold up the start.
    QTimer::singleShot(kUpgradeNoticeDelayMs, this, [this] {
        maybeShowUpgradeCompletedNotice();
        maybeShowUpgradeFailedNotice(QCoreApplication::arguments());
    });

    m_trayIcon = new ScreenshotTrayIcon(this);
    m_trayIcon->setIcon(QIcon(trayImagePath()));
    m_trayIcon->setToolTip(ScreenshotLanguage::trSettings("tray.tooltip"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/resource/app.ico")));

    m_registerHotkeys = std::make_shared<std::function<void()>>();
    // The icon must exist already, as buildTrayMenu() attaches the menu to it, and the actions
    // must exist before the hotkeys are registered, as registration sets their shortcuts and
    // texts.
    buildTrayMenu();
    // The keys before the icon: a user who presses the capture key as soon as the icon shows
    // must find it grabbed.
    // A settings file that is no plain file is read as defaults and never saved: say so once,
    // with what the hotkeys have to say.
    UserFileReader::setRefusalListener([self = QPointer<WindowAdmin>(this)](const QString& path, UserFileReader::Refusal) {
        // Queued, so the notice is added from the event loop and not in the middle of the file
        // access that was refused.
        QMetaObject::invokeMethod(
            self,
            [self, path] {
                // Added to the same list as the hotkey messages, so whichever timer fires first
                // shows them together and a later one finds the list empty.
                self->m_hotkeyNotices << ScreenshotLanguage::trSettings("file.unusableDefaultsUsed")
                                             .arg(QDir::toNativeSeparators(path));
                QTimer::singleShot(0, self, [self] { self->showHotkeyNotices(); });
            },
            Qt::QueuedConnection);
    });
    *m_registerHotkeys = [this] { registerHotkeysFromSettings(); };
    (*m_registerHotkeys)();

    // Shown even while no tray exists: a panel started after us (autostart) picks the icon up
    // as soon as it claims the tray.
    if (!ScreenshotTrayIcon::isSystemTrayAvailable())
        qInfo() << "[Screenshot] no system tray yet; the icon appears when one starts";
    m_trayIcon->show();

    // Queued, so the capture starts after the tray icon's own signal has returned.
    connect(m_trayIcon, &ScreenshotTrayIcon::activated, this,
            [this](ScreenshotTrayIcon::ActivationReason reason) {
                // Only a plain click captures. A double click, a middle click and a request for
                // the context menu are ignored here.
                if (reason == ScreenshotTrayIcon::Trigger)
                    startCapture(QStringLiteral("tray"));
            },
            Qt::QueuedConnection);
    connect(m_trayIcon, &ScreenshotTrayIcon::messageClicked, this, &WindowAdmin::onTrayRecordingMessageClicked,
            Qt::QueuedConnection);
    connectTrayActions();
    scheduleSpareCaptureOverlay(true);
}

// The menu belongs to this object and the actions are the menu's children, so the action pointers
// are valid only as long as this menu lives. Building a new menu would need connectTrayActions()
// again, because the connections go with the old actions.
void WindowAdmin::buildTrayMenu()
{
    m_trayMenu = std::make_unique<QMenu>();
    m_trayMenu->setObjectName(QStringLiteral("screenshotTrayMenu"));
    applyScreenshotStyleSheet(m_trayMenu.get());

    QMenu* menu = m_trayMenu.get();
    m_screenshotAction = new QAction(ScreenshotLanguage::trSettings("tray.screenshot"), menu);
    m_customCaptureAction = new QAction(ScreenshotLanguage::trSettings("tray.customScreenshot"), menu);
    m_settingsAction = new QAction(ScreenshotLanguage::trSettings("tray.settings"), menu);
    m_checkUpdateAction = new QAction(ScreenshotLanguage::trSettings("tray.checkUpdate"), menu);
    m_quitAction = new QAction(ScreenshotLanguage::trSettings("tray.quit"), menu);
    m_keptRecordingAction = new QAction(ScreenshotLanguage::trSettings("tray.keptRecordings"), menu);
    m_keptRecordingAction->setObjectName(QStringLiteral("screenshotTrayKeptRecordingAction"));
    // The entry is always in the menu but shows only while recordings are kept, so its place does
    // not change.
    m_keptRecordingAction->setVisible(!m_keptRecordingOrder.isEmpty());

    m_screenshotAction->setIcon(makeUniformTrayMenuIcon(QStringLiteral(":/resource/icons/tray/tray-camera.png")));
    m_customCaptureAction->setIcon(makeUniformTrayMenuIcon(QStringLiteral(":/resource/icons/tray/tray-crop.png")));
    m_settingsAction->setIcon(makeUniformTrayMenuIcon(QStringLiteral(":/resource/icons/tray/tray-settings.png")));
    m_checkUpdateAction->setIcon(makeUniformTrayMenuIcon(QStringLiteral(":/resource/icons/tray/tray-update.png")));
    m_quitAction->setIcon(makeUniformTrayMenuIcon(QStringLiteral(":/resource/icons/tray/tray-logout.png")));
    m_checkUpdateAction->setObjectName(QStringLiteral("screenshotTrayCheckUpdateAction"));

    m_settingsAction->setObjectName(QStringLiteral("screenshotTraySettingsAction"));

    menu->addAction(m_screenshotAction);
    menu->addAction(m_customCaptureAction);
    menu->addAction(m_settingsAction);
    menu->addAction(m_checkUpdateAction);
    menu->addAction(m_keptRecordingAction);
    menu->addSeparator();
    menu->addAction(m_quitAction);
    m_trayIcon->setContextMenu(menu);
}

// Run once for each menu: a second call would connect every action twice, and one click would then
// start two captures.
void WindowAdmin::connectTrayActions()
{
    connect(m_screenshotAction, &QAction::triggered, this, [this] { onScreenshotActionTriggered(); });
    connect(m_customCaptureAction, &QAction::triggered, this, [this] { onCustomCaptureActionTriggered(); });
    connect(m_settingsAction, &QAction::triggered, this, [this] { onSettingsActionTriggered(); });
    connect(m_checkUpdateAction, &QAction::triggered, this, [this] { onCheckUpdateActionTriggered(); });
    connect(m_quitAction, &QAction::triggered, this, [this] { onQuitActionTriggered(); });
    connect(m_keptRecordingAction, &QAction::triggered, this, [this] { showKeptRecordingCard(); });
}

// Also runs after each hotkey registration, since the texts depend on whether the keys could be
// taken as well as on the language.
void WindowAdmin::retranslateTrayMenu()
{
    if (m_trayIcon)
        m_trayIcon->setToolTip(ScreenshotLanguage::trSettings("tray.tooltip"));
    const std::pair<QAction*, const char*> entries[] = {
        {m_screenshotAction, "tray.screenshot"}, {m_customCaptureAction, "tray.customScreenshot"},
        {m_settingsAction, "tray.settings"},     {m_checkUpdateAction, "tray.checkUpdate"},
        {m_quitAction, "tray.quit"},           {m_keptRecordingAction, "tray.keptRecordings"},
    };
    // Every text is set afresh before the loop below wraps some of them. Without this, a second
    // run would wrap text that is already wrapped, and a key that has become free would keep its
    // old remark.
    for (const auto& [action, key] : entries) {
        if (action)
            action->setText(ScreenshotLanguage::trSettings(key));
    }
    // A capture entry whose key another program holds, or the keyboard lacks, says so, instead
    // of showing a key that does nothing.
    const std::pair<QAction*, QString> captureEntries[] = {{m_screenshotAction, m_activeScreenshotKey},
                                                           {m_customCaptureAction, m_activeCustomKey}};
    // An action without a key needs no remark. If a key is in both lists, being held elsewhere is
    // what is shown.
    for (const auto& [action, keyText] : captureEntries) {
        if (!action || keyText.isEmpty())
            continue;
        if (m_takenHotkeys.contains(keyText))
            action->setText(ScreenshotLanguage::trSettings("tray.hotkeyTakenEntry").arg(action->text()));
        else if (m_missingHotkeys.contains(keyText))
            action->setText(ScreenshotLanguage::trSettings("tray.hotkeyMissingEntry").arg(action->text()));
    }
}

void WindowAdmin::onScreenshotActionTriggered()
{
    const QString source = m_screenshotAction->property(kTriggerSourceProperty.toUtf8().constData()).toString();
    // Cleared at once, or the next click on the menu entry would still be reported as a hotkey
    // press.
    m_screenshotAction->setProperty(kTriggerSourceProperty.toUtf8().constData(), QString());
    // After a hotkey the source is "shortcut"; a click on the entry leaves the property empty and
    // gives "tray".
    startCapture(source.isEmpty() ? QStringLiteral("tray") : source);
}

void WindowAdmin::onCustomCaptureActionTriggered()
{
    const QRect desktop = CustomCaptureLauncher::virtualDesktop();
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    // At most one custom capture dialog is open: a second request brings the existing one forward,
    // with whatever the user has entered in it.
    for (QWidget* widget : topLevels) {
        if (auto* open = qobject_cast<CustomCaptureDialog*>(widget)) {
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
    }

    auto* dialog = new CustomCaptureDialog(desktop, nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOptions(CustomCaptureLauncher::loadStoredOptions(desktop));
    // Sized before it is placed, because centring uses the frame's width and height.
    dialog->adjustSize();

    // The dialog opens on the screen under the pointer. A pointer position outside every screen
    // gives null, hence the primary screen; with no screen at all the dialog is not moved.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = dialog->frameGeometry();
        // Centred in the area that panels leave free: a 400 by 300 frame in a free area of 1920 by
        // 1040 at the origin gets its top left corner at 760, 370.
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }

    // The dialog has no parent and may outlive this object, so its callbacks hold a guarded
    // pointer and check it before use.
    const QPointer<WindowAdmin> guard(this);
    CustomCaptureLauncher::startOnAccepted(dialog, desktop, this, [guard](const QRect& region, bool lock) {
        if (!guard) {
            qWarning() << "[Screenshot] applyPresetCapture aborted: guard is null";
            return;
        }
        guard->startCapture(QStringLiteral("custom"));
        // The region is applied after startCapture(), since it goes to the scene. The test covers
        // a start that leaves no scene behind.
        if (guard->m_scene)
            guard->m_scene->applyPresetSelectionRect(QRectF(region), lock);
    });
    // Cancelling gives up only the preset region: a capture still starts, after a short wait, and
    // the user selects the area by hand.
    connect(dialog, &QDialog::rejected, this, [this, guard] {
        QTimer::singleShot(kCustomCaptureCancelDelayMs, this, [guard] {
            if (!guard) {
                qWarning() << "[Screenshot] custom capture start aborted: guard is null";
                return;
            }
            guard->startCapture(QStringLiteral("custom"));
        });
    });

    qInfo() << "[Screenshot] presenting non-modal custom capture dialog";
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

SettingsDialog* WindowAdmin::settingsDialog() const
{
    return m_settingsDialog.data();
}

// Creates the dialog on demand and wires it up, without showing it. It deletes itself when closed,
// so callers should use the pointer at once and not store it.
SettingsDialog* WindowAdmin::ensureSettingsDialog()
{
    if (m_settingsDialog)
        return m_settingsDialog;
    auto* dialog = new SettingsDialog(nullptr, m_apiClient, m_accountFacade, m_updateChecker);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &SettingsDialog::shortcutSettingsSaved, this, [this] { onShortcutSettingsSaved(); });
    connect(dialog, &SettingsDialog::uiLanguageChanged, this, [this] { retranslateTrayMenu(); });
    connect(dialog, &SettingsDialog::shortcutRecordingChanged, this,
            [this](bool recording) { holdHotkeysForShortcutField(recording); });
    // A dialog destroyed while a field is recording may never report the end of it, and the
    // hotkeys would then stay released. If nothing is held, the call returns without effect.
    connect(dialog, &QObject::destroyed, this, [this] { holdHotkeysForShortcutField(false); });
    m_settingsDialog = dialog;
    return dialog;
}

void WindowAdmin::onSettingsActionTriggered()
{
    ensureSettingsDialog();
    qInfo() << "[Screenshot] presenting settings dialog";
    presentSettingsDialog();
}

void WindowAdmin::presentSettingsDialog()
{
    if (!m_settingsDialog) {
        qWarning() << "[Screenshot] presentSettingsDialog aborted: settings dialog is null";
        return;
    }
    // A minimized window stays minimized after show(), so it has to be restored with showNormal().
    if (m_settingsDialog->isMinimized())
        m_settingsDialog->showNormal();
    else
        m_settingsDialog->show();
    m_settingsDialog->raise();
    m_settingsDialog->activateWindow();
}

void WindowAdmin::onCheckUpdateActionTriggered()
{
    // The dialog is created but not yet shown, so that the result of the check can decide whether
    // it appears.
    SettingsDialog* dialog = ensureSettingsDialog();
    dialog->openUpdatePageAndCheck();
    // A check that already opened the update dialog hid the settings window on purpose.
    if (!dialog->appUpdateDialog() || !dialog->appUpdateDialog()->isVisible())
        presentSettingsDialog();
}

void WindowAdmin::onQuitActionTriggered()
{
    // Never from inside the menu's own signal, and only once.
    const QPointer<WindowAdmin> guard(this);
    // The timer's context is the application, so it fires even if this object has gone; the guard
    // then stops it. The same test ends a second request made while quitting is under way.
    QTimer::singleShot(0, QCoreApplication::instance(), [guard] {
        if (!guard || guard->m_quitRequested) {
            qWarning() << "[Screenshot] singleShot aborted: guard is null";
            return;
        }
        // A kept recording is the user's work: it is never dropped without asking.
        if (!guard->m_keptRecordingOrder.isEmpty()) {
            // This path does not call quitNow(): whether the program ends is left to the question.
            guard->askAboutKeptRecordingsBeforeQuit();
            return;
        }
        guard->quitNow();
    });
}

void WindowAdmin::quitNow()
{
    if (m_quitRequested)
        return;
    // Set before the callback runs, so a quit request made from inside it returns at once.
    m_quitRequested = true;
    if (m_quitCallback) {
        m_quitCallback();
    } else {
        qWarning() << "[Screenshot] requestQuit missing; quitting directly";
        QCoreApplication::quit();
    }
}

// Gives the key an action should have, in portable form. An empty result means the user wants no
// key, which differs from a missing row: that gives the default. Reading can also change things:
// an unusable or non-portable key is replaced in the settings file, and an unusable one leaves a
// notice for registerCaptureHotkeys() to show.
QString WindowAdmin::resolveShortcutForAction(const QString& name, const QString& defaultKeyText)
{
    QString stored;
    bool found = false;
    {
        // The block ends this object's life before storeShortcutForAction() opens the same file
        // for writing.
        SettingsFile settings(screenshotSettingsPath());
        const int count = SettingsFileLimits::boundedArraySize(settings.beginReadArray(QStringLiteral("shortcutActions/items")));
        for (int i = 0; i < count; ++i) {
            settings.setArrayIndex(i);
            const QString storedName = settings.value(QStringLiteral("name")).toString();
            const bool matches =
                storedName == name || (name == kCustomActionName && storedName == kLegacyCustomActionName);
            if (!matches)
                continue;
            found = true;
            // A row without an "enabled" value counts as enabled, and one without a "shortcut"
            // value gets the default key. A disabled row gives empty text, which ends below as no
            // key.
            stored = settings.value(QStringLiteral("enabled"), true).toBool()
                         ? settings.value(QStringLiteral("shortcut"), defaultKeyText).toString()
                         : QString();
            // The first matching row decides; later rows of the same name are not read.
            break;
        }
        settings.endArray();
    }
    if (!found)
        return defaultKeyText;
    if (stored.trimmed().isEmpty())
        return QString(); // disabled, or cleared by the user
    const QString portable = HotkeyKeyText::portableFromStored(stored);
    // Two cases end here: text that cannot be read as a key, and a key that is understood but
    // cannot be registered as a hotkey.
    if (portable.isEmpty() || !WindowAdminHotkey::canRegister(portable)) {
        qWarning() << "[Screenshot] stored hotkey unusable; default used:" << stored << defaultKeyText;
        QString notice = ScreenshotLanguage::trSettings("tray.hotkeyFallbackBody")
                             .arg(stored, HotkeyKeyText::displayText(defaultKeyText));
        // A key that is a key but cannot be held gets the advice the settings page gives.
        if (!portable.isEmpty())
            notice += QLatin1Char('\n') + ScreenshotLanguage::trSettings("shortcuts.unusableKey");
        m_hotkeyNotices << notice;
        // Storing the default keeps the same notice from returning at the next read.
        storeShortcutForAction(name, defaultKeyText);
        return defaultKeyText;
    }
    if (portable != stored) {
        // Written by an earlier version in the UI language's words: stored portable from now on.
        qInfo() << "[Screenshot] hotkey rewritten in portable form:" << stored << "->" << portable;
        storeShortcutForAction(name, portable);
    }
    return portable;
}

// A failure is logged and goes no further, so one refused key does not stop the other from being
// registered.
void WindowAdmin::registerCaptureHotkey(const QString& keyText, std::function<void()> callback)
{
    if (!m_hotkeys || !m_hotkeys->registerHotkey(keyText, std::move(callback)))
        qWarning() << "[Screenshot] 注册全局快捷键失败:" << keyText;
}

void WindowAdmin::applyTrayActionShortcut(QAction* action, const QString& keyText)
{
    if (!action) {
        qWarning() << "[Screenshot] applyTrayActionShortcut aborted: action is null";
        return;
    }
    // The key text is in portable form and must be read as such, because native key names differ
    // between platforms and languages. Empty text removes the shortcut from the entry.
    action->setShortcut(keyText.isEmpty() ? QKeySequence() : QKeySequence(keyText, QKeySequence::PortableText));
}

// While a shortcut field records, the global hotkeys are let go so that the field can receive
// those keys itself. Repeated calls with the same value do nothing.
void WindowAdmin::holdHotkeysForShortcutField(bool hold)
{
    if (hold == m_hotkeysHeldForShortcutField)
        return;
    // Changed before the keys are registered again, because registerCaptureHotkeys() returns early
    // while this flag is set.
    m_hotkeysHeldForShortcutField = hold;
    if (!hold) {
        registerHotkeysFromSettings();
        return;
    }
    if (m_hotkeys)
        m_hotkeys->clearAll();
    qInfo() << "[Screenshot] hotkeys released while a shortcut field records";
}

// Replaces both hotkeys together and brings the menu, the lists of failed keys and the notices in
// line with the result. Empty text for a key leaves its action without a shortcut.
void WindowAdmin::registerCaptureHotkeys(const QString& screenshotKey, const QString& customKey)
{
    // The old keys go first, so a key that was just changed does not go on starting captures.
    if (m_hotkeys)
        m_hotkeys->clearAll();
    if (m_hotkeysHeldForShortcutField) {
        // Taken when the field lets go, from the settings file as it is then.
        qInfo() << "[Screenshot] hotkeys wait for the shortcut field:" << screenshotKey << customKey;
        // The active keys and the menu stay as they were, and letting go of the field runs the
        // whole registration again.
        return;
    }
    registerCaptureHotkey(screenshotKey, [this] { onScreenshotHotkey(); });
    applyTrayActionShortcut(m_screenshotAction, screenshotKey);
    registerCaptureHotkey(customKey, [this] { onCustomCaptureHotkey(); });
    applyTrayActionShortcut(m_customCaptureAction, customKey);
    // Recorded even if the key could not be taken, because retranslateTrayMenu() looks these up in
    // the two lists below to mark the entry.
    m_activeScreenshotKey = screenshotKey;
    m_activeCustomKey = customKey;
    // Read after both registrations, so the lists cover both keys.
    m_takenHotkeys = m_hotkeys ? m_hotkeys->keysHeldElsewhere() : QStringList();
    m_missingHotkeys = m_hotkeys ? m_hotkeys->keysNotOnKeyboard() : QStringList();
    qInfo() << "[Screenshot] hotkeys registered:" << m_activeScreenshotKey << m_activeCustomKey;
    const auto announce = [this](const QStringList& keys, const char* bodyKey) {
        for (const QString& key : keys) {
            // Each key is announced once in this object's life, so saving the settings or leaving
            // a shortcut field does not repeat the message. The menu entry goes on showing the
            // state.
            if (m_hotkeysAnnounced.contains(key))
                continue;
            m_hotkeysAnnounced << key;
            m_hotkeyNotices << ScreenshotLanguage::trSettings(bodyKey).arg(HotkeyKeyText::displayText(key));
        }
    };
    announce(m_takenHotkeys, "tray.hotkeyTakenBody");
    announce(m_missingHotkeys, "tray.hotkeyMissingBody");
    retranslateTrayMenu();
    // Also covers notices that resolveShortcutForAction() left before this call. The toast waits
    // for the event loop, so the constructor can finish first.
    if (!m_hotkeyNotices.isEmpty())
        QTimer::singleShot(0, this, [this] { showHotkeyNotices(); });
}

void WindowAdmin::showHotkeyNotices()
{
    // Several timers may be pending for the same notices; the first shows them all and the others
    // stop here.
    if (m_hotkeyNotices.isEmpty())
        return;
    ensureRecordingReadyToast();
    if (!m_recordingReadyToast) {
        qWarning() << "[Screenshot] hotkey notice aborted: toast is null";
        return;
    }
    m_recordingReadyToast->showForHotkeyNotice(m_hotkeyNotices.join(QLatin1Char('\n')), kHotkeyNoticeToastMs);
    qInfo() << "[Screenshot] shown hotkey notice:" << m_hotkeyNotices;
    // Cleared only after showing, so notices that found no toast above are kept for the next
    // attempt.
    m_hotkeyNotices.clear();
}

void WindowAdmin::registerHotkeysFromSettings()
{
    // Each call may rewrite the settings file, but only the shortcut of its own action, so it does
    // not matter which argument is evaluated first.
    registerCaptureHotkeys(resolveShortcutForAction(kScreenshotActionName, QStringLiteral("Alt+Q")),
                           resolveShortcutForAction(kCustomActionName, QStringLiteral("Alt+W")));
}

// Changes the key of one action by reading all rows into memory, removing the stored array and
// writing it again. Row order and the other values of each row are kept. If no row has the name,
// none is added, and the action goes on using its default.
void WindowAdmin::storeShortcutForAction(const QString& name, const QString& keyText)
{
    SettingsFile settings(screenshotSettingsPath());
    const int count = SettingsFileLimits::boundedArraySize(settings.beginReadArray(QStringLiteral("shortcutActions/items")));
    QList<QVariantMap> entries;
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        QVariantMap entry;
        // Copies whatever values a row has, including ones this code does not use, since the array
        // is removed before it is written back.
        for (const QString& key : settings.childKeys())
            entry.insert(key, settings.value(key));
        const QString stored = entry.value(QStringLiteral("name")).toString();
        // Only the shortcut is replaced: a row under the second custom name keeps that name.
        if (stored == name || (name == kCustomActionName && stored == kLegacyCustomActionName))
            entry.insert(QStringLiteral("shortcut"), keyText);
        entries.append(entry);
    }
    settings.endArray();
    // Removed as a whole so that no value of the old array is left among the new rows.
    settings.remove(QStringLiteral("shortcutActions/items"));
    settings.beginWriteArray(QStringLiteral("shortcutActions/items"));
    for (int i = 0; i < entries.size(); ++i) {
        settings.setArrayIndex(i);
        for (auto it = entries.at(i).cbegin(); it != entries.at(i).cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    settings.endArray();
    // Writes now instead of at some later time, so the status checked next tells whether the file
    // really took the change.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning() << "[Screenshot] kept shortcut not written back:" << settings.fileName() << settings.status();
}

// Compares the newly saved keys with those in use before anything is registered. If Alt+Q is
// active and the user saves a key that another program holds, Alt+Q is stored again, registered
// again and shown again in the dialog.
void WindowAdmin::onShortcutSettingsSaved()
{
    QString screenshotKey = resolveShortcutForAction(kScreenshotActionName, QStringLiteral("Alt+Q"));
    QString customKey = resolveShortcutForAction(kCustomActionName, QStringLiteral("Alt+W"));
    // A key another program holds cannot be grabbed: the action keeps the key it has, and the
    // settings file says so again, so that nothing is stored that does not work.
    bool kept = false;
    const auto keepIfTaken = [&kept](QString& wanted, const QString& active, const QString& name) {
        // An empty key means the action is switched off, and an unchanged key needs no test; both
        // are accepted as they are.
        if (wanted.isEmpty() || wanted == active || WindowAdminHotkey::isShortcutAvailable(wanted))
            return;
        qWarning() << "[Screenshot] hotkey" << wanted << "is taken; keeping" << active;
        wanted = active;
        storeShortcutForAction(name, active);
        kept = true;
    };
    keepIfTaken(screenshotKey, m_activeScreenshotKey, kScreenshotActionName);
    keepIfTaken(customKey, m_activeCustomKey, kCustomActionName);
    registerCaptureHotkeys(screenshotKey, customKey);
    // Without this the open dialog would go on showing the refused key, although the file holds
    // the old one again.
    if (kept && m_settingsDialog)
        m_settingsDialog->reloadShortcutSettings();
}

// True tells the caller to drop the key press.
bool WindowAdmin::ignoreHotkeyWhileOverlayVisible(const char* what)
{
    if (!shouldIgnoreScreenshotHotkey())
        return false;
    // A held or hammered key must not write a line per press.
    if (!m_hotkeyIgnoreLogged) {
        qDebug().noquote() << "[Screenshot]" << what << "hotkey ignored: overlay visible";
        m_hotkeyIgnoreLogged = true;
    }
    return true;
}

void WindowAdmin::onScreenshotHotkey()
{
    if (ignoreHotkeyWhileOverlayVisible("screenshot"))
        return;
    CaptureStartTrace::begin("hotkey");
    qDebug() << "[Screenshot] screenshot hotkey accepted";
    // Set before the trigger is queued, because the action's handler reads it to name the source
    // of the capture.
    m_screenshotAction->setProperty(kTriggerSourceProperty.toUtf8().constData(), QStringLiteral("shortcut"));
    // Going through the action gives a hotkey the same path as a menu click. Queued, so the hotkey
    // handler returns before the capture begins.
    QMetaObject::invokeMethod(m_screenshotAction, "trigger", Qt::QueuedConnection);
}

void WindowAdmin::onCustomCaptureHotkey()
{
    if (ignoreHotkeyWhileOverlayVisible("custom screenshot"))
        return;
    qDebug() << "[Screenshot] custom screenshot hotkey accepted";
    // No source is marked here, as captures from the custom dialog always start with "custom".
    QMetaObject::invokeMethod(m_customCaptureAction, "trigger", Qt::QueuedConnection);
}

// Offers a found update unasked, but only if the user has switched automatic upgrades on; a
// missing setting counts as off. A failed check ends silently here.
void WindowAdmin::onUpdateCheckCompleted(bool success)
{
    if (!success || !m_updateChecker)
        return;
    const SettingsFile settings(screenshotSettingsPath());
    if (!settings.value(QStringLiteral("settings/autoUpgrade"), false).toBool())
        return;
    // A download already running is not interrupted by another offer.
    if (m_updateChecker->isDownloadInProgress())
        return;
    const AppUpdateCheckResult result = m_updateChecker->lastResult();
    // An update without a download address could not be fetched, so it is treated like no update.
    if (!result.updateAvailable || result.downloadUrl.isEmpty())
        return;
    // The settings dialog is created if needed, as it presents the update dialog, but it is not
    // brought up here.
    ensureSettingsDialog()->presentAppUpdateDialog(true);
}

// Looks for the first argument such as "--upgrade-failed=disk full" and shows "disk full" inside
// the translated sentence. With nothing after the equals sign, the advice to try again later takes
// its place. Further arguments of this kind are ignored.
void WindowAdmin::maybeShowUpgradeFailedNotice(const QStringList& arguments)
{
    const QString prefix = QStringLiteral("--upgrade-failed=");
    for (const QString& argument : arguments) {
        if (!argument.startsWith(prefix))
            continue;
        // A sentence, not a page: the argument comes from outside.
        const QString reason = argument.mid(prefix.size()).left(500).trimmed();
        const QString message = ScreenshotLanguage::trSettings("update.installFailedNotice")
                                    .arg(reason.isEmpty() ? ScreenshotLanguage::trSettings("ui.tryAgainLater") : reason);
        qWarning() << "[Screenshot] upgrade failed notice:" << message;
        // A reason containing tags would be drawn as formatted text, so such a message is escaped
        // and put in a paragraph, which shows the tags as typed. Plain messages go through
        // unescaped, or an ampersand would appear as its entity.
        ScreenshotNonModal::showWarning(nullptr, ScreenshotLanguage::trSettings("update.title"),
                                        Qt::mightBeRichText(message)
                                            ? QStringLiteral("<p>%1</p>").arg(message.toHtmlEscaped())
                                            : message);
        return;
    }
}

QString WindowAdmin::upgradeCompletedMarkerPath()
{
    // A test root from the environment takes the place of the program's own directory, so a test
    // run does not use up the marker of a real installation.
    const QString testRoot = opalyn::core::ciTestAppRootFromEnvironment();
    const QString root = testRoot.isEmpty() ? QCoreApplication::applicationDirPath() : testRoot;
    return QDir(root).filePath(QStringLiteral("config/upgrade-completed.ini"));
}

// Shows the notice for a finished upgrade and uses up the marker file in doing so, so that the
// next start stays quiet.
void WindowAdmin::maybeShowUpgradeCompletedNotice()
{
    const QString path = upgradeCompletedMarkerPath();
    QString version;
    {
        // Kept in its own block so that the settings object is gone before the file is removed.
        SettingsFile marker(path);
        // Absent, or something else than the installer's marker (never removed, never shown).
        if (marker.refusal() != UserFileReader::Refusal::None)
            return;
        version = marker.value(QStringLiteral("upgrade/version")).toString().trimmed();
        // Emptied and written out here, which leaves no pending change that could create the file
        // again after its removal.
        marker.clear();
        marker.sync();
    }
    QFile::remove(path);
    // A marker that names no version still means an upgrade took place, so the running program's
    // version is shown instead.
    if (version.isEmpty())
        version = QCoreApplication::applicationVersion().trimmed();
    // The marker is a file anyone of the user's programs may write: a version runs to a few
    // characters, anything longer is cut where it shows it was cut.
    if (version.size() > kMaxShownVersionLength)
        version = version.left(kMaxShownVersionLength - 1) + QChar(0x2026);
    // If the program has no version set either, the sentence without a number is used.
    const QString message = version.isEmpty() ? ScreenshotLanguage::trSettings("update.upgradedLatest")
                                              : ScreenshotLanguage::trSettings("update.upgradedTo").arg(version);
    qInfo() << "[Screenshot] upgrade completed notice:" << message;
    ScreenshotNonModal::showInformation(nullptr, ScreenshotLanguage::trSettings("update.title"), message);
}
