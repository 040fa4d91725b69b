/*
 * Builds the signed-in account's profile page, the WeChat binding page and three e-mail forms
 * (unbind, bind, reset password), then wires their buttons. build() has to run first: it stores
 * the controls in AccountPageControls and the dialog, and connect() uses those pointers at once.
 * The stored e-mail secret decides which form a profile button opens. A form's submit handler
 * checks the input and hands it to the dialog's account flows together with a callback, which
 * updates the stored login data where needed, clears the typed values and moves on to the next
 * page.
 */
#include "AccountProfilePages.h"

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
#include "SettingsElidedLabel.h"
#include "SettingsStyledCheckBox.h"

#include <velkit/VelkitStyle.h>

#include <platform/SettingsFile.h>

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
#include <QStackedWidget>
#include <QStringListModel>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtMath>

#include <functional>

namespace {

using namespace AccountPageParts;
using SettingsUi::AccountTextLinkButton;

// The style sheet's font of the profile rows' titles.
constexpr int kRowTitlePixelSize = 14;

// The controls that other code fills or listens to are stored in the dialog or in `p`; the rest
// are reachable only through the widget tree. The page is a child of p.root, and the caller gets
// it back to place it.
QWidget* buildProfilePage(AccountPageControls& p)
{
    SettingsDialog* d = p.d;
    auto* page = named(new QWidget(p.root), "settingsAccountProfilePage");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 0);
    layout->setSpacing(12);

    auto* card = named(new QFrame(page), "settingsAccountProfileCard");
    auto* cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(0, 4, 0, 8);
    cardLayout->setSpacing(14);
    d->m_avatarLabel = named(new QLabel(card), "settingsAccountAvatar");
    d->m_avatarLabel->setFixedSize(64, 64);
    d->m_avatarLabel->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(d->m_avatarLabel);
    auto* info = new QWidget(card);
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->setSpacing(4);
    auto* nameRow = new QWidget(info);
    auto* nameLayout = new QHBoxLayout(nameRow);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(10);
    // Name, ID and values are the user's own: a long one ends in "…", whole in its tool tip.
    d->m_profileNameLabel = named(new SettingsUi::SettingsElidedLabel(nameRow), "settingsAccountProfileName");
    d->m_profileNameLabel->setMinimumWidth(0);
    // Ignored takes the name's own length out of the layout's reckoning. The label gets what the
    // sign-out link leaves over, so a long name cannot push the link out or widen the page.
    d->m_profileNameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameLayout->addWidget(d->m_profileNameLabel, 1, Qt::AlignVCenter);
    p.signOutLink = linkButton(nameRow, "ui.signOut", "settingsAccountBackLinkButton");
    nameLayout->addWidget(p.signOutLink, 0, Qt::AlignVCenter);
    infoLayout->addWidget(nameRow);
    d->m_profileMetaLabel = named(new SettingsUi::SettingsElidedLabel(info), "settingsAccountProfileMeta");
    infoLayout->addWidget(d->m_profileMetaLabel);
    infoLayout->addStretch(1);
    cardLayout->addWidget(info, 1);
    layout->addWidget(card);

    // Between the two cards and hidden until there is a message, so it takes no room before that.
    // The bind and reset callbacks report their success here.
    d->m_profileFeedbackLabel = feedbackLabel(page);
    layout->addWidget(d->m_profileFeedbackLabel);

