// The account page's e-mail codes with their cool-down, and the sign-in e-mail history.

#include "SettingsDialog.h"

#include "AccountClock.h"
#include "AccountPageParts.h"
#include "LmktAccountSettings.h"
#include "LoginEmailComboBox.h"
#include "SettingsAccountFlows.h"

#include <platform/SettingsFile.h>

#include <QCompleter>
#include <QDebug>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTimer>

#include <cmath>

namespace {

// When the running e-mail code cool-down ends, on the monotonic AccountClock: a restart of the
// program does not end it, a change of the system time does not move it.
const QString kCooldownUntilKey = QStringLiteral("account/emailCodeCooldownUntil");
// Item data of the history list's last entry, the one that clears the list. Address entries carry
// their own address as data, so the two kinds are told apart without comparing translated text.
const QString kClearHistoryData = QStringLiteral("__clear_login_email_history__");
// Serves as the length of a new cool-down, as the highest number the button shows, and as the
// bound beyond which a stored end is rejected on restore.
constexpr int kCooldownSeconds = 60;
constexpr int kHistoryLimit = 10;

} // namespace

using AccountPageParts::trs;

// ---------------------------------------------------------------------------------------------
// E-mail codes and their cool-down

void SettingsDialog::sendEmailLoginCode(const QString& email, QLabel* feedback)
{
    // The purpose string tells the five kinds of code apart. Sign-in and registration use the
    // dialog's own buttons, while the other three get their button from the caller.
    m_accountFlows->sendEmailCode(email, QStringLiteral("login"), m_loginCodeButton, feedback);
}

void SettingsDialog::sendEmailRegisterCode(const QString& email, QLabel* feedback)
{
    m_accountFlows->sendEmailCode(email, QStringLiteral("register"), m_registerCodeButton, feedback);
}

void SettingsDialog::sendEmailBindCode(const QString& email, QPushButton* button, QLabel* feedback)
{
    m_accountFlows->sendEmailCode(email, QStringLiteral("bind"), button, feedback);
}

void SettingsDialog::sendEmailUnbindCode(const QString& email, QPushButton* button, QLabel* feedback)
{
    m_accountFlows->sendEmailCode(email, QStringLiteral("unbind"), button, feedback);
}

void SettingsDialog::sendPasswordResetCode(const QString& email, QPushButton* button, QLabel* feedback)
{
    m_accountFlows->sendEmailCode(email, QStringLiteral("reset_password"), button, feedback);
}

// There is one cool-down for all kinds of code: one stored end, one timer and one remembered
// button. The end must be stored before the timer runs, because a tick that finds no end stops the
// cool-down at once.
void SettingsDialog::startEmailCodeCooldown(QPushButton* button)
{
    m_emailCodeCooldownSeconds = kCooldownSeconds;
    m_emailCodeCooldownButton = button;
    {
        SettingsFile settings(LmktAccountSettings::settingsPath());
        // With the clock at 500000 ms the stored end is 560000 ms.
        settings.setValue(kCooldownUntilKey, AccountClock::nowMs() + kCooldownSeconds * 1000);
        settings.sync();
    }
    if (button) {
        button->setEnabled(false);
        ScreenshotLanguage::bindWidgetTextArg(button, "ui.retryIn", QString::number(kCooldownSeconds));
    }
    // Runs after the seconds and the button are set, so that the callback meets the new state.
    if (m_refreshAccountActionStates)
        m_refreshAccountActionStates();
    if (m_emailCodeCooldownTimer)
        m_emailCodeCooldownTimer->start();
}

