/*
 * Builds the registration and password-reset panels, hidden at first, and runs them from their own
 * signals. Building fills the widget pointers in the shared page controls and two code buttons on
 * the dialog; setting the tab order and connecting dereference these, so both must come after it.
 * Text changes go to the state methods, which enable or disable buttons, while clicks check the
 * input again and pass it to the dialog or its account flows. The callbacks handed to those flows
 * clear fields and go back to the sign-in form. Both panels read the same cooldown and sending
 * flag from the dialog.
 */
#include "AccountRegistrationPanels.h"

#include "AccountEmailWorkspace.h"
#include "AccountPageControls.h"
#include "AccountPageParts.h"
#include "AccountTextLinkButton.h"
#include "LmktAccountSettings.h"
#include "LoginCycleLineEdit.h"
#include "LoginEmailComboBox.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "SettingsAccountFlows.h"
#include "SettingsAccountPage.h"
#include "SettingsDialog.h"
#include "SettingsStyledCheckBox.h"

#include <velkit/VelkitStyle.h>

#include <QApplication>
#include <QCompleter>
#include <QDebug>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTabBar>
#include <QVBoxLayout>

using namespace AccountPageParts;
using SettingsUi::AccountTextLinkButton;
using SettingsUi::LoginCycleLineEdit;