    auto* rows = named(new QFrame(page), "settingsAccountProfileCard");
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 4, 0, 4);
    rowsLayout->setSpacing(0);
    QList<QLabel*> titles;
    // The value and the action are created without a parent, and this helper gives them to the
    // row, which then owns them. A control left out of a call here would be owned by nobody. Each
    // title is also collected, for the common width worked out further down.
    const auto addProfileRow = [rows, rowsLayout, &titles](const QString& title, QWidget* value, QWidget* action) {
        auto* row = named(new QWidget(rows), "settingsAccountProfileRow");
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 10, 0, 10);
        rowLayout->setSpacing(12);
        auto* titleLabel = named(new QLabel(title, row), "settingsAccountProfileRowTitle");
        titles << titleLabel;
        rowLayout->addWidget(titleLabel, 0, Qt::AlignVCenter);
        if (value) {
            value->setParent(row);
            value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            rowLayout->addWidget(value, 1, Qt::AlignVCenter);
        } else {
            // Without a value the stretch fills the middle, so the action still ends up at the
            // right edge, as in the password row.
            rowLayout->addStretch(1);
        }
        if (action) {
            action->setParent(row);
            // At its own width on the right, also when the row's value is hidden (WeChat unlinked).
            rowLayout->addWidget(action, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        rowsLayout->addWidget(row);
        return row;
    };
    d->m_phoneValueLabel = named(new SettingsUi::SettingsElidedLabel, "settingsAccountProfileValue");
    // The row is built and then hidden as a whole, so m_phoneValueLabel is a valid label for code
    // that writes to it though nothing of it shows.
    addProfileRow(trs("ui.phone"), d->m_phoneValueLabel, nullptr)->hide();
    d->m_emailValueLabel = named(new SettingsUi::SettingsElidedLabel, "settingsAccountProfileValue");
    d->m_emailValueLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    d->m_bindEmailButton = secondaryButton(nullptr, "ui.bindEmail");
    addProfileRow(trs("ui.email"), d->m_emailValueLabel, d->m_bindEmailButton);
    d->m_wechatValueLabel = named(new SettingsUi::SettingsElidedLabel, "settingsAccountProfileValue");
    d->m_wechatValueLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    d->m_bindWechatButton = secondaryButton(nullptr, "ui.bindWechat");
    addProfileRow(trs("ui.wechat"), d->m_wechatValueLabel, d->m_bindWechatButton);
    p.resetPasswordRowButton = secondaryButton(nullptr, "ui.resetPassword");
    addProfileRow(trs("ui.password"), nullptr, p.resetPasswordRowButton);
    // One column for the titles, 72 px or as wide as the widest ("E-Mail-Adresse") needs, in the
    // style sheet's font of the titles, which they get only when they are first shown.
    QFont titleFont = rows->font();
    titleFont.setPixelSize(kRowTitlePixelSize);
    titleFont.setWeight(QFont::Medium);
    const QFontMetricsF titleMetrics(titleFont);
    // Two passes, because the widest title is known only when all have been measured. If the
    // widest needs 96.3 px, every title gets 97; if all are narrower than 72, every title gets 72.
    // Rounding up keeps the last letter from being clipped.
    qreal titleWidth = 72;
    for (QLabel* title : std::as_const(titles))
        titleWidth = qMax(titleWidth, titleMetrics.horizontalAdvance(title->text()));
    for (QLabel* title : std::as_const(titles))
        title->setFixedWidth(qCeil(titleWidth));
    layout->addWidget(rows);
    layout->addStretch(1);
    return page;
}

// Lays out header, caption, QR panel, hint, buttons and message line from top to bottom. No
// session starts here: the page only shows its waiting text, and the labels and buttons are kept
// in the dialog for the code that runs the binding.
QWidget* buildWechatBindPage(AccountPageControls& p)
{
    SettingsDialog* d = p.d;
    auto* page = named(new QWidget(p.root), "settingsWechatBindPage");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 6);
    layout->setSpacing(14);
    auto* header = new QWidget(page);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* title = named(new QLabel(header), "settingsWechatBindTitle");
    ScreenshotLanguage::bindWidgetText(title, "ui.bindWechat");
    headerLayout->addWidget(title, 1, Qt::AlignLeft | Qt::AlignVCenter);
    d->m_wechatBindBackButton = linkButton(header, "ui.backToAccount", "settingsAccountBackLinkButton");
    headerLayout->addWidget(d->m_wechatBindBackButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(header);
    d->m_wechatBindCaptionLabel = named(new QLabel(page), "settingsWechatBindCaption");
    ScreenshotLanguage::bindWidgetText(d->m_wechatBindCaptionLabel, "account.wechatBindOptionalCaption");
    d->m_wechatBindCaptionLabel->setWordWrap(true);
    layout->addWidget(d->m_wechatBindCaptionLabel);
    auto* panel = named(new QFrame(page), "settingsWechatBindQrPanel");
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(14, 14, 14, 14);
    panelLayout->setSpacing(8);
    // Holds the waiting text first, which is why it wraps and is centred.
    d->m_wechatBindQrLabel = named(new QLabel(panel), "settingsWechatBindQr");
    ScreenshotLanguage::bindWidgetText(d->m_wechatBindQrLabel, "ui.preparingBindQr");
    d->m_wechatBindQrLabel->setAlignment(Qt::AlignCenter);
    d->m_wechatBindQrLabel->setWordWrap(true);
    panelLayout->addWidget(d->m_wechatBindQrLabel, 0, Qt::AlignCenter);
    d->m_wechatBindQrHintLabel = named(new QLabel(page), "settingsAccountMutedText");
    ScreenshotLanguage::bindWidgetText(d->m_wechatBindQrHintLabel, "ui.qrValid5");
    d->m_wechatBindQrHintLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    // Under the panel rather than inside it: the panel is exactly the code's square.
    layout->addWidget(d->m_wechatBindQrHintLabel, 0, Qt::AlignHCenter);
    auto* actions = new QWidget(page);
    auto* actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(8);
    actionsLayout->addStretch(1);
    d->m_wechatBindRefreshButton = secondaryButton(actions, "ui.refreshQr");
    d->m_wechatBindCancelButton = secondaryButton(actions, "ui.cancelBind");
    actionsLayout->addWidget(d->m_wechatBindRefreshButton);
    actionsLayout->addWidget(d->m_wechatBindCancelButton);
    layout->addWidget(actions);
    // The whole width under the buttons: beside them, long German and French messages were cut.
    d->m_wechatBindFeedbackLabel = named(new QLabel(page), "settingsAccountFeedback");
    d->m_wechatBindFeedbackLabel->setWordWrap(true);
    d->m_wechatBindFeedbackLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(d->m_wechatBindFeedbackLabel);
    layout->addStretch(1);
    return page;
}