void SettingsDialog::tickEmailCodeCooldown()
{
    // Counted from the stored end on the account clock, not by ticks: a late timer or a
    // restart does not stretch the wait.
    const SettingsFile settings(LmktAccountSettings::settingsPath());
    // A missing key reads as 0, which leaves no time and ends the cool-down below.
    const qint64 until = settings.value(kCooldownUntilKey, 0).toLongLong();
    const qint64 left = until - AccountClock::nowMs();
    // Rounded to the nearest second: 59600 ms left shows 60, 1400 ms shows 1, and 499 ms gives 0,
    // so the wait can end just under half a second before the stored end.
    const int seconds = left > 0 ? int(std::lround(double(left) / 1000.0)) : 0;
    if (seconds <= 0) {
        stopEmailCodeCooldown();
        return;
    }
    m_emailCodeCooldownSeconds = qMin(seconds, kCooldownSeconds);
    if (m_emailCodeCooldownButton)
        ScreenshotLanguage::bindWidgetTextArg(m_emailCodeCooldownButton, "ui.retryIn",
                                              QString::number(m_emailCodeCooldownSeconds));
}

// Returns everything to the idle state, both when the time has run out and when a restore finds a
// stale end. It can be called again without harm: the key is then absent and the remembered button
// is null.
void SettingsDialog::stopEmailCodeCooldown()
{
    m_emailCodeCooldownSeconds = 0;
    if (m_emailCodeCooldownTimer)
        m_emailCodeCooldownTimer->stop();
    {
        SettingsFile settings(LmktAccountSettings::settingsPath());
        // Checked first so that a stop with nothing stored does not write the settings file.
        if (settings.contains(kCooldownUntilKey)) {
            settings.remove(kCooldownUntilKey);
            settings.sync();
        }
    }
    // The member is cleared before the callback below runs, so no button counts as cooling down by
    // then.
    QPushButton* button = m_emailCodeCooldownButton;
    m_emailCodeCooldownButton = nullptr;
    if (button) {
        ScreenshotLanguage::bindWidgetText(button, "ui.getCode");
        button->setEnabled(true);
        qInfo() << "[Screenshot] email code cooldown ended, re-enabled button" << button->objectName();
    }
    // Comes after the button is enabled, so the callback has the last word on its state. Without a
    // callback the sign-in button is enabled directly.
    if (m_refreshAccountActionStates)
        m_refreshAccountActionStates();
    else if (m_loginCodeButton)
        m_loginCodeButton->setEnabled(true);
}

// Picks up a cool-down that was still running when the program ended. It needs the sign-in button
// to exist already if that button is to show the remaining time.
void SettingsDialog::restoreEmailCodeCooldown()
{
    const SettingsFile settings(LmktAccountSettings::settingsPath());
    const qint64 until = settings.value(kCooldownUntilKey, 0).toLongLong();
    if (until <= 0)
        return;
    const qint64 left = until - AccountClock::nowMs();
    // A stored end further away than one cool-down is not ours (clock set back): drop it.
    if (left <= 0 || left > kCooldownSeconds * 1000) {
        stopEmailCodeCooldown();
        return;
    }
    // Which button started the cool-down is not stored, so the sign-in button takes it over.
    m_emailCodeCooldownButton = m_loginCodeButton;
    // Only a starting value: the tick replaces it with the real remainder, or with 0 if it stops.
    m_emailCodeCooldownSeconds = kCooldownSeconds;
    tickEmailCodeCooldown();
    // A remainder such as 400 ms passes the check above but rounds to 0 in the tick, which has
    // then already stopped the cool-down.
    if (m_emailCodeCooldownSeconds <= 0)
        return;
    if (m_loginCodeButton)
        m_loginCodeButton->setEnabled(false);
    if (m_refreshAccountActionStates)
        m_refreshAccountActionStates();
    m_emailCodeCooldownTimer->start();
}

// ---------------------------------------------------------------------------------------------
// Sign-in e-mail history

QString SettingsDialog::currentLoginEmail() const
{
    return m_loginEmailCombo ? m_loginEmailCombo->currentText().trimmed().toLower() : QString();
}

// Cleans the stored list for display: trimmed, lower case, valid and without duplicates, in stored
// order. The stored list itself is not changed.
QStringList SettingsDialog::loadLoginEmailHistory() const
{
    QStringList result;
    for (const QString& entry : LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory)) {
        const QString e = entry.trimmed().toLower();
        if (!e.isEmpty() && isAccountIdentifierValid(e) && !result.contains(e))
            result << e;
    }
    return result;
}

