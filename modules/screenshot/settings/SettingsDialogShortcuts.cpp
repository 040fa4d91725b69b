// The shortcut page of the settings dialog: two global hotkeys, recorded by pressing them, and
// the fullscreen guard. A combination used twice or held by another program is never stored.

#include "SettingsDialog.h"

#include "CaptureExportPaths.h"
#include "HotkeyKeyText.h"
#include "ScreenshotLanguage.h"
#include "SettingsPageParts.h"
#include "SettingsReservedHintLabel.h"
#include "SettingsStyledCheckBox.h"
#include "StoredShortcutActions.h"
#include "WindowAdminHotkey.h"

#include <platform/SettingsFile.h>

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Builds one row for each default action, a checkbox beside a read-only key field, and keeps them
// in m_shortcutActionRows, which the checks walk. The key itself lives in a property of the field;
// the visible text is just its display form. A pressed combination goes through
// handleShortcutCaptureKey into that property, then the hints are refreshed and the settings
// saved. Loading saved settings first rebuilds the default rows and then lays the stored values
// over them. Comparisons use an upper-case canonical text, and rows that are switched off take no
// part in them.
struct DefaultAction
{
    // Matched against the actionKey of stored entries and also used to look up the row's label.
    // After a rename here, an entry stored under the old key no longer matches and the row stays
    // at its default.
    const char* actionKey;
    const char* shortcut;
};

constexpr DefaultAction kDefaultActions[] = {{"screenshot", "Alt+Q"}, {"custom_screenshot", "Alt+W"}};

// Dynamic property of the key field that holds the portable text. Code that needs the key reads
// this through shortcutKeyOf, not text(), which holds the display form.
const char* const kShortcutKeyProperty = "shortcutKey";

// Fields hold portable texts, so the words of the UI language never enter a comparison.
QString canonicalShortcutText(const QString& text)
{
    // Trimming comes first, so a text of blanks counts as no shortcut. If portableFromStored gives
    // nothing for " alt+q ", the trimmed text stands in and the result is "ALT+Q", so an
    // unreadable text can still be compared with another one.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QString portable = HotkeyKeyText::portableFromStored(trimmed);
    if (portable.isEmpty())
        portable = trimmed;
    return portable.toUpper();
}

// True when the row has both widgets and its box is checked. The callers pass a static flag as
// warned, so a broken row is logged once per caller and not on every refresh.
bool usableRow(const SettingsDialog::ShortcutActionRow& row, bool& warned)
{
    if (!row.enabledCheck || !row.shortcutEdit) {
        if (!warned) {
            warned = true;
            qWarning() << "[Screenshot] SettingsDialog: row is null";
        }
        return false;
    }
    return row.enabledCheck->isChecked();
}

// Style sheet rules that select on a property are evaluated when a widget is polished. Without
// this round a changed property would leave the old look in place.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