// What tells the profile's e-mail forms apart; the rest of their page is one layout.
struct EmailFormSpec
{
    // build() fills this struct by position, so a change in the order of the fields needs the same
    // change in its three lists. The two bools are neighbours and would swap without a compiler
    // error. The title and hint keys are translated once while the page is built; the other two
    // are bound to their widgets.
    const char* titleKey;
    const char* hintKey;
    // Name of the page widget, not of a field in it.
    const char* objectName;
    const char* emailKey;
    // Set where the address comes from the stored account and is not the user's to type: unbind
    // and reset.
    bool emailReadOnly;
    // Adds the password and its confirmation between the code and the submit button. When it is
    // false, the form's password and confirm members are left as they were, so only the reset
    // handlers may use them.
    bool asksNewPassword;
    const char* submitKey;
};

// Builds one page from `spec` and writes its controls into `form`, which connect() later reads.
// `form` must therefore be a member of the shared AccountPageControls and not a temporary. Nothing
// is connected here, so all three forms are inert until connect() has run.
QWidget* buildEmailCodeForm(AccountPageControls& p, const EmailFormSpec& spec, AccountEmailCodeForm& form)
{
    auto* page = named(new QWidget(p.root), spec.objectName);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    auto* header = new QWidget(page);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    headerLayout->addWidget(createSettingsPageHeroTitle(header, trs(spec.titleKey)), 1,
                            Qt::AlignLeft | Qt::AlignVCenter);
    form.back = linkButton(header, "ui.backToAccount", "settingsAccountBackLinkButton");
    headerLayout->addWidget(form.back, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(header, 0, Qt::AlignTop);
    layout->addSpacing(32);
    auto* hint = named(new QLabel(trs(spec.hintKey), page), "settingsAccountFormHint");
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* card = named(new QFrame(page), "settingsAccountProfileCard");
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 4, 0, 0);
    cardLayout->setSpacing(12);
    layout->addWidget(card);
    layout->addStretch(1);

    // The inputs are created on the page, but adding them to the card's layout makes them children
    // of the card. The order of the calls below is the order on screen: address, code, new
    // password, confirmation.
    const auto addInput = [page, cardLayout](const char* placeholderKey, bool password) {
        auto* input = loginInput<QLineEdit>(page, placeholderKey, password, true);
        cardLayout->addWidget(input);
        return input;
    };
    form.email = addInput(spec.emailKey, false);
    // A read-only input still takes text from setText, which is how the handlers in connect() fill
    // in the stored address.
    form.email->setReadOnly(spec.emailReadOnly);
    const CodeField code = codeField<QLineEdit>(page, "ui.code", true);
    form.code = code.input;
    form.codeButton = code.button;
    cardLayout->addWidget(code.frame);
    if (spec.asksNewPassword) {
        form.password = addInput("ui.newPassword", true);
        form.confirm = addInput("ui.confirmNewPassword", true);
    }
    form.submit = primaryButton(page, spec.submitKey);
    cardLayout->addWidget(form.submit);
    // Visible from the start, unlike a label from feedbackLabel, and last in the card, so a
    // message that grows moves nothing above it.
    form.feedback = named(new QLabel(page), "settingsAccountFeedback");
    form.feedback->setWordWrap(true);
    cardLayout->addWidget(form.feedback);
    return page;
}

} // namespace