// Puts the address at the front, so the list runs from newest to oldest. An empty or invalid
// address leaves both the history and the last address as they were.
void SettingsDialog::appendLoginEmailHistory(const QString& email) const
{
    const QString e = email.trimmed().toLower();
    if (e.isEmpty() || !isAccountIdentifierValid(e))
        return;
    QStringList list = LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory);
    // Removed before it is prepended, so a known address moves instead of appearing twice: using b
    // on the list a, b, c gives b, a, c.
    list.removeAll(e);
    list.prepend(e);
    while (list.size() > kHistoryLimit)
        list.removeLast();
    LmktAccountSettings::setSecretList(LmktAccountSettings::kLoginEmailHistory, list);
    LmktAccountSettings::setSecret(LmktAccountSettings::kLastLoginEmail, e);
    refreshLoginEmailComboItems();
}

void SettingsDialog::persistAccountLoginPreferences(const QString& email) const
{
    appendLoginEmailHistory(email);
}

void SettingsDialog::clearLoginEmailHistory()
{
    LmktAccountSettings::removeSecret(LmktAccountSettings::kLoginEmailHistory);
    LmktAccountSettings::removeSecret(LmktAccountSettings::kLastLoginEmail);
    // Emptied before the refresh, because the refresh keeps whatever text the field holds.
    if (m_loginEmailCombo)
        m_loginEmailCombo->setEditText(QString());
    refreshLoginEmailComboItems();
}

void SettingsDialog::restoreAccountLoginFormState()
{
    QStringList history = LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory);
    const QString last = LmktAccountSettings::getSecret(LmktAccountSettings::kLastLoginEmail).trimmed().toLower();
    // Brings the history in line with the last address, which is stored on its own and may be
    // missing from the list.
    if (!last.isEmpty() && !history.contains(last)) {
        history.prepend(last);
        LmktAccountSettings::setSecretList(LmktAccountSettings::kLoginEmailHistory, history);
    }
    refreshLoginEmailComboItems();
    // Fills the field only when it is empty, so text already there is not overwritten.
    if (m_loginEmailCombo && m_loginEmailCombo->currentText().trimmed().isEmpty() && !last.isEmpty())
        m_loginEmailCombo->setEditText(last);
}

void SettingsDialog::refreshLoginEmailComboItems() const
{
    if (!m_loginEmailCombo) {
        qWarning() << "[Screenshot] refreshLoginEmailComboItems: m_loginEmailCombo is null";
        return;
    }
    const QString text = m_loginEmailCombo->currentText();
    // Clearing and refilling changes the current item and text. Signals are held back so that
    // listeners do not take this for user input, and the earlier blocking state is put back at the
    // end.
    const bool wasBlocked = m_loginEmailCombo->blockSignals(true);
    m_loginEmailCombo->clear();
    const QStringList addresses = loadLoginEmailHistory();
    for (const QString& address : addresses)
        m_loginEmailCombo->addItem(address, address);
    if (!addresses.isEmpty()) {
        // The separator is an item too, so the clear entry added after it sits at count - 1. An
        // empty history gets neither.
        m_loginEmailCombo->insertSeparator(m_loginEmailCombo->count());
        m_loginEmailCombo->addItem(trs("account.clearEmailHistory"), kClearHistoryData);
        m_loginEmailCombo->setItemData(m_loginEmailCombo->count() - 1, QColor(QStringLiteral("#6f7f98")),
                                       Qt::ForegroundRole);
    }
    // The first item added to an empty combo box becomes current and would replace what the user
    // typed.
    m_loginEmailCombo->setEditText(text);
    if (QCompleter* completer = m_loginEmailCombo->completer()) {
        // The completer gets a list model of its own holding just the addresses, so that it does
        // not suggest the clear entry. The model is created on the first refresh and reused
        // afterwards.
        auto* model = qobject_cast<QStringListModel*>(completer->model());
        if (!model) {
            model = new QStringListModel(completer);
            completer->setModel(model);
        }
        model->setStringList(addresses);
    }
    m_loginEmailCombo->blockSignals(wasBlocked);
}