// Needs p.d set beforehand, because the two code buttons are stored on the dialog while the other
// widgets go into p. The column is the parent of both panels, so it owns them, and they stand in
// columnLayout in the order registration, then reset.
void AccountRegistrationPanels::build(AccountPageControls& p, QWidget* column, QVBoxLayout* columnLayout)
{
    SettingsDialog* d = p.d;
    // Registration.
    p.registerPanel = named(new QWidget(column), "settingsLoginModePage");
    // Takes the width on offer but treats the size hint as the least height, so the column cannot
    // squeeze the fields.
    p.registerPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    p.registerPanelLayout = new QVBoxLayout(p.registerPanel);
    p.registerPanelLayout->setContentsMargins(0, 0, 0, 0);
    p.registerPanelLayout->setSpacing(16);
    // Just the steps are stacked. The feedback label, and the legal row once it is moved in, lie
    // outside the stack and stay on screen when the step changes.
    p.registerSteps = named(new QStackedWidget(p.registerPanel), "settingsRegisterStepStack");
    p.registerSteps->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    {
        // Made without a parent: addWidget below gives the page to the stack, which then owns it.
        // Page indexes follow the order of adding, so this one is 0 and the password page is 1;
        // the handlers in connect use those numbers.
        auto* step = named(new QWidget, "settingsLoginModePage");
        auto* stepLayout = new QVBoxLayout(step);
        stepLayout->setContentsMargins(0, 0, 0, 0);
        stepLayout->setSpacing(12);
        p.registerEmail = loginInput<LoginCycleLineEdit>(step, "ui.email", false);
        stepLayout->addWidget(p.registerEmail);
        // The template argument matters beyond looks: setUpTabOrder casts the returned input down
        // to LoginCycleLineEdit, so another type here would make that cast undefined behaviour.
        // The reset panel's code field has the same tie.
        const CodeField field = codeField<LoginCycleLineEdit>(step, "ui.code");
        field.frame->setFocusPolicy(Qt::NoFocus);
        p.registerCode = field.input;
        d->m_registerCodeButton = field.button;
        stepLayout->addWidget(field.frame);
        p.registerNext = primaryButton(step, "ui.next");
        // Without a focus policy the button is passed over by Tab and does not take the cursor out
        // of a field when clicked. The frame and the other buttons built here are treated alike.
        p.registerNext->setFocusPolicy(Qt::NoFocus);
        stepLayout->addWidget(p.registerNext);
        p.registerSteps->addWidget(step);
    }
    {
        auto* step = named(new QWidget, "settingsLoginModePage");
        auto* stepLayout = new QVBoxLayout(step);
        stepLayout->setContentsMargins(0, 0, 0, 0);
        stepLayout->setSpacing(12);
        p.registerPassword = loginInput<LoginCycleLineEdit>(step, "ui.setPassword", true);
        p.registerConfirm = loginInput<LoginCycleLineEdit>(step, "ui.confirmPassword", true);
        stepLayout->addWidget(p.registerPassword);
        stepLayout->addWidget(p.registerConfirm);
        auto* buttons = named(new QWidget(step), "settingsAccountCodeRow");
        auto* buttonsLayout = new QHBoxLayout(buttons);
        buttonsLayout->setContentsMargins(0, 0, 0, 0);
        buttonsLayout->setSpacing(10);
        p.registerBack = secondaryButton(buttons, "ui.prev");
        p.registerBack->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        p.registerBack->setFocusPolicy(Qt::NoFocus);
        buttonsLayout->addWidget(p.registerBack, 0, Qt::AlignVCenter);
        p.registerSubmit = primaryButton(buttons, "ui.finishRegister");
        p.registerSubmit->setFocusPolicy(Qt::NoFocus);
        // The stretch of 1 gives this button all the width left beside the fixed-size back button
        // and the 10 px gap: in a row of 300 px with a back button of 80, it gets 210.
        buttonsLayout->addWidget(p.registerSubmit, 1);
        stepLayout->addWidget(buttons);
        p.registerSteps->addWidget(step);
    }
    p.registerPanelLayout->addWidget(p.registerSteps, 0, Qt::AlignTop);
    p.registerFeedback = named(new QLabel(p.registerPanel), "settingsAccountFeedback");
    p.registerFeedback->setWordWrap(true);
    reserveMessageRoom(p.registerFeedback);
    p.registerPanelLayout->addWidget(p.registerFeedback, 0, Qt::AlignTop);
    showPanel(p.registerPanel, false);
    columnLayout->addWidget(p.registerPanel);

    // Forgotten-password panel.
    p.forgotPanel = named(new QWidget(column), "settingsLoginModePage");
    p.forgotPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* forgotLayout = new QVBoxLayout(p.forgotPanel);
    forgotLayout->setContentsMargins(0, 0, 0, 0);
    forgotLayout->setSpacing(16);
    // Address, code and both passwords share one page here, so a single state method and a single
    // focus group cover the whole panel.
    p.forgotEmail = loginInput<LoginCycleLineEdit>(p.forgotPanel, "ui.email", false);
    forgotLayout->addWidget(p.forgotEmail, 0, Qt::AlignTop);
    {
        const CodeField field = codeField<LoginCycleLineEdit>(p.forgotPanel, "ui.code");
        field.frame->setFocusPolicy(Qt::NoFocus);
        p.forgotCode = field.input;
        d->m_resetCodeButton = field.button;
        forgotLayout->addWidget(field.frame, 0, Qt::AlignTop);
    }
    p.forgotPassword = loginInput<LoginCycleLineEdit>(p.forgotPanel, "ui.newPassword", true);
    p.forgotConfirm = loginInput<LoginCycleLineEdit>(p.forgotPanel, "ui.confirmNewPassword", true);
    forgotLayout->addWidget(p.forgotPassword, 0, Qt::AlignTop);
    forgotLayout->addWidget(p.forgotConfirm, 0, Qt::AlignTop);
    p.forgotSubmit = primaryButton(p.forgotPanel, "ui.resetPassword");
    p.forgotSubmit->setFocusPolicy(Qt::NoFocus);
    forgotLayout->addWidget(p.forgotSubmit, 0, Qt::AlignTop);
    p.forgotFeedback = named(new QLabel(p.forgotPanel), "settingsAccountFeedback");
    p.forgotFeedback->setWordWrap(true);
    reserveMessageRoom(p.forgotFeedback);
    forgotLayout->addWidget(p.forgotFeedback, 0, Qt::AlignTop);
    showPanel(p.forgotPanel, false);
    columnLayout->addWidget(p.forgotPanel);

}

