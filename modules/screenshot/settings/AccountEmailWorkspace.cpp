/*
 * Builds the e-mail sign-in page and wires its behaviour. The build step creates the widgets and
 * stores them partly in the shared controls record and partly in the dialog, so it has to run
 * before the connect step, which uses those pointers without checking most of them. Tab index 0
 * means password and 1 means code, and the tab bar and three stacks follow that numbering. Edits
 * and the dialog's refresh callback recompute which buttons are enabled, while clicks check the
 * input again before handing over to the dialog. Registration and password reset live in the same
 * column and are built, refreshed and reset along with this form.
 */
#include "AccountEmailWorkspace.h"

#include "AccountRegistrationPanels.h"
#include "AccountPageControls.h"
#include "AccountPageParts.h"
#include "AccountTextLinkButton.h"
#include "LmktAccountSettings.h"
#include "LoginCycleLineEdit.h"
#include "LoginEmailComboBox.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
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
using SettingsUi::LoginEmailComboBox;

// Creates the page under p.root and returns it for the caller to place. Only widgets, layouts and
// focus handlers are set up here; the signal handlers come from connect, which relies on the
// pointers stored here in p and in the dialog.
QWidget* AccountEmailWorkspace::build(AccountPageControls& p)
{
    SettingsDialog* d = p.d;
    auto* page = new QWidget(p.root);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(16, 12, 16, 0);
    pageLayout->setSpacing(0);
    auto* workspace = named(new QFrame(page), "settingsAccountOrdinaryWorkspace");
    workspace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pageLayout->addWidget(workspace, 1);
    auto* workspaceLayout = new QVBoxLayout(workspace);
    workspaceLayout->setContentsMargins(0, 0, 0, 0);
    workspaceLayout->setSpacing(0);

    auto* column = named(new QWidget(workspace), "settingsAccountLoginColumn");
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    // Title row.
    auto* header = named(new QWidget(column), "settingsAccountLoginHeader");
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    p.hero = createSettingsPageHeroTitle(header, SettingsAccountPage::welcomeTitle());
    p.hero->setObjectName(QStringLiteral("settingsAccountLoginHero"));
    p.hero->setTextFormat(Qt::PlainText);
    // The title's minimum width is its own text width, so the layout cannot squeeze it when the
    // back link shares the row.
    p.hero->setMinimumWidth(QFontMetrics(p.hero->font()).horizontalAdvance(p.hero->text()));
    headerLayout->addWidget(p.hero, 1, Qt::AlignLeft | Qt::AlignVCenter);
    d->setProperty("accountHeroMode", QStringLiteral("login"));
    p.backToLogin = linkButton(header, "ui.backToLogin", "settingsAccountBackLinkButton");
    // The back link starts hidden because the sign-in form is already the one on show;
    // showLoginForm hides it again on return.
    p.backToLogin->hide();
    headerLayout->addWidget(p.backToLogin, 0, Qt::AlignRight | Qt::AlignVCenter);
    columnLayout->addWidget(header);
    columnLayout->addSpacing(32);

    // Sign-in form.
    p.loginForm = named(new QWidget(column), "settingsLoginModePage");
    p.loginForm->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    p.loginFormLayout = new QVBoxLayout(p.loginForm);
    p.loginFormLayout->setContentsMargins(0, 0, 0, 0);
    p.loginFormLayout->setSpacing(0);
    QVBoxLayout* form = p.loginFormLayout;

    d->m_thirdPartyLoginSection = named(new QWidget(p.loginForm), "settingsThirdPartyLoginSection");
    d->m_thirdPartyLoginSection->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* thirdLayout = new QVBoxLayout(d->m_thirdPartyLoginSection);
    thirdLayout->setContentsMargins(0, 0, 0, 0);
    thirdLayout->setSpacing(16);
    d->m_loginMethodOneCaption = named(new QLabel(d->m_thirdPartyLoginSection), "settingsLoginMethodCaption");
    ScreenshotLanguage::bindWidgetText(d->m_loginMethodOneCaption, "account.loginMethodOne");
    thirdLayout->addWidget(d->m_loginMethodOneCaption);
    d->m_wechatLoginEntryButton = named(new QPushButton(d->m_thirdPartyLoginSection), "settingsWechatLoginEntryButton");
    ScreenshotLanguage::bindWidgetText(d->m_wechatLoginEntryButton, "account.wechatLoginButton");
    d->m_wechatLoginEntryButton->setIcon(QIcon(QStringLiteral(":/resource/icons/account/wechat-login.png")));
    d->m_wechatLoginEntryButton->setIconSize(QSize(20, 20));
    d->m_wechatLoginEntryButton->setCursor(Qt::PointingHandCursor);
    d->m_wechatLoginEntryButton->setFocusPolicy(Qt::NoFocus);
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHorizontalStretch(1);
        d->m_wechatLoginEntryButton->setSizePolicy(policy);
    }
    thirdLayout->addWidget(d->m_wechatLoginEntryButton);
    form->addWidget(d->m_thirdPartyLoginSection);
    form->addSpacing(28);
    auto* divider = named(new QFrame(p.loginForm), "settingsLoginMethodDivider");
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    form->addWidget(divider);
    form->addSpacing(28);
    d->m_loginMethodTwoCaption = named(new QLabel(p.loginForm), "settingsLoginMethodCaption");
    ScreenshotLanguage::bindWidgetText(d->m_loginMethodTwoCaption, "account.loginMethodTwo");
    form->addWidget(d->m_loginMethodTwoCaption);
    form->addSpacing(16);

    auto* tabHost = named(new QWidget(p.loginForm), "settingsLoginModeTabBarHost");
    tabHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* tabHostLayout = new QHBoxLayout(tabHost);
    tabHostLayout->setContentsMargins(0, 0, 0, 0);
    tabHostLayout->setSpacing(0);
    p.tabBar = named(new QTabBar(tabHost), "settingsLoginModeTabBar");
    p.tabBar->setExpanding(false);
    p.tabBar->setDrawBase(false);
    p.tabBar->setElideMode(Qt::ElideNone);
    p.tabBar->setUsesScrollButtons(false);
    p.tabBar->setDocumentMode(true);
    p.tabBar->setMinimumHeight(34);
    p.tabBar->setContentsMargins(0, 0, 0, 0);
    p.tabBar->setFocusPolicy(Qt::NoFocus);
    // The order of the tabs matters: password is index 0 and code is index 1. The pages, option
    // rows and buttons below are added in the same order, because connect passes the tab index
    // straight to all three stacks.
    p.tabBar->addTab(trs("ui.passwordLogin"));
    p.tabBar->addTab(trs("ui.codeLogin"));
    tabHostLayout->addWidget(p.tabBar, 0, Qt::AlignLeft | Qt::AlignTop);
    tabHostLayout->addStretch(1);
    form->addWidget(tabHost, 0, Qt::AlignLeft);
    form->addSpacing(16);

    // E-mail field with history.
    d->m_loginEmailCombo = named(new LoginEmailComboBox(p.loginForm), "settingsLoginEmailCombo");
    d->m_loginEmailCombo->setEditable(true);
    // Pressing Enter in the field must not add the typed text to the list as a new item.
    d->m_loginEmailCombo->setInsertPolicy(QComboBox::NoInsert);
    d->m_loginEmailCombo->setMaxVisibleItems(11);
    applyLoginInputFieldShape(d->m_loginEmailCombo);
    auto* emailEdit = named(new LoginCycleLineEdit(d->m_loginEmailCombo), "settingsLoginEmailInput");
    // The combo takes ownership of this edit and deletes the one that setEditable created.
    // Anything that needs the line edit, such as the placeholder or the textChanged connection,
    // has to use this one.
    d->m_loginEmailCombo->setLineEdit(emailEdit);
    ScreenshotLanguage::bindWidgetPlaceholder(emailEdit, "ui.enterEmailPh");
    styleLoginPlaceholder(emailEdit);
    if (QCompleter* completer = d->m_loginEmailCombo->completer()) {
        completer->setCompletionMode(QCompleter::PopupCompletion);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
        completer->setModel(new QStringListModel(completer));
    }
    // Gives the combo a hook that rebuilds the history items through the dialog, so the list need
    // not be filled while the page is being built.
    d->m_loginEmailCombo->beforePopupHandler = [d] { d->refreshLoginEmailComboItems(); };
    form->addWidget(d->m_loginEmailCombo);
    form->addSpacing(16);

    // Password and code tabs.
    p.fieldStack = named(new QStackedWidget(p.loginForm), "settingsLoginFieldStack");
    p.fieldStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The pages are created without a parent; adding them to fieldStack below gives them one, and
    // with it an owner.
    const auto makeLoginModePage = [] {
        auto* modePage = named(new QWidget, "settingsLoginModePage");
        modePage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        auto* modeLayout = new QVBoxLayout(modePage);
        modeLayout->setContentsMargins(0, 0, 0, 0);
        modeLayout->setSpacing(12);
        return modePage;
    };
    QWidget* passwordPage = makeLoginModePage();
    d->m_loginPasswordInput = loginInput<LoginCycleLineEdit>(passwordPage, "ui.enterPasswordPh", true);
    passwordPage->layout()->addWidget(d->m_loginPasswordInput);
    QWidget* codePage = makeLoginModePage();
    const CodeField loginCode = codeField<LoginCycleLineEdit>(codePage, "ui.enterCodePh");
    loginCode.frame->setFocusPolicy(Qt::NoFocus);
    // The cast is valid because codeField was instantiated with LoginCycleLineEdit just above.
    // Changing that template argument means changing this cast too.
    d->m_loginCodeInput = static_cast<LoginCycleLineEdit*>(loginCode.input);
    d->m_loginCodeButton = loginCode.button;
    codePage->layout()->addWidget(loginCode.frame);
    passwordPage->adjustSize();
    codePage->adjustSize();
    // Both pages get the larger of the two minimum heights, so switching tabs does not move the
    // controls below. With hints of 36 and 44, for example, both pages become at least 44 high.
    const int pageHeight = qMax(passwordPage->minimumSizeHint().height(), codePage->minimumSizeHint().height());
    passwordPage->setMinimumHeight(pageHeight);
    codePage->setMinimumHeight(pageHeight);
    p.fieldStack->addWidget(passwordPage);
    p.fieldStack->addWidget(codePage);
    form->addWidget(p.fieldStack);
    form->addSpacing(16);

    auto* checksColumn = named(new QWidget(p.loginForm), "settingsAccountLoginChecksColumn");
    checksColumn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* checksLayout = new QVBoxLayout(checksColumn);
    checksLayout->setContentsMargins(0, 0, 0, 0);
    checksLayout->setSpacing(4);
    p.optionsStack = named(new QStackedWidget(checksColumn), "settingsLoginOptionsStack");
    p.optionsStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // One row per tab. Only the password row holds the forgot link; the code row stays empty but
    // keeps the same minimum height, so the stack has a page for index 1 and the form does not
    // jump.
    for (int i = 0; i < 2; ++i) {
        auto* row = named(new QWidget, "settingsAccountPasswordOptionsRow");
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHorizontalStretch(1);
        row->setSizePolicy(policy);
        row->setMinimumHeight(24);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        rowLayout->addStretch(1);
        if (i == 0) {
            p.forgotLink = linkButton(row, "ui.forgotMark", "settingsAccountForgetLinkButton");
            rowLayout->addWidget(p.forgotLink, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        p.optionsStack->addWidget(row);
    }
    checksLayout->addWidget(p.optionsStack);
    form->addWidget(checksColumn);
    form->addSpacing(16);

    // Each tab has its own sign-in button, although both show the same text, because their
    // enabling rules and click handlers differ.
    p.buttonStack = named(new QStackedWidget(p.loginForm), "settingsLoginButtonStack");
    p.buttonStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    p.passwordSignIn = primaryButton(p.buttonStack, "ui.signIn");
    p.passwordSignIn->setFocusPolicy(Qt::NoFocus);
    p.codeSignIn = primaryButton(p.buttonStack, "ui.signIn");
    p.codeSignIn->setFocusPolicy(Qt::NoFocus);
    p.buttonStack->addWidget(p.passwordSignIn);
    p.buttonStack->addWidget(p.codeSignIn);
    form->addWidget(p.buttonStack);

    p.signInFeedback = feedbackLabel(p.loginForm);
    reserveMessageRoom(p.signInFeedback);
    form->addWidget(p.signInFeedback);

    auto* registerRow = named(new QWidget(p.loginForm), "settingsAccountLoginOptionsRow");
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHorizontalStretch(1);
        registerRow->setSizePolicy(policy);
    }
    auto* registerRowLayout = new QHBoxLayout(registerRow);
    registerRowLayout->setContentsMargins(0, 16, 0, 0);
    registerRowLayout->setSpacing(6);
    registerRowLayout->addStretch(1);
    auto* noAccount = named(new QLabel(registerRow), "settingsAccountMutedText");
    ScreenshotLanguage::bindWidgetText(noAccount, "ui.noAccount");
    registerRowLayout->addWidget(noAccount);
    p.registerLink = linkButton(registerRow, "ui.registerNow", "settingsAccountRegisterLinkButton");
    registerRowLayout->addWidget(p.registerLink);
    form->addWidget(registerRow);
    form->addSpacing(28);

    // The agreement row is a widget of its own so that it can be moved between layouts. It is the
    // last item of the form, which is why showLoginForm can put it back by simply appending it; a
    // widget added after it here would break that.
    p.legalRow = named(new QWidget(p.loginForm), "settingsAccountLegalRow");
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHorizontalStretch(1);
        p.legalRow->setSizePolicy(policy);
    }
    p.legalRow->setMinimumHeight(24);
    auto* legalLayout = new QHBoxLayout(p.legalRow);
    legalLayout->setContentsMargins(0, 0, 0, 0);
    legalLayout->setSpacing(8);
    // The check box has no text of its own. The wording sits in a separate label, which can wrap.
    d->m_legalAgreementCheckBox = new SettingsUi::SettingsStyledCheckBox(QString(), p.legalRow);
    d->m_legalAgreementCheckBox->setFixedSize(16, 16);
    d->m_legalAgreementCheckBox->setFocusPolicy(Qt::NoFocus);
    legalLayout->addWidget(d->m_legalAgreementCheckBox, 0, Qt::AlignLeft | Qt::AlignVCenter);
    d->m_legalAgreementLabel = named(new QLabel(p.legalRow), "settingsAccountLegalText");
    d->m_legalAgreementLabel->setWordWrap(true);
    wireAccountLegalLabel(d->m_legalAgreementLabel, d);
    legalLayout->addWidget(d->m_legalAgreementLabel, 1, Qt::AlignVCenter);
    form->addWidget(p.legalRow);
    columnLayout->addWidget(p.loginForm);

    // The registration and reset panels join the same column below the sign-in form. They must be
    // built before setUpTabOrder at the end of this method and before connect, which updates their
    // state.
    AccountRegistrationPanels::build(p, column, columnLayout);

    workspaceLayout->addWidget(column, 1);
    // This feedback line belongs to the whole page and sits below the column, apart from
    // signInFeedback inside the form. The back link clears this one.
    d->m_accountFeedbackLabel = feedbackLabel(workspace);
    reserveMessageRoom(d->m_accountFeedbackLabel);
    workspaceLayout->addWidget(d->m_accountFeedbackLabel);

    // Tab handlers and tab order.
    const auto toggleLoginFieldFocus = [d, fieldStack = p.fieldStack](bool) -> bool {
        // Moves the focus between the e-mail field and the input of the current tab. It returns
        // true only when it has moved the focus, and false when the combo is missing or hidden,
        // nothing has the focus, or the focus is elsewhere. The bool argument is ignored, since
        // with two stops either direction leads to the other one. The stack is captured by pointer
        // value, because the reference p may not outlive this call.
        LoginEmailComboBox* combo = d->m_loginEmailCombo;
        if (!combo || !combo->isVisible())
            return false;
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return false;
        // The focus is usually on the line edit inside the combo, not on the combo itself, so
        // descendants count too.
        const bool inCombo = focus == combo || combo->isAncestorOf(focus);
        QWidget* partner = fieldStack->currentIndex() == 1 ? static_cast<QWidget*>(d->m_loginCodeInput)
                                                           : static_cast<QWidget*>(d->m_loginPasswordInput);
        // A disabled partner cannot take the focus, so the key is reported as not handled.
        if (!partner || !partner->isEnabled())
            return false;
        if (!inCombo && focus != partner && !partner->isAncestorOf(focus))
            return false;
        if (inCombo)
            partner->setFocus(Qt::TabFocusReason);
        else if (combo->lineEdit())
            combo->lineEdit()->setFocus(Qt::TabFocusReason);
        else
            combo->setFocus(Qt::TabFocusReason);
        return true;
    };
    // All four widgets share the handler, so the cycle works from whichever of them has the focus.
    // The partner is looked up at each key press and therefore follows the current tab.
    d->m_loginEmailCombo->tabFocusHandler = toggleLoginFieldFocus;
    emailEdit->tabFocusHandler = toggleLoginFieldFocus;
    d->m_loginPasswordInput->tabFocusHandler = toggleLoginFieldFocus;
    d->m_loginCodeInput->tabFocusHandler = toggleLoginFieldFocus;
    QWidget::setTabOrder(emailEdit, d->m_loginPasswordInput);
    AccountRegistrationPanels::setUpTabOrder(p);
    return page;
}

