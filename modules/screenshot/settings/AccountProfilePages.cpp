#include "AccountProfilePages.h"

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

namespace {

using namespace AccountPageParts;
using SettingsUi::AccountTextLinkButton;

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
    d->m_profileNameLabel = named(new QLabel(nameRow), "settingsAccountProfileName");
    d->m_profileNameLabel->setMinimumWidth(0);
    d->m_profileNameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameLayout->addWidget(d->m_profileNameLabel, 1, Qt::AlignVCenter);
    p.signOutLink = linkButton(nameRow, "ui.signOut", "settingsAccountBackLinkButton");
    nameLayout->addWidget(p.signOutLink, 0, Qt::AlignVCenter);
    infoLayout->addWidget(nameRow);
    d->m_profileMetaLabel = named(new QLabel(info), "settingsAccountProfileMeta");
    infoLayout->addWidget(d->m_profileMetaLabel);
    infoLayout->addStretch(1);
    cardLayout->addWidget(info, 1);
    layout->addWidget(card);

    d->m_profileFeedbackLabel = feedbackLabel(page);
    layout->addWidget(d->m_profileFeedbackLabel);

    auto* rows = named(new QFrame(page), "settingsAccountProfileCard");
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 4, 0, 4);
    rowsLayout->setSpacing(0);
    const auto addProfileRow = [rows, rowsLayout](const QString& title, QWidget* value, QWidget* action) {
        auto* row = named(new QWidget(rows), "settingsAccountProfileRow");
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 10, 0, 10);
        rowLayout->setSpacing(12);
        auto* titleLabel = named(new QLabel(title, row), "settingsAccountProfileRowTitle");
        titleLabel->setFixedWidth(72);
        rowLayout->addWidget(titleLabel, 0, Qt::AlignVCenter);
        if (value) {
            value->setParent(row);
            value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            rowLayout->addWidget(value, 1, Qt::AlignVCenter);
        } else {
            rowLayout->addStretch(1);
        }
        if (action) {
            action->setParent(row);
            rowLayout->addWidget(action, 0, Qt::AlignVCenter);
        }
        rowsLayout->addWidget(row);
        return row;
    };
    d->m_phoneValueLabel = named(new QLabel, "settingsAccountProfileValue");
    addProfileRow(trs("ui.phone"), d->m_phoneValueLabel, nullptr)->hide();
    d->m_emailValueLabel = named(new QLabel, "settingsAccountProfileValue");
    d->m_emailValueLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    d->m_bindEmailButton = secondaryButton(nullptr, "ui.bindEmail");
    addProfileRow(trs("ui.email"), d->m_emailValueLabel, d->m_bindEmailButton);
    d->m_wechatValueLabel = named(new QLabel, "settingsAccountProfileValue");
    d->m_wechatValueLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    d->m_bindWechatButton = secondaryButton(nullptr, "ui.bindWechat");
    addProfileRow(trs("ui.wechat"), d->m_wechatValueLabel, d->m_bindWechatButton);
    p.resetPasswordRowButton = secondaryButton(nullptr, "ui.resetPassword");
    addProfileRow(trs("ui.password"), nullptr, p.resetPasswordRowButton);
    layout->addWidget(rows);
    layout->addStretch(1);
    return page;
}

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
    d->m_wechatBindFeedbackLabel = named(new QLabel(actions), "settingsAccountFeedback");
    d->m_wechatBindFeedbackLabel->setWordWrap(true);
    actionsLayout->addWidget(d->m_wechatBindFeedbackLabel, 1);
    d->m_wechatBindRefreshButton = secondaryButton(actions, "ui.refreshQr");
    d->m_wechatBindCancelButton = secondaryButton(actions, "ui.cancelBind");
    actionsLayout->addWidget(d->m_wechatBindRefreshButton);
    actionsLayout->addWidget(d->m_wechatBindCancelButton);
    layout->addWidget(actions);
    layout->addStretch(1);
    return page;
}

struct FormPage
{
    QWidget* page = nullptr;
    QVBoxLayout* card = nullptr;
    AccountTextLinkButton* back = nullptr;
};