// Sets two things: a handler in each field that moves the focus within its group, and Qt's own tab
// chain in the same order. A field added to a panel has to join both its group list and the chain.
void AccountRegistrationPanels::setUpTabOrder(AccountPageControls& p)
{
    // Returns a handler that owns a copy of the list, since it is called long after this method
    // has returned. The QPointers turn null when a widget is destroyed, so the copy never holds a
    // dangling pointer.
    const auto cycle = [](const QList<QPointer<QWidget>>& group) {
        return [group](bool forward) { return cycleFocusAmong(group, forward); };
    };
    // The two steps form separate groups because just one page of the stack is visible at a time;
    // a shared group would include fields on the hidden page.
    const QList<QPointer<QWidget>> registerOne{p.registerEmail, p.registerCode};
    const QList<QPointer<QWidget>> registerTwo{p.registerPassword, p.registerConfirm};
    const QList<QPointer<QWidget>> forgot{p.forgotEmail, p.forgotCode, p.forgotPassword, p.forgotConfirm};
    p.registerEmail->tabFocusHandler = cycle(registerOne);
    // registerCode is held as a plain QLineEdit, which has no tabFocusHandler. The unchecked cast
    // relies on build having asked for this type.
    static_cast<LoginCycleLineEdit*>(p.registerCode)->tabFocusHandler = cycle(registerOne);
    p.registerPassword->tabFocusHandler = cycle(registerTwo);
    p.registerConfirm->tabFocusHandler = cycle(registerTwo);
    for (const QPointer<QWidget>& w : forgot)
        static_cast<LoginCycleLineEdit*>(w.data())->tabFocusHandler = cycle(forgot);
    QWidget::setTabOrder(p.registerEmail, p.registerCode);
    QWidget::setTabOrder(p.registerPassword, p.registerConfirm);
    // Each call places the second widget straight after the first, so a chain has to be set from
    // front to back: address to code, code to password, password to confirmation.
    QWidget::setTabOrder(p.forgotEmail, p.forgotCode);
    QWidget::setTabOrder(p.forgotCode, p.forgotPassword);
    QWidget::setTabOrder(p.forgotPassword, p.forgotConfirm);
}

// The two buttons have different conditions. Sending a code needs a valid address, a cooldown at 0
// or below and no send under way: with 42 seconds left the button stays disabled however good the
// address is. Next accepts any address that isn't blank, and its click handler reports an invalid
// one. Nothing here watches the cooldown or the flags, so whoever changes them must call this
// again.
void AccountRegistrationPanels::updateRegisterStepOneState(AccountPageControls& p)
{
    SettingsDialog* dd = p.d;
    if (dd->m_registerCodeButton)
        dd->m_registerCodeButton->setEnabled(dd->isAccountIdentifierValid(p.registerEmail->text())
                                             && dd->m_emailCodeCooldownSeconds <= 0 && !dd->m_emailCodeSending);
    p.registerNext->setEnabled(!p.registerEmail->text().trimmed().isEmpty()
                               && codeHasSix(p.registerCode) && !dd->m_emailRegisterBusy);
}

// Passwords are not trimmed, so one made of spaces counts as entered. Two different passwords
// leave the button enabled, and the click handler then explains the mismatch.
void AccountRegistrationPanels::updateRegisterStepTwoState(AccountPageControls& p)
{
    p.registerSubmit->setEnabled(!p.registerPassword->text().isEmpty()
                                 && !p.registerConfirm->text().isEmpty() && !p.d->m_emailRegisterBusy);
}