using namespace AccountPageParts;

// Returns the pages in a fixed order: profile, WeChat binding, e-mail unbind, e-mail bind,
// password reset. A braced list is evaluated from left to right, so they are also created in that
// order. Call it once for a set of controls, as a second call would overwrite the stored pointers
// with those of new pages.
QList<QWidget*> AccountProfilePages::build(AccountPageControls& p)
{
    return {buildProfilePage(p), buildWechatBindPage(p),
            buildEmailCodeForm(p,
                               {"ui.unbindEmail", "ui.unbindHint", "settingsEmailUnbindPage", "ui.currentEmail", true,
                                false, "ui.finishUnbind"},
                               p.unbind),
            buildEmailCodeForm(p,
                               {"ui.bindEmail", "ui.bindEmailHint", "settingsEmailBindPage", "ui.email", false, false,
                                "ui.finishBind"},
                               p.bind),
            buildEmailCodeForm(p,
                               {"ui.resetPassword", "ui.resetNeedsEmail", "settingsAccountProfilePage", "ui.email",
                                true, true, "ui.resetPassword"},
                               p.reset)};
}

// Call it once, after build(): the controls are used straight away, and a second call would run
// every handler twice, sending two codes for one click. Handlers that need the controls hold the
// shared pointer, so the struct lives as long as their connections do. The dialog is the context
// object of each connection, so none of them fires after it is gone.
void AccountProfilePages::connect(const std::shared_ptr<AccountPageControls>& page)
{
    AccountPageControls& p = *page;
    SettingsDialog* d = p.d;
    const QString error = QStringLiteral("error");
    const QString info = QStringLiteral("info");

    QObject::connect(p.signOutLink, &QPushButton::clicked, d, [d] {
        // The question does not block, so the answer can come after the dialog has been destroyed.
        // The QPointer is then null and the answer is dropped, as is a "no".
        const QPointer<SettingsDialog> self(d);
        ScreenshotNonModal::askYesNo(d, trs("ui.signOut"), trs("ui.confirmLogout"), [self](bool yes) {
            if (!self || !yes)
                return;
            self->clearWechatLogin();
            self->showWechatLogin();
        });
    });
    // One button with two uses, decided at the moment of the click: with a stored address it opens
    // the unbind form with that address filled in, without one it opens an empty bind form. The
    // old code is cleared either way, since it belongs to an earlier attempt.
    QObject::connect(d->m_bindEmailButton, &QPushButton::clicked, d, [page, info] {
        AccountPageControls& pp = *page;
        const QString e = LmktAccountSettings::getSecret(LmktAccountSettings::kEmail);
        if (!e.isEmpty()) {
            pp.unbind.email->setText(e);
            pp.unbind.code->clear();
            pp.d->setAccountFeedback(pp.unbind.feedback, trs("ui.getUnbindCode"), info);
            pp.d->showEmailUnbind();
        } else {
            pp.bind.email->clear();
            pp.bind.email->setReadOnly(false);
            pp.bind.code->clear();
            pp.d->setAccountFeedback(pp.bind.feedback, trs("ui.enterEmailAndCode"), info);
            pp.d->showEmailBind();
        }
    });
    QObject::connect(d->m_bindWechatButton, &QPushButton::clicked, d, [d] { d->showWechatBind(); });
    // Back and cancel do the same: both leave through closeWechatBind.
    QObject::connect(d->m_wechatBindBackButton, &QPushButton::clicked, d, [d] { d->closeWechatBind(); });
    QObject::connect(d->m_wechatBindCancelButton, &QPushButton::clicked, d, [d] { d->closeWechatBind(); });
    // The flows object is looked up on the click and not when connecting, so it has to exist only
    // by then.
    QObject::connect(d->m_wechatBindRefreshButton, &QPushButton::clicked, d,
                     [d] { d->m_accountFlows->startWechatBindSession(); });
    QObject::connect(p.unbind.back, &QPushButton::clicked, d, [d] { d->closeEmailUnbind(); });
    QObject::connect(p.bind.back, &QPushButton::clicked, d, [d] { d->closeEmailBind(); });
    QObject::connect(p.reset.back, &QPushButton::clicked, d, [d] { d->closePasswordReset(); });

    const auto invalidEmail = [d, error](QLabel* feedback, const char* key) {
        qWarning() << "[Screenshot] unknown aborted: isAccountIdentifierValid is null";
        d->setAccountFeedback(feedback, trs(key), error);
    };
    // Keeps "email" in the stored list of login methods in step with the stored address. Adding
    // checks first, so binding again makes no duplicate; removing takes out every occurrence, and
    // other methods stay. The list is read anew on each call, so a change made elsewhere is not
    // overwritten by an old copy. sync() writes it out at once.
    const auto setLoginMethod = [](bool present) {
        SettingsFile settings(LmktAccountSettings::settingsPath());
        QStringList methods = settings.value(QStringLiteral("account/lmktLoginMethods")).toStringList();
        if (present) {
            if (!methods.contains(QStringLiteral("email")))
                methods << QStringLiteral("email");
        } else {
            methods.removeAll(QStringLiteral("email"));
        }
        settings.setValue(QStringLiteral("account/lmktLoginMethods"), methods);
        settings.sync();
    };

    // A code is sent to a valid address only; the dialog's sender keeps the button's cool-down.
    using SendCode = void (SettingsDialog::*)(const QString&, QPushButton*, QLabel*);
    // One handler serves the three forms; the member pointer picks the sender, and `onInvalid` the
    // message for an address that does not pass. The address is read on the click, so it is what
    // the field holds then.
    const auto connectCodeButton = [&](AccountEmailCodeForm& form, SendCode send,
                                       const std::function<void(QLabel*)>& onInvalid) {
        // Points into the controls that `page` keeps alive, so it stays valid in the handler. A
        // form from anywhere else would leave it dangling. The handler copies its captures,
        // because this helper's own references end with connect().
        AccountEmailCodeForm* f = &form;
        QObject::connect(f->codeButton, &QPushButton::clicked, d, [page, f, send, onInvalid] {
            if (page->d->isAccountIdentifierValid(f->email->text()))
                (page->d->*send)(f->email->text(), f->codeButton, f->feedback);
            else
                onInvalid(f->feedback);
        });
    };
    connectCodeButton(p.unbind, &SettingsDialog::sendEmailUnbindCode, [d, error](QLabel* feedback) {
        d->setAccountFeedback(feedback, trs("ui.currentEmailInvalid"), error);
    });
    connectCodeButton(p.bind, &SettingsDialog::sendEmailBindCode,
                      [invalidEmail](QLabel* feedback) { invalidEmail(feedback, "ui.enterValidEmail"); });
    // The address is read-only on this form, so the message tells the user to bind one instead of
    // asking for a valid entry.
    connectCodeButton(p.reset, &SettingsDialog::sendPasswordResetCode,
                      [invalidEmail](QLabel* feedback) { invalidEmail(feedback, "ui.bindEmailFirst"); });
    // Checks the address, then the code, and stops at the first failure with its message, so
    // nothing is sent. The validator lets through anything from no digit to six, so a code of four
    // digits gets as far as this check.
    QObject::connect(p.unbind.submit, &QPushButton::clicked, d, [page, error, info, setLoginMethod] {
        AccountPageControls& pp = *page;
        if (!pp.d->isAccountIdentifierValid(pp.unbind.email->text()))
            return pp.d->setAccountFeedback(pp.unbind.feedback, trs("ui.currentEmailInvalid"), error);
        if (!codeHasSix(pp.unbind.code))
            return pp.d->setAccountFeedback(pp.unbind.feedback, trs("ui.enterSixCode"), error);
        pp.d->m_accountFlows->submitEmailUnbind(
            pp.unbind.email->text(), pp.unbind.code->text(), pp.unbind.feedback, [page, info, setLoginMethod] {
                AccountPageControls& p2 = *page;
                // The address, the login method and the signature all change before
                // refreshWechatAccount, so that a refresh reading them finds the account without
                // its e-mail.
                LmktAccountSettings::removeSecret(LmktAccountSettings::kEmail);
                setLoginMethod(false);
                p2.d->m_lastProfileSignature.clear();
                p2.unbind.code->clear();
                p2.d->refreshWechatAccount();
                // Goes straight on to binding a new address, with the form emptied of whatever an
                // earlier visit left in it.
                p2.bind.email->clear();
                p2.bind.email->setReadOnly(false);
                p2.bind.code->clear();
                p2.d->setAccountFeedback(p2.bind.feedback, trs("ui.emailUnboundNext"), info);
                // Ends the wait started by the unbind code, so that it does not hold up the code
                // for the new address.
                p2.d->stopEmailCodeCooldown();
                p2.d->showEmailBind();
            });
    });
    // Same order of checks as for unbinding, but here the user typed the address, so the message
    // asks for a valid one.
    QObject::connect(p.bind.submit, &QPushButton::clicked, d, [page, invalidEmail, error, setLoginMethod] {
        AccountPageControls& pp = *page;
        if (!pp.d->isAccountIdentifierValid(pp.bind.email->text()))
            return invalidEmail(pp.bind.feedback, "ui.enterValidEmail");
        if (!codeHasSix(pp.bind.code))
            return pp.d->setAccountFeedback(pp.bind.feedback, trs("ui.enterSixCode"), error);
        pp.d->m_accountFlows->submitEmailBind(
            pp.bind.email->text(), pp.bind.code->text(), pp.bind.feedback, [page, setLoginMethod] {
                AccountPageControls& p2 = *page;
                // Stored without outer spaces and in lower case, so the same address typed in
                // another way is saved as the same string. The unbind and reset forms later fill
                // in this stored form.
                LmktAccountSettings::setSecret(LmktAccountSettings::kEmail, p2.bind.email->text().trimmed().toLower());
                setLoginMethod(true);
                p2.bind.code->clear();
                p2.d->m_lastProfileSignature.clear();
                // The bind page is left first, and the success message goes to the profile page's
                // line, where the user ends up.
                p2.d->closeEmailBind();
                if (p2.d->m_profileFeedbackLabel)
                    p2.d->setAccountFeedback(p2.d->m_profileFeedbackLabel, trs("ui.bindEmailSuccess"),
                                             QStringLiteral("success"));
            });
    });
    // A reset needs a bound address for its code. With one stored, the form opens with it filled
    // in and all other inputs cleared, so no password from an earlier visit is left there. Without
    // one, the click leads to the bind form instead.
    QObject::connect(p.resetPasswordRowButton, &QPushButton::clicked, d, [page, error, info] {
        AccountPageControls& pp = *page;
        const QString e = LmktAccountSettings::getSecret(LmktAccountSettings::kEmail);
        if (!e.isEmpty()) {
            pp.reset.email->setText(e);
            pp.reset.code->clear();
            pp.reset.password->clear();
            pp.reset.confirm->clear();
            pp.d->setAccountFeedback(pp.reset.feedback, trs("ui.getCodeThenPassword"), info);
            pp.d->showPasswordReset();
            return;
        }
        if (pp.d->m_profileFeedbackLabel)
            pp.d->setAccountFeedback(pp.d->m_profileFeedbackLabel, trs("ui.bindBeforeReset"), error);
        pp.d->showEmailBind();
    });
    // The address is not checked here: the field is read-only and was filled from the stored one.
    // The checks run from code to empty fields to mismatch and show only the first failure, so a
    // code of five digits is reported even if the passwords differ as well.
    QObject::connect(p.reset.submit, &QPushButton::clicked, d, [page, error] {
        AccountPageControls& pp = *page;
        if (!codeHasSix(pp.reset.code))
            return pp.d->setAccountFeedback(pp.reset.feedback, trs("ui.enterSixCode"), error);
        // Has to come before the comparison, because two empty fields are equal and would pass it.
        if (pp.reset.password->text().isEmpty() || pp.reset.confirm->text().isEmpty())
            return pp.d->setAccountFeedback(pp.reset.feedback, trs("ui.enterNewPasswordConfirm"), error);
        // Compared exactly as typed, without trimming: a space at the end of one of them counts as
        // a mismatch.
        if (pp.reset.password->text() != pp.reset.confirm->text())
            return pp.d->setAccountFeedback(pp.reset.feedback, trs("ui.passwordMismatch"), error);
        pp.d->m_accountFlows->submitPasswordReset(
            pp.reset.email->text(), pp.reset.code->text(), pp.reset.password->text(), pp.reset.feedback, [page] {
                AccountPageControls& p2 = *page;
                // The code and both passwords are wiped before the page closes, as its widgets
                // live on and would otherwise keep them.
                p2.reset.code->clear();
                p2.reset.password->clear();
                p2.reset.confirm->clear();
                p2.d->closePasswordReset();
                if (p2.d->m_profileFeedbackLabel)
                    p2.d->setAccountFeedback(p2.d->m_profileFeedbackLabel, trs("ui.passwordResetDone"),
                                             QStringLiteral("success"));
            });
    });
}