// Sets the send-code and code sign-in buttons from the current input and the dialog's flags.
// Sending needs a valid address, no running cooldown and no request under way: with 30 seconds
// left it stays disabled even for a valid address. Signing in ignores the cooldown, so a code that
// has arrived can be used at once. It asks only for a non-empty address here; the click handler
// checks its validity and shows the message.
void AccountEmailWorkspace::updateCodeSignInState(AccountPageControls& p)
{
    SettingsDialog* dd = p.d;
    if (dd->m_loginCodeButton)
        dd->m_loginCodeButton->setEnabled(dd->isAccountIdentifierValid(dd->currentLoginEmail())
                                          && dd->m_emailCodeCooldownSeconds <= 0 && !dd->m_emailCodeSending);
    p.codeSignIn->setEnabled(!dd->currentLoginEmail().isEmpty() && codeHasSix(dd->m_loginCodeInput)
                             && !dd->m_emailLoginBusy);
}

// Enables password sign-in once both fields have text and no login is running. Address validity
// and the agreement are left to the click handler, which can tell the user what is wrong.
void AccountEmailWorkspace::updatePasswordSignInState(AccountPageControls& p)
{
    SettingsDialog* dd = p.d;
    p.passwordSignIn->setEnabled(!dd->currentLoginEmail().isEmpty() && !dd->m_loginPasswordInput->text().isEmpty()
                                 && !dd->m_emailLoginBusy);
}