// Reads the same cooldown as registration, so 30 seconds left there hold back this code button
// too. The busy flag is its own, m_passwordResetBusy, and affects submitting alone.
void AccountRegistrationPanels::updateForgotPasswordState(AccountPageControls& p)
{
    SettingsDialog* dd = p.d;
    if (dd->m_resetCodeButton)
        dd->m_resetCodeButton->setEnabled(dd->isAccountIdentifierValid(p.forgotEmail->text())
                                          && dd->m_emailCodeCooldownSeconds <= 0 && !dd->m_emailCodeSending);
    p.forgotSubmit->setEnabled(!p.forgotEmail->text().trimmed().isEmpty() && codeHasSix(p.forgotCode)
                               && !p.forgotPassword->text().isEmpty()
                               && !p.forgotConfirm->text().isEmpty() && !dd->m_passwordResetBusy);
}

// Call it once per page: a second call would double the connections, and one click would submit
// twice. The handlers keep the controls alive through their shared_ptr copies. The dialog is the
// context object, so its destruction drops the connections and those copies with them.
void AccountRegistrationPanels::connect(const std::shared_ptr<AccountPageControls>& page)
{
    AccountPageControls& p = *page;
    SettingsDialog* d = p.d;
    const QString error = QStringLiteral("error");
    const QString info = QStringLiteral("info");

    QObject::connect(p.registerEmail, &QLineEdit::textChanged, d, [page] { updateRegisterStepOneState(*page); });
    QObject::connect(p.registerCode, &QLineEdit::textChanged, d, [page] { updateRegisterStepOneState(*page); });
    QObject::connect(p.registerPassword, &QLineEdit::textChanged, d, [page] { updateRegisterStepTwoState(*page); });
    QObject::connect(p.registerConfirm, &QLineEdit::textChanged, d, [page] { updateRegisterStepTwoState(*page); });
    // The casts bring all the elements to one type, which the braced list needs for its type to be
    // deduced; forgotCode is a QLineEdit pointer already.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(p.forgotEmail), p.forgotCode,
                            static_cast<QLineEdit*>(p.forgotPassword), static_cast<QLineEdit*>(p.forgotConfirm)})
        QObject::connect(edit, &QLineEdit::textChanged, d, [page] { updateForgotPasswordState(*page); });

    QObject::connect(p.registerLink, &QPushButton::clicked, d,
                     [page, info] {
                         AccountPageControls& pp = *page;
                         ScreenshotLanguage::bindWidgetText(pp.hero, "ui.emailRegister");
                         // The hero text and this property change as a pair, to register here and
                         // to forgot in the other opening handler. Change one without the other
                         // and they disagree about which panel is open.
                         pp.d->setProperty("accountHeroMode", QStringLiteral("register"));
                         pp.backToLogin->show();
                         showPanel(pp.loginForm, false);
                         pp.d->setAccountFeedback(pp.d->m_accountFeedbackLabel, QString(), QString());
                         // There is one legal row, so it is moved and not copied. It must leave
                         // its old layout before it joins this one. Index 1 puts it between the
                         // step stack at 0 and the feedback label, which shifts from 1 to 2. If a
                         // pointer is null, the panel still opens, without the row, and a warning
                         // is logged.
                         if (pp.legalRow && pp.registerPanelLayout) {
                             detachFromParentLayout(pp.legalRow);
                             pp.registerPanelLayout->insertWidget(1, pp.legalRow);
                             pp.legalRow->show();
                         } else {
                             qWarning() << "[Screenshot] placeLegalAgreementInRegisterForm aborted: legalAgreementRow "
                                           "or registerPanelLayout is null";
                         }
                         showPanel(pp.registerPanel, true);
                         // Opening starts at the first step but clears no field. Text left from an
                         // earlier visit fires no textChanged, so both steps have their button
                         // states worked out afresh below.
                         pp.registerSteps->setCurrentIndex(0);
                         showPanel(pp.forgotPanel, false);
                         updateRegisterStepOneState(*page);
                         updateRegisterStepTwoState(*page);
                         pp.d->setAccountFeedback(pp.registerFeedback, trs("ui.enterEmailAndCode"), info);
                     });
    QObject::connect(d->m_registerCodeButton, &QPushButton::clicked, d, [page] {
        // Checked again at the click, so the rule does not hang on the button's state being up to
        // date.
        if (!page->d->isAccountIdentifierValid(page->registerEmail->text()))
            return showInvalidEmail(page->d, page->registerFeedback);
        page->d->sendEmailRegisterCode(page->registerEmail->text(), page->registerFeedback);
    });
    // The checks run from agreement to address to code, and the first to fail stops the rest. The
    // code is tested for its form alone; it is sent along with the password on the second step, so
    // reaching that step does not mean the code was accepted.
    QObject::connect(p.registerNext, &QPushButton::clicked, d, [page, error, info] {
        SettingsDialog* dd = page->d;
        if (!dd->ensureAccountLegalAgreed({}))
            return;
        if (!dd->isAccountIdentifierValid(page->registerEmail->text()))
            return showInvalidEmail(page->d, page->registerFeedback);
        if (!codeHasSix(page->registerCode))
            return dd->setAccountFeedback(page->registerFeedback, trs("ui.enterSixCode"), error);
        page->registerSteps->setCurrentIndex(1);
        dd->setAccountFeedback(page->registerFeedback, trs("ui.setSignInPassword"), info);
    });
    // Goes back without clearing anything, so the passwords are still there after another click on
    // Next. The message is emptied because it spoke of the password step.
    QObject::connect(p.registerBack, &QPushButton::clicked, d, [page] {
        page->registerSteps->setCurrentIndex(0);
        page->d->setAccountFeedback(page->registerFeedback, QString(), QString());
    });
    QObject::connect(p.registerSubmit, &QPushButton::clicked, d, [page, error, info] {
        SettingsDialog* dd = page->d;
        // Agreement is asked for again, since the legal row remains within reach on the second
        // step and a consent given at Next may no longer hold.
        if (!dd->ensureAccountLegalAgreed({})) {
            qWarning() << "[Screenshot] register submit aborted: account legal agreement not ensured";
            return;
        }
        const QString password = page->registerPassword->text();
        const QString confirm = page->registerConfirm->text();
        // Empty fields are dealt with before the comparison: two empty passwords are equal and
        // would pass the mismatch test.
        if (password.isEmpty())
            return dd->setAccountFeedback(page->registerFeedback, trs("ui.enterPassword"), error);
        if (confirm.isEmpty())
            return dd->setAccountFeedback(page->registerFeedback, trs("ui.enterPasswordAgain"), error);
        if (password != confirm)
            return dd->setAccountFeedback(page->registerFeedback, trs("ui.passwordMismatch"), error);
        // The address and code come from the first page, whose fields keep their text while
        // hidden.
        dd->m_accountFlows->submitEmailRegister(
            page->registerEmail->text(), page->registerCode->text(), password, page->registerFeedback, [page, info] {
                SettingsDialog* d2 = page->d;
                // Address and password are copied out before the fields are cleared, because the
                // sign-in below needs them. Clearing fires textChanged, which also disables the
                // registration buttons again.
                const QString email = page->registerEmail->text();
                const QString secret = page->registerPassword->text();
                for (QLineEdit* edit :
                     {static_cast<QLineEdit*>(page->registerEmail), page->registerCode,
                      static_cast<QLineEdit*>(page->registerPassword), static_cast<QLineEdit*>(page->registerConfirm)})
                    edit->clear();
                AccountEmailWorkspace::showLoginForm(*page);
                // From here the messages go to the sign-in form's label, as the registration label
                // has just left the screen. The sign-in that follows reports to the same label.
                d2->setAccountFeedback(d2->m_accountFeedbackLabel, trs("account.registerSuccessLoginToBind"), info);
                d2->loginWithEmailPassword(email, secret, d2->m_accountFeedbackLabel, {});
            });
    });
    QObject::connect(p.forgotLink, &QPushButton::clicked, d, [page, info] {
        AccountPageControls& pp = *page;
        // Carries over the address from the sign-in form. If it equals the text already in the
        // field, no textChanged is fired, which is one reason the state is also updated by hand
        // below.
        pp.forgotEmail->setText(pp.d->currentLoginEmail());
        pp.forgotCode->clear();
        pp.forgotPassword->clear();
        pp.forgotConfirm->clear();
        ScreenshotLanguage::bindWidgetText(pp.hero, "ui.forgotPassword");
        pp.d->setProperty("accountHeroMode", QStringLiteral("forgot"));
        pp.backToLogin->show();
        showPanel(pp.loginForm, false);
        pp.d->setAccountFeedback(pp.d->m_accountFeedbackLabel, QString(), QString());
        // Resetting a password asks for no agreement, and the submit handler makes no such check,
        // so the row is hidden in whichever layout holds it.
        if (pp.legalRow)
            pp.legalRow->hide();
        showPanel(pp.registerPanel, false);
        // Rewinds the registration steps while that panel is closed, so it does not come back on
        // the password page.
        pp.registerSteps->setCurrentIndex(0);
        showPanel(pp.forgotPanel, true);
        updateForgotPasswordState(*page);
        pp.d->setAccountFeedback(pp.forgotFeedback, trs("ui.enterBoundEmail"), info);
        updateForgotPasswordState(*page);
    });
    QObject::connect(d->m_resetCodeButton, &QPushButton::clicked, d, [page] {
        if (!page->d->isAccountIdentifierValid(page->forgotEmail->text()))
            return showInvalidEmail(page->d, page->forgotFeedback);
        page->d->sendPasswordResetCode(page->forgotEmail->text(), page->d->m_resetCodeButton, page->forgotFeedback);
    });
    // The enabled state lets through an address that is invalid but not blank, and passwords that
    // differ; both are caught here. As in registration, emptiness is tested before equality.
    QObject::connect(p.forgotSubmit, &QPushButton::clicked, d, [page, error] {
        SettingsDialog* dd = page->d;
        if (!dd->isAccountIdentifierValid(page->forgotEmail->text()))
            return showInvalidEmail(page->d, page->forgotFeedback);
        if (!codeHasSix(page->forgotCode))
            return dd->setAccountFeedback(page->forgotFeedback, trs("ui.enterSixCode"), error);
        if (page->forgotPassword->text().isEmpty() || page->forgotConfirm->text().isEmpty())
            return dd->setAccountFeedback(page->forgotFeedback, trs("ui.enterNewPasswordConfirm"), error);
        if (page->forgotPassword->text() != page->forgotConfirm->text())
            return dd->setAccountFeedback(page->forgotFeedback, trs("ui.passwordMismatch"), error);
        dd->m_accountFlows->submitPasswordReset(page->forgotEmail->text(), page->forgotCode->text(),
                                                page->forgotPassword->text(), page->forgotFeedback, [page] {
                                                    SettingsDialog* d2 = page->d;
                                                    // Unlike registration, this does not sign in by
                                                    // itself: it puts the trimmed address into the
                                                    // sign-in form and empties the password there, so
                                                    // that the user types the new one. forgotEmail keeps
                                                    // its text, as the next opening overwrites it.
                                                    const QString email = page->forgotEmail->text().trimmed();
                                                    page->forgotCode->clear();
                                                    page->forgotPassword->clear();
                                                    page->forgotConfirm->clear();
                                                    d2->m_loginEmailCombo->setEditText(email);
                                                    d2->m_loginPasswordInput->clear();
                                                    AccountEmailWorkspace::showLoginForm(*page);
                                                    d2->setAccountFeedback(d2->m_accountFeedbackLabel,
                                                                           trs("ui.passwordResetSignIn"),
                                                                           QStringLiteral("success"));
                                                });
    });
}