QWidget* SettingsDialog::buildShortcutActionsPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("settingsShortcutPage"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(16, 0, 16, 0);
    pageLayout->setSpacing(0);
    m_shortcutPageTitle = SettingsUi::createSettingsPageHeroTitle(page, ScreenshotLanguage::trSettings("shortcuts.title"));
    SettingsUi::appendSettingsPageTitle(pageLayout, m_shortcutPageTitle);

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("settingsCard"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(8);
    cardLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* rows = new QWidget(card);
    // Has to be set before populateDefaultShortcutActions runs, because that method and
    // addShortcutActionRow give up with a warning when this layout is null.
    m_shortcutActionsListLayout = new QVBoxLayout(rows);
    m_shortcutActionsListLayout->setContentsMargins(0, 0, 0, 0);
    m_shortcutActionsListLayout->setSpacing(8);
    m_shortcutActionsListLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    populateDefaultShortcutActions();

    // The hint sits above the rows: it keeps its room while hidden, so the rows stay put.
    auto* hint = new SettingsUi::SettingsReservedHintLabel(card);
    hint->setReservedTextKeys(
        {"shortcuts.conflict", "ui.shortcutUnsavedMulti", "ui.shortcutUnsavedTaken", "ui.shortcutKeyMissing",
         "shortcuts.unusableKey", "shortcuts.unsupportedKey"});
    m_shortcutConflictHintLabel = hint;
    ScreenshotLanguage::bindWidgetText(m_shortcutConflictHintLabel, "shortcuts.conflict");
    m_shortcutConflictHintLabel->setObjectName(QStringLiteral("settingsConflictHintLabel"));
    m_shortcutConflictHintLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_shortcutConflictHintLabel->hide();

    m_restoreShortcutDefaultsButton = new QPushButton(ScreenshotLanguage::trSettings("shortcuts.restoreDefaults"), card);
    m_restoreShortcutDefaultsButton->setObjectName(QStringLiteral("settingsBrowseButton"));
    m_restoreShortcutDefaultsButton->setCursor(Qt::PointingHandCursor);
    m_restoreShortcutDefaultsButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_disableInFullscreenCheck =
        new SettingsUi::SettingsStyledCheckBox(ScreenshotLanguage::trSettings("shortcuts.disableInFullscreen"), card);
    m_disableInFullscreenCheck->setProperty("unifiedSettingsText", true);
    // Set before toggled is connected further down, so building the page does not trigger a save.
    m_disableInFullscreenCheck->setChecked(false);
    m_disableInFullscreenCheck->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

    cardLayout->addWidget(m_shortcutConflictHintLabel);
    cardLayout->addWidget(rows);
    cardLayout->addSpacing(4);
    cardLayout->addWidget(m_restoreShortcutDefaultsButton, 0, Qt::AlignLeft);
    cardLayout->addSpacing(4);
    cardLayout->addWidget(SettingsUi::createSettingsSectionDivider(card));
    cardLayout->addSpacing(8);
    cardLayout->addWidget(m_disableInFullscreenCheck, 0, Qt::AlignLeft);

    pageLayout->addWidget(card);
    pageLayout->addStretch(1);

    connect(m_restoreShortcutDefaultsButton, &QPushButton::clicked, this,
            &SettingsDialog::resetShortcutActionsToDefault);
    connect(m_disableInFullscreenCheck, &QCheckBox::toggled, this, &SettingsDialog::saveSettings);
    // The rows were added before the hint label was created, so the refreshes made while adding
    // them could not show a message. This one can.
    refreshShortcutConflictHints();
    return page;
}

// Appends one row and its record in m_shortcutActionRows. The name doubles as the key for the
// label and as the identity that applySavedShortcutSettings looks up. Nothing here checks for a
// second row with the same name.
void SettingsDialog::addShortcutActionRow(const QString& name, const QString& shortcut, bool enabled, bool userAdded)
{
    if (!m_shortcutActionsListLayout) {
        qWarning() << "[Screenshot] addShortcutActionRow aborted: shortcutActionsListLayout is null";
        return;
    }
    auto* rowWidget = new QWidget(this);
    rowWidget->setObjectName(QStringLiteral("settingsShortcutRow"));
    auto* layout = new QHBoxLayout(rowWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* check = new SettingsUi::SettingsStyledCheckBox(ScreenshotLanguage::trShortcutAction(name), rowWidget);
    check->setProperty("unifiedSettingsText", true);
    // The state and the key are set before the signals are connected below, so creating a row does
    // not call saveSettings.
    check->setChecked(enabled);
    check->setMinimumWidth(132);
    check->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* edit = new QLineEdit(rowWidget);
    setShortcutKey(edit, shortcut);
    edit->setFixedSize(220, 32);
    edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ScreenshotLanguage::bindWidgetPlaceholder(edit, "shortcuts.placeholder");
    // Typing cannot change a read-only field, so its content comes from setShortcutKey. The event
    // filter lets the dialog see the key presses before the field does.
    edit->setReadOnly(true);
    edit->setCursor(Qt::IBeamCursor);
    edit->setProperty("shortcutCapture", true);
    edit->installEventFilter(this);

    layout->addWidget(check);
    layout->addWidget(edit);
    layout->addStretch(1);
    m_shortcutActionsListLayout->addWidget(rowWidget);
    m_shortcutActionRows.append({name, userAdded, check, edit, rowWidget});
    // Runs after the append so that the new label is measured too. A longer label widens the boxes
    // of the earlier rows as well.
    alignShortcutRows();

    connect(check, &QCheckBox::toggled, this, &SettingsDialog::saveSettings);
    connect(edit, &QLineEdit::editingFinished, this, &SettingsDialog::saveSettings);
    refreshShortcutConflictHints();
}

// Throws away the present rows and builds new ones from kDefaultActions, all switched on. Pointers
// to the old row widgets must not be kept across this call.
void SettingsDialog::populateDefaultShortcutActions()
{
    if (!m_shortcutActionsListLayout) {
        qWarning() << "[Screenshot] populateDefaultShortcutActions aborted: m_shortcutActionsListLayout is null";
        return;
    }
    m_suppressSettingsSave = true;
    for (const ShortcutActionRow& row : std::as_const(m_shortcutActionRows)) {
        if (row.rowWidget) {
            // deleteLater waits for the event loop, so the old row is hidden at once; otherwise it
            // would show beside its replacement until then.
            row.rowWidget->hide();
            row.rowWidget->deleteLater();
        }
    }
    // Cleared before the new rows are added, since each addition refreshes the hints and aligns
    // the rows, and both walk this list. Rows waiting for deletion must not be in it.
    m_shortcutActionRows.clear();
    for (const DefaultAction& action : kDefaultActions)
        addShortcutActionRow(QString::fromLatin1(action.actionKey), QString::fromLatin1(action.shortcut), true, false);
    m_suppressSettingsSave = false;
}

// Lays the stored values over fresh default rows. An action without a stored entry keeps its
// default key and stays on, and an entry whose key matches no row is ignored.
void SettingsDialog::applySavedShortcutSettings(QSettings& settings)
{
    if (!m_shortcutActionsListLayout) {
        qWarning() << "[Screenshot] applySavedShortcutSettings aborted: m_shortcutActionsListLayout is null";
        return;
    }
    // Keyed by action, as a pair of shortcut and enabled flag. When an action is stored twice, the
    // later entry replaces the earlier one.
    QHash<QString, std::pair<QString, bool>> stored;
    for (const StoredShortcutActions::Entry& entry : StoredShortcutActions::read(settings))
        stored.insert(entry.actionKey, {entry.shortcut, entry.enabled});

    populateDefaultShortcutActions();
    for (const ShortcutActionRow& row : std::as_const(m_shortcutActionRows)) {
        const auto it = stored.constFind(row.actionKey);
        if (it == stored.constEnd())
            continue;
        // An empty result from portableFromStored clears the default key too, so the row then
        // shows no shortcut and is skipped by the conflict checks.
        if (row.shortcutEdit)
            setShortcutKey(row.shortcutEdit, HotkeyKeyText::portableFromStored(it->first));
        if (row.enabledCheck) {
            // toggled is already connected to saveSettings. Without the blocker, applying the
            // first row would start a save while the second still holds its default, such as
            // Alt+W.
            const QSignalBlocker blocker(row.enabledCheck);
            row.enabledCheck->setChecked(it->second);
        }
    }
    refreshShortcutConflictHints();
}

// Reads the settings again and rebuilds the rows from them. The fullscreen checkbox is not touched
// here.
void SettingsDialog::reloadShortcutSettings()
{
    SettingsFile settings(screenshotSettingsPath());
    applySavedShortcutSettings(settings);
}

void SettingsDialog::resetShortcutActionsToDefault()
{
    populateDefaultShortcutActions();
    if (m_disableInFullscreenCheck) {
        // Keeps the checkbox from starting its own save, so the reset ends in the one explicit
        // save below, after all values are in place.
        const QSignalBlocker blocker(m_disableInFullscreenCheck);
        m_disableInFullscreenCheck->setChecked(false);
    }
    refreshShortcutConflictHints();
    saveSettings();
}

// Works in two passes: the first counts each canonical key over the enabled rows, the second marks
// the fields. Counting must be finished first, or the first of two equal rows would not be marked.
// With Alt+Q in both enabled rows the count of "ALT+Q" is 2 and both fields become "duplicate".
void SettingsDialog::refreshShortcutConflictHints()
{
    static bool countWarned = false;
    static bool markWarned = false;
    QHash<QString, int> counts;
    for (const ShortcutActionRow& row : std::as_const(m_shortcutActionRows)) {
        if (!usableRow(row, countWarned))
            continue;
        const QString c = canonicalShortcutText(shortcutKeyOf(row.shortcutEdit));
        if (!c.isEmpty())
            ++counts[c];
    }

    bool duplicate = false;
    bool external = false;
    bool missing = false;
    // Visits disabled rows as well, so that a row that was switched off loses its earlier mark and
    // tip.
    for (const ShortcutActionRow& row : std::as_const(m_shortcutActionRows)) {
        if (!row.shortcutEdit) {
            if (!markWarned) {
                markWarned = true;
                qWarning() << "[Screenshot] SettingsDialog: row is null";
            }
            continue;
        }
        const QString c = canonicalShortcutText(shortcutKeyOf(row.shortcutEdit));
        const bool enabled = row.enabledCheck && row.enabledCheck->isChecked();
        QString state;
        // The first matching case wins. A key used twice inside the dialog is reported as such
        // without asking WindowAdminHotkey about it.
        if (!c.isEmpty() && enabled && counts.value(c) > 1) {
            state = QStringLiteral("duplicate");
            ScreenshotLanguage::bindWidgetTip(row.shortcutEdit, "ui.shortcutConflictMulti");
            duplicate = true;
        } else if (!c.isEmpty() && enabled && !WindowAdminHotkey::isShortcutAvailable(c)) {
            state = QStringLiteral("external");
            ScreenshotLanguage::bindWidgetTip(row.shortcutEdit, "ui.shortcutTaken");
            external = true;
        } else if (!c.isEmpty() && enabled && !WindowAdminHotkey::isOnKeyboard(c)) {
            // Stored earlier, on another keyboard: as dead as a taken key.
            state = QStringLiteral("missing");
            ScreenshotLanguage::bindWidgetTip(row.shortcutEdit, "ui.shortcutNotOnKeyboard");
            missing = true;
        } else {
            row.shortcutEdit->setToolTip(QString());
        }
        // Also written when state is empty, which removes a mark left by an earlier refresh.
        row.shortcutEdit->setProperty("shortcutConflictState", state);
        repolish(row.shortcutEdit);
    }

    if (!m_shortcutConflictHintLabel)
        return;
    // There is one label for all rows, so the message follows a fixed order: duplicate, then
    // taken, then missing. With one row taken and another missing, the label speaks of the taken
    // one while each field keeps its own tip.
    if (duplicate) {
        m_shortcutConflictHintLabel->setText(ScreenshotLanguage::trSettings("ui.shortcutUnsavedMulti"));
        m_shortcutConflictHintLabel->show();
    } else if (external) {
        m_shortcutConflictHintLabel->setText(ScreenshotLanguage::trSettings("ui.shortcutUnsavedTaken"));
        m_shortcutConflictHintLabel->show();
    } else if (missing) {
        m_shortcutConflictHintLabel->setText(ScreenshotLanguage::trSettings("ui.shortcutKeyMissing"));
        m_shortcutConflictHintLabel->show();
    } else {
        m_shortcutConflictHintLabel->hide();
    }
}

// True as soon as a second enabled row has a key already seen. Alt+Q and Alt+W give false; Alt+Q
// in both rows gives true, unless one of them is switched off. Empty keys are skipped, so two
// cleared rows do not conflict.
bool SettingsDialog::hasShortcutConflict() const
{
    static bool warned = false;
    QSet<QString> seen;
    for (const ShortcutActionRow& row : m_shortcutActionRows) {
        if (!usableRow(row, warned))
            continue;
        const QString c = canonicalShortcutText(shortcutKeyOf(row.shortcutEdit));
        if (c.isEmpty())
            continue;
        if (seen.contains(c))
            return true;
        seen.insert(c);
    }
    return false;
}

// True when an enabled key fails isShortcutAvailable.
bool SettingsDialog::hasExternalShortcutConflict() const
{
    static bool warned = false;
    return anyEnabledShortcut(warned, &WindowAdminHotkey::isShortcutAvailable);
}

bool SettingsDialog::hasShortcutMissingFromKeyboard() const
{
    static bool warned = false;
    return anyEnabledShortcut(warned, &WindowAdminHotkey::isOnKeyboard);
}

// The result is the reverse of the predicate: true means that at least one enabled, non-empty key
// failed usable. With no enabled keys it is false. The predicate receives the upper-case canonical
// text.
bool SettingsDialog::anyEnabledShortcut(bool& warned, bool (*usable)(const QString&)) const
{
    for (const ShortcutActionRow& row : m_shortcutActionRows) {
        if (!usableRow(row, warned))
            continue;
        const QString c = canonicalShortcutText(shortcutKeyOf(row.shortcutEdit));
        if (!c.isEmpty() && !usable(c))
            return true;
    }
    return false;
}

// The event must be a QKeyEvent, as the cast is unchecked. Returns true on every path, also when
// the key is not accepted.
bool SettingsDialog::handleShortcutCaptureKey(QLineEdit* edit, QEvent* event)
{
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int key = keyEvent->key();
    // A modifier pressed on its own is the start of a combination, so the field waits for the next
    // key.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt)
        return true;
    // These keys clear the field whatever modifiers are held, so Ctrl+Delete, for one, cannot be
    // recorded.
    if (key == Qt::Key_Escape || key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        setShortcutKey(edit, QString());
        refreshShortcutConflictHints();
        saveSettings();
        return true;
    }
    if (key == Qt::Key_unknown || key == 0)
        return true;
    // Drops other flags such as the keypad one, so Alt with a keypad 5 gives the same text as Alt
    // with the 5 of the main row: "Alt+5".
    const Qt::KeyboardModifiers modifiers =
        keyEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString portable = QKeySequence(QKeyCombination(modifiers, Qt::Key(key))).toString(QKeySequence::PortableText);
    if (portable.isEmpty())
        return true;
    // A key the hotkeys cannot hold (a bare or shifted letter, NumLock, an arrow) is not taken: the field
    // keeps its key and the hint says what works: a modifier, or another key.
    if (!WindowAdminHotkey::canRegister(portable)) {
        // No refresh follows here, because it would hide this hint or replace it with a conflict
        // message. The hint stays until the next refresh.
        showUnusableShortcutHint(edit, WindowAdminHotkey::hasHotkeyModifier(portable) ? "shortcuts.unsupportedKey"
                                                                                      : "shortcuts.unusableKey");
        return true;
    }
    // The key is stored first, since the refresh reads it back from the property.
    setShortcutKey(edit, portable);
    refreshShortcutConflictHints();
    saveSettings();
    return true;
}

QString SettingsDialog::shortcutKeyOf(const QLineEdit* edit)
{
    return edit ? edit->property(kShortcutKeyProperty).toString() : QString();
}

// Sets the property and the visible text together. Changing just one would make the field show a
// different key from the one that is compared.
void SettingsDialog::setShortcutKey(QLineEdit* edit, const QString& portable)
{
    if (!edit)
        return;
    edit->setProperty(kShortcutKeyProperty, portable);
    edit->setText(HotkeyKeyText::displayText(portable));
}

void SettingsDialog::showUnusableShortcutHint(QLineEdit* edit, const char* key)
{
    ScreenshotLanguage::bindWidgetTip(edit, key);
    if (!m_shortcutConflictHintLabel)
        return;
    m_shortcutConflictHintLabel->setText(ScreenshotLanguage::trSettings(key));
    m_shortcutConflictHintLabel->show();
}

// Gives all checkboxes the width of the widest one, so the key fields start at the same x. Labels
// of 110 and 150 px give 150 for both; labels of 100 and 120 give the floor of 132.
void SettingsDialog::alignShortcutRows()
{
    int width = 132;
    for (const ShortcutActionRow& row : std::as_const(m_shortcutActionRows)) {
        if (!row.enabledCheck)
            continue;
        row.enabledCheck->setMinimumWidth(0);
        // Applies the style before measuring, because its font and padding go into the size hint.
        row.enabledCheck->ensurePolished();
        width = qMax(width, row.enabledCheck->sizeHint().width());
    }
    for (const ShortcutActionRow& row : std::as_const(m_shortcutActionRows))
        if (row.enabledCheck)
            row.enabledCheck->setMinimumWidth(width);
}