// Restores the sign-in form after registration or password reset: title, agreement row, visible
// panel, first tab and first registration step. Typed text is not cleared here. The button states
// are recomputed at the end, once the panels are back in place.
void AccountEmailWorkspace::showLoginForm(AccountPageControls& pp)
{
    pp.hero->setTextFormat(Qt::PlainText);
    // Setting an invalid QVariant removes the dynamic property, so the title no longer carries the
    // key of another panel's heading.
    pp.hero->setProperty("uiKey", QVariant());
    pp.hero->setText(SettingsAccountPage::welcomeTitle());
    pp.d->setProperty("accountHeroMode", QStringLiteral("login"));
    pp.backToLogin->hide();
    // The row may currently sit in another panel's layout, so it is detached first and then
    // appended at the end of the form. It is shown explicitly in case it was hidden meanwhile. If
    // either pointer is null, the row stays where it is and the rest of the reset still runs.
    if (pp.legalRow && pp.loginFormLayout) {
        detachFromParentLayout(pp.legalRow);
        pp.loginFormLayout->addWidget(pp.legalRow);
        pp.legalRow->show();
    } else {
        qWarning() << "[Screenshot] placeLegalAgreementInLoginForm aborted: legalAgreementRow or loginPanelLayout is null";
    }
    showPanel(pp.loginForm, true);
    pp.tabBar->setCurrentIndex(0);
    // The stacks are set directly as well, because the tab bar emits currentChanged only when its
    // index really changes. If it was already at 0, the handler would not run.
    pp.fieldStack->setCurrentIndex(0);
    pp.optionsStack->setCurrentIndex(0);
    pp.buttonStack->setCurrentIndex(0);
    showPanel(pp.registerPanel, false);
    pp.registerSteps->setCurrentIndex(0);
    showPanel(pp.forgotPanel, false);
    updateCodeSignInState(pp);
    AccountRegistrationPanels::updateRegisterStepOneState(pp);
    AccountRegistrationPanels::updateForgotPasswordState(pp);
}