FormPage makeAccountFormPage(AccountPageControls& p, const char* titleKey, const char* hintKey, const char* objectName)
{
    FormPage form;
    form.page = named(new QWidget(p.root), objectName);
    auto* layout = new QVBoxLayout(form.page);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    auto* header = new QWidget(form.page);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    headerLayout->addWidget(createSettingsPageHeroTitle(header, trs(titleKey)), 1, Qt::AlignLeft | Qt::AlignVCenter);
    form.back = linkButton(header, "ui.backToAccount", "settingsAccountBackLinkButton");
    headerLayout->addWidget(form.back, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(header, 0, Qt::AlignTop);
    layout->addSpacing(32);
    auto* hint = named(new QLabel(trs(hintKey), form.page), "settingsAccountFormHint");
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* card = named(new QFrame(form.page), "settingsAccountProfileCard");
    form.card = new QVBoxLayout(card);
    form.card->setContentsMargins(0, 4, 0, 0);
    form.card->setSpacing(12);
    layout->addWidget(card);
    layout->addStretch(1);
    return form;
}

QWidget* formInput(FormPage& form, const char* placeholderKey, bool password, QLineEdit*& out)
{
    out = loginInput<QLineEdit>(form.page, placeholderKey, password, true);
    form.card->addWidget(out);
    return out;
}

void formCode(FormPage& form, QLineEdit*& input, QPushButton*& button)
{
    const CodeField field = codeField<QLineEdit>(form.page, "ui.code", true);
    input = field.input;
    button = field.button;
    form.card->addWidget(field.frame);
}

QPushButton* formSubmit(FormPage& form, const char* key, QLabel*& feedback)
{
    QPushButton* button = primaryButton(form.page, key);
    form.card->addWidget(button);
    feedback = named(new QLabel(form.page), "settingsAccountFeedback");
    feedback->setWordWrap(true);
    form.card->addWidget(feedback);
    return button;
}

QWidget* buildUnbindPage(AccountPageControls& p)
{
    FormPage form = makeAccountFormPage(p, "ui.unbindEmail", "ui.unbindHint", "settingsEmailUnbindPage");
    formInput(form, "ui.currentEmail", false, p.unbindEmail);
    p.unbindEmail->setReadOnly(true);
    formCode(form, p.unbindCode, p.unbindCodeButton);
    p.unbindSubmit = formSubmit(form, "ui.finishUnbind", p.unbindFeedback);
    p.unbindBack = form.back;
    return form.page;
}

QWidget* buildBindPage(AccountPageControls& p)
{
    FormPage form = makeAccountFormPage(p, "ui.bindEmail", "ui.bindEmailHint", "settingsEmailBindPage");
    formInput(form, "ui.email", false, p.bindEmail);
    formCode(form, p.bindCode, p.bindCodeButton);
    p.bindSubmit = formSubmit(form, "ui.finishBind", p.bindFeedback);
    p.bindBack = form.back;
    return form.page;
}

QWidget* buildResetPage(AccountPageControls& p)
{
    FormPage form = makeAccountFormPage(p, "ui.resetPassword", "ui.resetNeedsEmail", "settingsAccountProfilePage");
    formInput(form, "ui.email", false, p.resetEmail);
    p.resetEmail->setReadOnly(true);
    formCode(form, p.resetCode, p.resetCodeButton);
    formInput(form, "ui.newPassword", true, p.resetPassword);
    formInput(form, "ui.confirmNewPassword", true, p.resetConfirm);
    p.resetSubmit = formSubmit(form, "ui.resetPassword", p.resetFeedback);
    p.resetBack = form.back;
    return form.page;
}

} // namespace

using namespace AccountPageParts;

QList<QWidget*> AccountProfilePages::build(AccountPageControls& p)
{
    return {buildProfilePage(p), buildWechatBindPage(p), buildUnbindPage(p), buildBindPage(p), buildResetPage(p)};
}