// Wires the handlers of a page that build has already filled. The lambdas hold copies of the
// shared pointer, not the reference p, which would dangle after this call. The dialog is the
// context object of each connection, so the handlers are disconnected when it is destroyed.
void AccountEmailWorkspace::connect(const std::shared_ptr<AccountPageControls>& page)
{
    AccountPageControls& p = *page;
    SettingsDialog* d = p.d;
    const QString error = QStringLiteral("error");

    // The saved form state is restored before any handler below is connected, so those handlers do
    // not see the changes. The explicit update calls that follow set the buttons' first state
    // instead.
    d->restoreAccountLoginFormState();
    // The dialog keeps this callback to recompute the buttons when something other than an edit
    // changes, such as the cooldown or the busy flags, which have no signal connected here. It
    // holds the shared record too.
    d->m_refreshAccountActionStates = [page] {
        updateCodeSignInState(*page);
        AccountRegistrationPanels::updateRegisterStepOneState(*page);
        AccountRegistrationPanels::updateForgotPasswordState(*page);
        // The sign-in and create-account buttons also follow their busy marks.
        updatePasswordSignInState(*page);
        AccountRegistrationPanels::updateRegisterStepTwoState(*page);
    };
    updateCodeSignInState(p);
    updatePasswordSignInState(p);
    AccountRegistrationPanels::updateRegisterStepOneState(p);
    AccountRegistrationPanels::updateRegisterStepTwoState(p);
    AccountRegistrationPanels::updateForgotPasswordState(p);

    // One index drives all three stacks, so the fields, the option row and the button always
    // belong to the same tab.
    QObject::connect(p.tabBar, &QTabBar::currentChanged, d, [page](int index) {
        page->fieldStack->setCurrentIndex(index);
        page->optionsStack->setCurrentIndex(index);
        page->buttonStack->setCurrentIndex(index);
    });
    QObject::connect(d->m_legalAgreementCheckBox, &QCheckBox::toggled, d,
                     [=](bool) {
                         updateCodeSignInState(*page);
                         updatePasswordSignInState(*page);
                         AccountRegistrationPanels::updateRegisterStepOneState(*page);
                         AccountRegistrationPanels::updateRegisterStepTwoState(*page);
                     });
    // Both tabs share the address, so each edit updates both sign-in buttons. The connection is
    // tied to the current line edit; replacing it later would need a new connection.
    QObject::connect(d->m_loginEmailCombo->lineEdit(), &QLineEdit::textChanged, d, [=] {
        updateCodeSignInState(*page);
        updatePasswordSignInState(*page);
    });
    QObject::connect(d->m_loginCodeInput, &QLineEdit::textChanged, d, [page] { updateCodeSignInState(*page); });
    QObject::connect(d->m_loginPasswordInput, &QLineEdit::textChanged, d, [page] { updatePasswordSignInState(*page); });

    // The activated signal comes from a choice made by the user, not from index changes made in
    // code, so refilling the history does not trigger this.
    QObject::connect(d->m_loginEmailCombo, qOverload<int>(&QComboBox::activated), d, [d](int index) {
        if (index < 0 || !d->m_loginEmailCombo) {
            qWarning() << "[Screenshot] login email combo activated ignored: combo null or bad index";
            return;
        }
        // The clear-history entry is recognised by its user data, not by its visible text, so its
        // wording can change freely. Returning here keeps that text out of the address field.
        if (d->m_loginEmailCombo->itemData(index, Qt::UserRole).toString()
            == QLatin1String("__clear_login_email_history__")) {
            d->clearLoginEmailHistory();
            return;
        }
        const QString text = d->m_loginEmailCombo->itemText(index).trimmed();
        // Writing the text into the edit also fires textChanged when it differs, which refreshes
        // the sign-in buttons.
        if (!text.isEmpty())
            d->m_loginEmailCombo->setEditText(text);
    });
    // The address is read and checked again at the click. Sending a code does not ask for the
    // agreement; only the sign-in handlers do.
    QObject::connect(d->m_loginCodeButton, &QPushButton::clicked, d, [page] {
        SettingsDialog* dd = page->d;
        const QString e = dd->currentLoginEmail();
        if (!dd->isAccountIdentifierValid(e))
            return showInvalidEmail(page->d, page->signInFeedback);
        dd->sendEmailLoginCode(e, page->signInFeedback);
    });
    // The checks run in a fixed order: agreement, address, code. The first one that fails ends the
    // handler, so at most one problem is reported per click and no login starts with incomplete
    // input.
    QObject::connect(p.codeSignIn, &QPushButton::clicked, d, [page, error] {
        SettingsDialog* dd = page->d;
        if (!dd->ensureAccountLegalAgreed({}))
            return;
        if (!dd->isAccountIdentifierValid(dd->currentLoginEmail()))
            return showInvalidEmail(page->d, page->signInFeedback);
        if (!codeHasSix(dd->m_loginCodeInput))
            return dd->setAccountFeedback(page->signInFeedback, trs("ui.enterSixCode"), error);
        dd->loginWithEmailCode(dd->currentLoginEmail(), dd->m_loginCodeInput->text(), page->signInFeedback);
    });
    // Follows the same order as the code sign-in: agreement first, then address, then password.
    QObject::connect(p.passwordSignIn, &QPushButton::clicked, d, [page, error] {
        SettingsDialog* dd = page->d;
        if (!dd->ensureAccountLegalAgreed({}))
            return;
        if (!dd->isAccountIdentifierValid(dd->currentLoginEmail()))
            return showInvalidEmail(page->d, page->signInFeedback);
        if (dd->m_loginPasswordInput->text().isEmpty())
            return dd->setAccountFeedback(page->signInFeedback, trs("ui.enterPassword"), error);
        // The dialog decides when to run the callback, and the field may be gone by then. The
        // QPointer turns null in that case, so the callback does nothing instead of touching a
        // deleted widget.
        const QPointer<QLineEdit> password(dd->m_loginPasswordInput);
        dd->loginWithEmailPassword(dd->currentLoginEmail(), dd->m_loginPasswordInput->text(), page->signInFeedback,
                                   [password] {
                                       if (password)
                                           password->clear();
                                   });
    });
    // The form is restored first, then the page's feedback line is emptied so that no message from
    // the panel just left stays under the sign-in form.
    QObject::connect(p.backToLogin, &QPushButton::clicked, d, [page] {
        showLoginForm(*page);
        page->d->setAccountFeedback(page->d->m_accountFeedbackLabel, QString(), QString());
    });
}