void AccountProfilePages::connect(const std::shared_ptr<AccountPageControls>& page)
{
    AccountPageControls& p = *page;
    SettingsDialog* d = p.d;
    const QString error = QStringLiteral("error");
    const QString info = QStringLiteral("info");

    QObject::connect(p.signOutLink, &QPushButton::clicked, d, [d] {
        const QPointer<SettingsDialog> self(d);
        ScreenshotNonModal::askYesNo(d, trs("ui.signOut"), trs("ui.confirmLogout"), [self](bool yes) {
            if (!self || !yes)
                return;
            self->clearWechatLogin();
            self->showWechatLogin();
        });
    });
    QObject::connect(d->m_bindEmailButton, &QPushButton::clicked, d, [page, info] {
        AccountPageControls& pp = *page;
        const QString e = LmktAccountSettings::getSecret(LmktAccountSettings::kEmail);
        if (!e.isEmpty()) {
            pp.unbindEmail->setText(e);
            pp.unbindCode->clear();
            pp.d->setAccountFeedback(pp.unbindFeedback, trs("ui.getUnbindCode"), info);
            pp.d->showEmailUnbind();
        } else {
            pp.bindEmail->clear();
            pp.bindEmail->setReadOnly(false);
            pp.bindCode->clear();
            pp.d->setAccountFeedback(pp.bindFeedback, trs("ui.enterEmailAndCode"), info);
            pp.d->showEmailBind();
        }
    });
    QObject::connect(d->m_bindWechatButton, &QPushButton::clicked, d, [d] { d->showWechatBind(); });
    QObject::connect(d->m_wechatBindBackButton, &QPushButton::clicked, d, [d] { d->closeWechatBind(); });
    QObject::connect(d->m_wechatBindCancelButton, &QPushButton::clicked, d, [d] { d->closeWechatBind(); });
    QObject::connect(d->m_wechatBindRefreshButton, &QPushButton::clicked, d, [d] { d->startWechatBindSession(); });
    QObject::connect(p.unbindBack, &QPushButton::clicked, d, [d] { d->closeEmailUnbind(); });
    QObject::connect(p.bindBack, &QPushButton::clicked, d, [d] { d->closeEmailBind(); });
    QObject::connect(p.resetBack, &QPushButton::clicked, d, [d] { d->closePasswordReset(); });

    const auto invalidEmail = [d, error](QLabel* feedback, const char* key) {
        qWarning() << "[Screenshot] unknown aborted: isAccountIdentifierValid is null";
        d->setAccountFeedback(feedback, trs(key), error);
    };
    const auto setLoginMethod = [](bool present) {
        QSettings settings(LmktAccountSettings::settingsPath(), QSettings::IniFormat);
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

    QObject::connect(p.unbindCodeButton, &QPushButton::clicked, d, [page, error] {
        AccountPageControls& pp = *page;
        if (pp.d->isAccountIdentifierValid(pp.unbindEmail->text()))
            pp.d->sendEmailUnbindCode(pp.unbindEmail->text(), pp.unbindCodeButton, pp.unbindFeedback);
        else
            pp.d->setAccountFeedback(pp.unbindFeedback, trs("ui.currentEmailInvalid"), error);
    });
    QObject::connect(p.unbindSubmit, &QPushButton::clicked, d, [page, error, info, setLoginMethod] {
        AccountPageControls& pp = *page;
        if (!pp.d->isAccountIdentifierValid(pp.unbindEmail->text()))
            return pp.d->setAccountFeedback(pp.unbindFeedback, trs("ui.currentEmailInvalid"), error);
        if (!codeHasSix(pp.unbindCode))
            return pp.d->setAccountFeedback(pp.unbindFeedback, trs("ui.enterSixCode"), error);
        pp.d->submitEmailUnbind(pp.unbindEmail->text(), pp.unbindCode->text(), pp.unbindFeedback,
                                [page, info, setLoginMethod] {
                                    AccountPageControls& p2 = *page;
                                    LmktAccountSettings::removeSecret(LmktAccountSettings::kEmail);
                                    setLoginMethod(false);
                                    p2.d->m_lastProfileSignature.clear();
                                    p2.unbindCode->clear();
                                    p2.d->refreshWechatAccount();
                                    p2.bindEmail->clear();
                                    p2.bindEmail->setReadOnly(false);
                                    p2.bindCode->clear();
                                    p2.d->setAccountFeedback(p2.bindFeedback, trs("ui.emailUnboundNext"), info);
                                    p2.d->stopEmailCodeCooldown();
                                    p2.d->showEmailBind();
                                });
    });
    QObject::connect(p.bindCodeButton, &QPushButton::clicked, d, [page, invalidEmail] {
        AccountPageControls& pp = *page;
        if (pp.d->isAccountIdentifierValid(pp.bindEmail->text()))
            pp.d->sendEmailBindCode(pp.bindEmail->text(), pp.bindCodeButton, pp.bindFeedback);
        else
            invalidEmail(pp.bindFeedback, "ui.enterValidEmail");
    });
    QObject::connect(p.bindSubmit, &QPushButton::clicked, d, [page, invalidEmail, error, setLoginMethod] {
        AccountPageControls& pp = *page;
        if (!pp.d->isAccountIdentifierValid(pp.bindEmail->text()))
            return invalidEmail(pp.bindFeedback, "ui.enterValidEmail");
        if (!codeHasSix(pp.bindCode))
            return pp.d->setAccountFeedback(pp.bindFeedback, trs("ui.enterSixCode"), error);
        pp.d->submitEmailBind(pp.bindEmail->text(), pp.bindCode->text(), pp.bindFeedback, [page, setLoginMethod] {
            AccountPageControls& p2 = *page;
            LmktAccountSettings::setSecret(LmktAccountSettings::kEmail, p2.bindEmail->text().trimmed().toLower());
            setLoginMethod(true);
            p2.bindCode->clear();
            p2.d->m_lastProfileSignature.clear();
            p2.d->closeEmailBind();
            if (p2.d->m_profileFeedbackLabel)
                p2.d->setAccountFeedback(p2.d->m_profileFeedbackLabel, trs("ui.bindEmailSuccess"),
                                         QStringLiteral("success"));
        });
    });
    QObject::connect(p.resetPasswordRowButton, &QPushButton::clicked, d, [page, error, info] {
        AccountPageControls& pp = *page;
        const QString e = LmktAccountSettings::getSecret(LmktAccountSettings::kEmail);
        if (!e.isEmpty()) {
            pp.resetEmail->setText(e);
            pp.resetCode->clear();
            pp.resetPassword->clear();
            pp.resetConfirm->clear();
            pp.d->setAccountFeedback(pp.resetFeedback, trs("ui.getCodeThenPassword"), info);
            pp.d->showPasswordReset();
            return;
        }
        if (pp.d->m_profileFeedbackLabel)
            pp.d->setAccountFeedback(pp.d->m_profileFeedbackLabel, trs("ui.bindBeforeReset"), error);
        pp.d->showEmailBind();
    });
    QObject::connect(p.resetCodeButton, &QPushButton::clicked, d, [page, invalidEmail] {
        AccountPageControls& pp = *page;
        if (pp.d->isAccountIdentifierValid(pp.resetEmail->text()))
            pp.d->sendPasswordResetCode(pp.resetEmail->text(), pp.resetCodeButton, pp.resetFeedback);
        else
            invalidEmail(pp.resetFeedback, "ui.bindEmailFirst");
    });
    QObject::connect(p.resetSubmit, &QPushButton::clicked, d, [page, error] {
        AccountPageControls& pp = *page;
        if (!codeHasSix(pp.resetCode))
            return pp.d->setAccountFeedback(pp.resetFeedback, trs("ui.enterSixCode"), error);
        if (pp.resetPassword->text().isEmpty() || pp.resetConfirm->text().isEmpty())
            return pp.d->setAccountFeedback(pp.resetFeedback, trs("ui.enterNewPasswordConfirm"), error);
        if (pp.resetPassword->text() != pp.resetConfirm->text())
            return pp.d->setAccountFeedback(pp.resetFeedback, trs("ui.passwordMismatch"), error);
        pp.d->submitPasswordReset(pp.resetEmail->text(), pp.resetCode->text(), pp.resetPassword->text(),
                                  pp.resetFeedback, [page] {
                                      AccountPageControls& p2 = *page;
                                      p2.resetCode->clear();
                                      p2.resetPassword->clear();
                                      p2.resetConfirm->clear();
                                      p2.d->closePasswordReset();
                                      if (p2.d->m_profileFeedbackLabel)
                                          p2.d->setAccountFeedback(p2.d->m_profileFeedbackLabel,
                                                                   trs("ui.passwordResetDone"),
                                                                   QStringLiteral("success"));
                                  });
    });
}
