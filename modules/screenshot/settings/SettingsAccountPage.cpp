#include "SettingsAccountPage.h"

#include "AccountTextLinkButton.h"
#include "LmktAccountSettings.h"
#include "LoginCycleLineEdit.h"
#include "LoginEmailComboBox.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "SettingsDialog.h"
#include "SettingsNavListWidget.h"
#include "SettingsStyledCheckBox.h"

#include <velkit/VelkitStyle.h>

#include <QApplication>
#include <QCompleter>
#include <QDebug>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

using SettingsUi::AccountTextLinkButton;
using SettingsUi::LoginCycleLineEdit;
using SettingsUi::LoginEmailComboBox;

const QString kSiteBase = QStringLiteral("https://www.lmscreen.invalid");
constexpr int kMaxHeight = 16777215;

QString trs(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

template <typename W>
W* named(W* widget, const char* objectName)
{
    widget->setObjectName(QString::fromLatin1(objectName));
    return widget;
}

QFont heroFont()
{
    QFont font;
    font.setFamily(defaultUiFontFamily());
    font.setPixelSize(24);
    font.setWeight(QFont::Normal);
    return font;
}

QLabel* createSettingsPageHeroTitle(QWidget* parent, const QString& text)
{
    auto* title = named(new QLabel(text, parent), "settingsAccountHeroTitle");
    title->setWordWrap(false);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    title->setFont(heroFont());
    title->setFixedHeight(QFontMetrics(title->font()).height());
    return title;
}

void applyLoginInputFieldShape(QWidget* field)
{
    if (!field) {
        qWarning() << "[Screenshot] applyLoginInputFieldShape aborted: field is null";
        return;
    }
    QSizePolicy policy = field->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    policy.setHorizontalStretch(1);
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    field->setSizePolicy(policy);
    field->setMinimumWidth(0);
    field->setMaximumWidth(kMaxHeight);
    field->setMinimumHeight(32);
    field->setMaximumHeight(32);
}

void setPlaceholderColour(QLineEdit* edit)
{
    QPalette pal = edit->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::PlaceholderText, QColor(QStringLiteral("#b8c4d4")));
    edit->setPalette(pal);
}

void styleLoginPlaceholder(QLineEdit* edit)
{
    if (!edit) {
        qWarning() << "[Screenshot] styleLoginPlaceholder: edit is null";
        return;
    }
    setPlaceholderColour(edit);
}

void styleAccountFormPlaceholder(QLineEdit* edit)
{
    if (!edit) {
        qWarning() << "[Screenshot] styleAccountFormPlaceholder skipped: edit is null";
        return;
    }
    setPlaceholderColour(edit);
}

QPushButton* primaryButton(QWidget* parent, const char* key)
{
    auto* button = named(new QPushButton(parent), "settingsPrimaryButton");
    ScreenshotLanguage::bindWidgetText(button, key);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHorizontalStretch(1);
    button->setSizePolicy(policy);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* secondaryButton(QWidget* parent, const char* key)
{
    auto* button = named(new QPushButton(parent), "settingsAccountSecondaryButton");
    ScreenshotLanguage::bindWidgetText(button, key);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* feedbackLabel(QWidget* parent)
{
    auto* label = named(new QLabel(parent), "settingsAccountFeedback");
    label->setWordWrap(true);
    label->hide();
    return label;
}

AccountTextLinkButton* linkButton(QWidget* parent, const char* key, const char* objectName)
{
    auto* button = named(new AccountTextLinkButton(QString(), parent), objectName);
    ScreenshotLanguage::bindWidgetText(button, key);
    return button;
}

// A text input of the sign-in column: placeholder bound to its key, the input shape.
template <typename Edit>
Edit* loginInput(QWidget* parent, const char* placeholderKey, bool password, bool formPage = false)
{
    auto* edit = named(new Edit(parent), "settingsLoginAccountInput");
    ScreenshotLanguage::bindWidgetPlaceholder(edit, placeholderKey);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    applyLoginInputFieldShape(edit);
    if (formPage)
        styleAccountFormPlaceholder(edit);
    else
        styleLoginPlaceholder(edit);
    return edit;
}

struct CodeField
{
    QFrame* frame = nullptr;
    QLineEdit* input = nullptr;
    QPushButton* button = nullptr;
};

// The verification-code field: a framed six-digit input with its get-code button inside.
template <typename Edit>
CodeField codeField(QWidget* parent, const char* placeholderKey, bool formPage = false)
{
    CodeField field;
    field.frame = named(new QFrame(parent), "settingsLoginCodeField");
    field.frame->setAttribute(Qt::WA_StyledBackground);
    applyLoginInputFieldShape(field.frame);
    auto* layout = new QHBoxLayout(field.frame);
    layout->setContentsMargins(14, 0, 12, 0);
    layout->setSpacing(8);
    auto* input = named(new Edit(field.frame), "settingsLoginCodeInput");
    ScreenshotLanguage::bindWidgetPlaceholder(input, placeholderKey);
    input->setMaxLength(6);
    input->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), input));
    input->setFrame(false);
    input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (formPage)
        styleAccountFormPlaceholder(input);
    else
        styleLoginPlaceholder(input);
    layout->addWidget(input, 1, Qt::AlignVCenter);
    field.button = named(new QPushButton(field.frame), "settingsLoginCodeActionButton");
    ScreenshotLanguage::bindWidgetText(field.button, "ui.getCode");
    field.button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    field.button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(field.button, 0, Qt::AlignRight | Qt::AlignVCenter);
    field.input = input;
    return field;
}

void showPanel(QWidget* panel, bool show)
{
    if (!panel)
        return;
    if (show) {
        panel->setMaximumHeight(kMaxHeight);
        panel->setVisible(true);
    } else {
        panel->setVisible(false);
        panel->setMaximumHeight(0);
    }
}

bool cycleFocusAmong(const QList<QPointer<QWidget>>& widgets, bool forward)
{
    QList<QWidget*> kept;
    for (const QPointer<QWidget>& w : widgets) {
        if (w && w->isVisible() && w->isEnabled())
            kept << w;
    }
    if (kept.isEmpty())
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    int index = -1;
    for (int i = 0; i < kept.size(); ++i) {
        if (kept[i] == focus || kept[i]->isAncestorOf(focus)) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    const int n = kept.size();
    const int target = n == 1 ? 0 : (forward ? (index + 1) % n : (index + n - 1) % n);
    kept[target]->setFocus(Qt::TabFocusReason);
    return true;
}

QImage scannedMarkImage()
{
    QImage image(76, 68, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#55c83d")));
    painter.drawEllipse(QRectF(10, 11, 43, 36));
    painter.drawEllipse(QRectF(32, 28, 34, 29));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(23, 22, 4, 5));
    painter.drawEllipse(QRectF(39, 22, 4, 5));
    painter.drawEllipse(QRectF(42, 38, 4, 4));
    painter.drawEllipse(QRectF(55, 38, 4, 4));
    return image;
}

void wireAccountLegalLabel(QLabel* label, SettingsDialog* context)
{
    if (!label) {
        qWarning() << "[Screenshot] wireAccountLegalLabel aborted: label is null";
        return;
    }
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setOpenExternalLinks(false);
    label->setFocusPolicy(Qt::NoFocus);
    const QString style = QStringLiteral("color:#0067c0; text-decoration:underline;");
    label->setText(trs("account.legalAgreePrefix").toHtmlEscaped()
                   + QStringLiteral("<a href=\"user\" style=\"%1\">《%2》</a>").arg(style, trs("about.terms").toHtmlEscaped())
                   + trs("ui.legalAnd").toHtmlEscaped()
                   + QStringLiteral("<a href=\"privacy\" style=\"%1\">《%2》</a>").arg(style, trs("about.privacy").toHtmlEscaped()));
    QPalette pal = label->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Link, QColor(QStringLiteral("#0067c0")));
        pal.setColor(group, QPalette::LinkVisited, QColor(QStringLiteral("#0067c0")));
    }
    label->setPalette(pal);
    QObject::connect(label, &QLabel::linkActivated, context, [](const QString& link) {
        QDesktopServices::openUrl(QUrl(SettingsAccountPage::legalLinkTarget(link)));
    });
}

// Everything the page's handlers need to reach; all widgets are children of the dialog.
struct Page
{
    SettingsDialog* d = nullptr;
    QWidget* root = nullptr;
    // E-mail workspace.
    QLabel* hero = nullptr;
    AccountTextLinkButton* backToLogin = nullptr;
    QWidget* loginForm = nullptr;
    QVBoxLayout* loginFormLayout = nullptr;
    QTabBar* tabBar = nullptr;
    QStackedWidget* fieldStack = nullptr;
    QStackedWidget* optionsStack = nullptr;
    QStackedWidget* buttonStack = nullptr;
    QPushButton* passwordSignIn = nullptr;
    QPushButton* codeSignIn = nullptr;
    QLabel* signInFeedback = nullptr;
    AccountTextLinkButton* registerLink = nullptr;
    AccountTextLinkButton* forgotLink = nullptr;
    QWidget* legalRow = nullptr;
    QWidget* registerPanel = nullptr;
    QVBoxLayout* registerPanelLayout = nullptr;
    QStackedWidget* registerSteps = nullptr;
    LoginCycleLineEdit* registerEmail = nullptr;
    QLineEdit* registerCode = nullptr;
    QPushButton* registerNext = nullptr;
    LoginCycleLineEdit* registerPassword = nullptr;
    LoginCycleLineEdit* registerConfirm = nullptr;
    QPushButton* registerBack = nullptr;
    QPushButton* registerSubmit = nullptr;
    QLabel* registerFeedback = nullptr;
    QWidget* forgotPanel = nullptr;
    LoginCycleLineEdit* forgotEmail = nullptr;
    QLineEdit* forgotCode = nullptr;
    LoginCycleLineEdit* forgotPassword = nullptr;
    LoginCycleLineEdit* forgotConfirm = nullptr;
    QPushButton* forgotSubmit = nullptr;
    QLabel* forgotFeedback = nullptr;
    // Profile form pages.
    AccountTextLinkButton* signOutLink = nullptr;
    QPushButton* resetPasswordRowButton = nullptr;
    AccountTextLinkButton* unbindBack = nullptr;
    QLineEdit* unbindEmail = nullptr;
    QLineEdit* unbindCode = nullptr;
    QPushButton* unbindCodeButton = nullptr;
    QPushButton* unbindSubmit = nullptr;
    QLabel* unbindFeedback = nullptr;
    AccountTextLinkButton* bindBack = nullptr;
    QLineEdit* bindEmail = nullptr;
    QLineEdit* bindCode = nullptr;
    QPushButton* bindCodeButton = nullptr;
    QPushButton* bindSubmit = nullptr;
    QLabel* bindFeedback = nullptr;
    AccountTextLinkButton* resetBack = nullptr;
    QLineEdit* resetEmail = nullptr;
    QLineEdit* resetCode = nullptr;
    QPushButton* resetCodeButton = nullptr;
    QLineEdit* resetPassword = nullptr;
    QLineEdit* resetConfirm = nullptr;
    QPushButton* resetSubmit = nullptr;
    QLabel* resetFeedback = nullptr;
};

// ---------------------------------------------------------------------------------------------
// WeChat QR workspace

QWidget* buildWechatWorkspace(Page& p)
{
    SettingsDialog* d = p.d;
    auto* page = new QWidget(p.root);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(16, 0, 16, 0);
    pageLayout->setSpacing(0);
    auto* workspace = named(new QFrame(page), "settingsAccountWechatWorkspace");
    workspace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pageLayout->addWidget(workspace, 1);
    auto* layout = new QVBoxLayout(workspace);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* titleRow = named(new QWidget(workspace), "settingsWechatTitleRow");
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(8);
    auto* title = named(new QLabel(titleRow), "settingsWechatLoginTitle");
    ScreenshotLanguage::bindWidgetText(title, "ui.wechatScanLogin");
    title->setWordWrap(false);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    title->setFont(heroFont());
    title->setMinimumHeight(QFontMetrics(title->font()).height() + 8);
    titleLayout->addWidget(title, 1, Qt::AlignLeft | Qt::AlignVCenter);
    d->m_wechatBackToLoginButton = linkButton(titleRow, "ui.backToAccountLogin", "settingsAccountBackLinkButton");
    titleLayout->addWidget(d->m_wechatBackToLoginButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(titleRow, 0, Qt::AlignTop);
    layout->addSpacing(16);

    auto* centreHost = named(new QWidget(workspace), "settingsWechatCenterHost");
    auto* centreLayout = new QVBoxLayout(centreHost);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(0);
    centreLayout->addStretch(1);
    auto* band = new QWidget(centreHost);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->setSpacing(0);
    bandLayout->addStretch(1);
    auto* column = named(new QWidget(band), "settingsWechatCenterColumn");
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(12);
    columnLayout->setAlignment(Qt::AlignHCenter);
    bandLayout->addWidget(column, 0, Qt::AlignHCenter);
    bandLayout->addStretch(1);
    centreLayout->addWidget(band, 0, Qt::AlignHCenter);
    centreLayout->addStretch(1);
    layout->addWidget(centreHost, 1);

    auto* panel = named(new QFrame(column), "settingsWechatQrPanel");
    panel->setFixedSize(218, 266);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(24, 24, 24, 24);
    panelLayout->setSpacing(0);
    columnLayout->addWidget(panel, 0, Qt::AlignHCenter);
    d->m_wechatQrStack = named(new QStackedWidget(panel), "settingsWechatQrStack");
    panelLayout->addWidget(d->m_wechatQrStack, 1);

    auto* qrPage = named(new QWidget, "settingsWechatQrStatePage");
    auto* qrLayout = new QVBoxLayout(qrPage);
    qrLayout->setContentsMargins(0, 0, 0, 0);
    qrLayout->setSpacing(8);
    d->m_wechatQrLabel = named(new QLabel(qrPage), "settingsWechatQrMark");
    d->m_wechatQrLabel->setFixedSize(170, 170);
    d->m_wechatQrLabel->setAlignment(Qt::AlignCenter);
    ScreenshotLanguage::bindWidgetText(d->m_wechatQrLabel, "ui.qr");
    qrLayout->addWidget(d->m_wechatQrLabel, 0, Qt::AlignHCenter);
    auto* hintRow = named(new QWidget(qrPage), "settingsWechatQrHintRow");
    hintRow->setFixedSize(170, 40);
    auto* hintLayout = new QHBoxLayout(hintRow);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(0);
    hintLayout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    d->m_wechatQrHintLabel = named(new QLabel(hintRow), "settingsAccountMutedText");
    d->m_wechatQrHintLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    d->m_wechatQrHintLabel->setWordWrap(true);
    d->m_wechatQrHintLabel->setFixedWidth(170);
    ScreenshotLanguage::bindWidgetText(d->m_wechatQrHintLabel, "ui.fetchingLoginQr");
    hintLayout->addWidget(d->m_wechatQrHintLabel);
    qrLayout->addWidget(hintRow, 0, Qt::AlignHCenter);
    d->m_wechatQrStack->addWidget(qrPage);

    auto* scannedPage = named(new QWidget, "settingsWechatQrStatePage");
    auto* scannedLayout = new QVBoxLayout(scannedPage);
    scannedLayout->setContentsMargins(0, 0, 0, 0);
    scannedLayout->setSpacing(8);
    scannedLayout->addStretch(1);
    auto* scannedMark = named(new QLabel(scannedPage), "settingsWechatQrScannedMark");
    scannedMark->setAlignment(Qt::AlignCenter);
    scannedMark->setPixmap(QPixmap::fromImage(scannedMarkImage()));
    scannedLayout->addWidget(scannedMark, 0, Qt::AlignHCenter);
    auto* scannedText = named(new QLabel(scannedPage), "settingsWechatQrScannedText");
    scannedText->setAlignment(Qt::AlignCenter);
    ScreenshotLanguage::bindWidgetText(scannedText, "ui.confirmOnWechat");
    scannedLayout->addWidget(scannedText, 0, Qt::AlignHCenter);
    scannedLayout->addStretch(1);
    d->m_wechatQrStack->addWidget(scannedPage);

    auto* expiredPage = named(new QWidget, "settingsWechatQrStatePage");
    auto* expiredLayout = new QVBoxLayout(expiredPage);
    expiredLayout->setContentsMargins(0, 0, 0, 0);
    expiredLayout->setSpacing(8);
    expiredLayout->addStretch(1);
    auto* expiredMark = named(new QLabel(QStringLiteral("x"), expiredPage), "settingsWechatQrExpiredMark");
    expiredMark->setAlignment(Qt::AlignCenter);
    expiredLayout->addWidget(expiredMark, 0, Qt::AlignHCenter);
    auto* expiredText = named(new QLabel(expiredPage), "settingsAccountMutedText");
    expiredText->setAlignment(Qt::AlignCenter);
    ScreenshotLanguage::bindWidgetText(expiredText, "ui.sessionRefreshing");
    expiredLayout->addWidget(expiredText, 0, Qt::AlignHCenter);
    expiredLayout->addStretch(1);
    d->m_wechatQrStack->addWidget(expiredPage);

    d->m_wechatFeedbackLabel = named(new QLabel(page), "settingsAccountFeedback");
    d->m_wechatFeedbackLabel->setWordWrap(true);
    d->m_wechatFeedbackLabel->hide();

    QObject::connect(d->m_wechatBackToLoginButton, &QPushButton::clicked, d, [d] { d->cancelWechatLogin(); });
    return page;
}

// ---------------------------------------------------------------------------------------------
// E-mail workspace

QWidget* buildEmailWorkspace(Page& p)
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
    p.hero->setMinimumWidth(QFontMetrics(p.hero->font()).horizontalAdvance(p.hero->text()));
    headerLayout->addWidget(p.hero, 1, Qt::AlignLeft | Qt::AlignVCenter);
    d->setProperty("accountHeroMode", QStringLiteral("login"));
    p.backToLogin = linkButton(header, "ui.backToLogin", "settingsAccountBackLinkButton");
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
    p.tabBar->addTab(trs("ui.passwordLogin"));
    p.tabBar->addTab(trs("ui.codeLogin"));
    tabHostLayout->addWidget(p.tabBar, 0, Qt::AlignLeft | Qt::AlignTop);
    tabHostLayout->addStretch(1);
    form->addWidget(tabHost, 0, Qt::AlignLeft);
    form->addSpacing(16);

    // E-mail field with history.
    d->m_loginEmailCombo = named(new LoginEmailComboBox(p.loginForm), "settingsLoginEmailCombo");
    d->m_loginEmailCombo->setEditable(true);
    d->m_loginEmailCombo->setInsertPolicy(QComboBox::NoInsert);
    d->m_loginEmailCombo->setMaxVisibleItems(11);
    applyLoginInputFieldShape(d->m_loginEmailCombo);
    auto* emailEdit = named(new LoginCycleLineEdit(d->m_loginEmailCombo), "settingsLoginEmailInput");
    d->m_loginEmailCombo->setLineEdit(emailEdit);
    ScreenshotLanguage::bindWidgetPlaceholder(emailEdit, "ui.enterEmailPh");
    styleLoginPlaceholder(emailEdit);
    if (QCompleter* completer = d->m_loginEmailCombo->completer()) {
        completer->setCompletionMode(QCompleter::PopupCompletion);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
        completer->setModel(new QStringListModel(completer));
    }
    d->m_loginEmailCombo->beforePopupHandler = [d] { d->refreshLoginEmailComboItems(); };
    form->addWidget(d->m_loginEmailCombo);
    form->addSpacing(16);

    // Password and code tabs.
    p.fieldStack = named(new QStackedWidget(p.loginForm), "settingsLoginFieldStack");
    p.fieldStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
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
    d->m_loginCodeInput = static_cast<LoginCycleLineEdit*>(loginCode.input);
    d->m_loginCodeButton = loginCode.button;
    codePage->layout()->addWidget(loginCode.frame);
    passwordPage->adjustSize();
    codePage->adjustSize();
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
    p.signInFeedback->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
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

    // Registration panel.
    p.registerPanel = named(new QWidget(column), "settingsLoginModePage");
    p.registerPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    p.registerPanelLayout = new QVBoxLayout(p.registerPanel);
    p.registerPanelLayout->setContentsMargins(0, 0, 0, 0);
    p.registerPanelLayout->setSpacing(16);
    p.registerSteps = named(new QStackedWidget(p.registerPanel), "settingsRegisterStepStack");
    p.registerSteps->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    {
        auto* step = named(new QWidget, "settingsLoginModePage");
        auto* stepLayout = new QVBoxLayout(step);
        stepLayout->setContentsMargins(0, 0, 0, 0);
        stepLayout->setSpacing(12);
        p.registerEmail = loginInput<LoginCycleLineEdit>(step, "ui.email", false);
        stepLayout->addWidget(p.registerEmail);
        const CodeField field = codeField<LoginCycleLineEdit>(step, "ui.code");
        field.frame->setFocusPolicy(Qt::NoFocus);
        p.registerCode = field.input;
        d->m_registerCodeButton = field.button;
        stepLayout->addWidget(field.frame);
        p.registerNext = primaryButton(step, "ui.next");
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
        buttonsLayout->addWidget(p.registerSubmit, 1);
        stepLayout->addWidget(buttons);
        p.registerSteps->addWidget(step);
    }
    p.registerPanelLayout->addWidget(p.registerSteps, 0, Qt::AlignTop);
    p.registerFeedback = named(new QLabel(p.registerPanel), "settingsAccountFeedback");
    p.registerFeedback->setWordWrap(true);
    p.registerPanelLayout->addWidget(p.registerFeedback, 0, Qt::AlignTop);
    showPanel(p.registerPanel, false);
    columnLayout->addWidget(p.registerPanel);

    // Forgotten-password panel.
    p.forgotPanel = named(new QWidget(column), "settingsLoginModePage");
    p.forgotPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* forgotLayout = new QVBoxLayout(p.forgotPanel);
    forgotLayout->setContentsMargins(0, 0, 0, 0);
    forgotLayout->setSpacing(16);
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
    forgotLayout->addWidget(p.forgotFeedback, 0, Qt::AlignTop);
    showPanel(p.forgotPanel, false);
    columnLayout->addWidget(p.forgotPanel);

    workspaceLayout->addWidget(column, 1);
    d->m_accountFeedbackLabel = feedbackLabel(workspace);
    workspaceLayout->addWidget(d->m_accountFeedbackLabel);

    // Tab handlers and tab order.
    const auto toggleLoginFieldFocus = [d, fieldStack = p.fieldStack](bool) -> bool {
        LoginEmailComboBox* combo = d->m_loginEmailCombo;
        if (!combo || !combo->isVisible())
            return false;
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return false;
        const bool inCombo = focus == combo || combo->isAncestorOf(focus);
        QWidget* partner = fieldStack->currentIndex() == 1 ? static_cast<QWidget*>(d->m_loginCodeInput)
                                                           : static_cast<QWidget*>(d->m_loginPasswordInput);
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
    d->m_loginEmailCombo->tabFocusHandler = toggleLoginFieldFocus;
    emailEdit->tabFocusHandler = toggleLoginFieldFocus;
    d->m_loginPasswordInput->tabFocusHandler = toggleLoginFieldFocus;
    d->m_loginCodeInput->tabFocusHandler = toggleLoginFieldFocus;
    QWidget::setTabOrder(emailEdit, d->m_loginPasswordInput);
    const auto cycle = [](const QList<QPointer<QWidget>>& group) {
        return [group](bool forward) { return cycleFocusAmong(group, forward); };
    };
    const QList<QPointer<QWidget>> registerOne{p.registerEmail, p.registerCode};
    const QList<QPointer<QWidget>> registerTwo{p.registerPassword, p.registerConfirm};
    const QList<QPointer<QWidget>> forgot{p.forgotEmail, p.forgotCode, p.forgotPassword, p.forgotConfirm};
    p.registerEmail->tabFocusHandler = cycle(registerOne);
    static_cast<LoginCycleLineEdit*>(p.registerCode)->tabFocusHandler = cycle(registerOne);
    p.registerPassword->tabFocusHandler = cycle(registerTwo);
    p.registerConfirm->tabFocusHandler = cycle(registerTwo);
    for (const QPointer<QWidget>& w : forgot)
        static_cast<LoginCycleLineEdit*>(w.data())->tabFocusHandler = cycle(forgot);
    QWidget::setTabOrder(p.registerEmail, p.registerCode);
    QWidget::setTabOrder(p.registerPassword, p.registerConfirm);
    QWidget::setTabOrder(p.forgotEmail, p.forgotCode);
    QWidget::setTabOrder(p.forgotCode, p.forgotPassword);
    QWidget::setTabOrder(p.forgotPassword, p.forgotConfirm);
    return page;
}

// ---------------------------------------------------------------------------------------------
// Profile and its form pages

QWidget* buildProfilePage(Page& p)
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

QWidget* buildWechatBindPage(Page& p)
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

FormPage makeAccountFormPage(Page& p, const char* titleKey, const char* hintKey, const char* objectName)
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

QWidget* buildUnbindPage(Page& p)
{
    FormPage form = makeAccountFormPage(p, "ui.unbindEmail", "ui.unbindHint", "settingsEmailUnbindPage");
    formInput(form, "ui.currentEmail", false, p.unbindEmail);
    p.unbindEmail->setReadOnly(true);
    formCode(form, p.unbindCode, p.unbindCodeButton);
    p.unbindSubmit = formSubmit(form, "ui.finishUnbind", p.unbindFeedback);
    p.unbindBack = form.back;
    return form.page;
}

QWidget* buildBindPage(Page& p)
{
    FormPage form = makeAccountFormPage(p, "ui.bindEmail", "ui.bindEmailHint", "settingsEmailBindPage");
    formInput(form, "ui.email", false, p.bindEmail);
    formCode(form, p.bindCode, p.bindCodeButton);
    p.bindSubmit = formSubmit(form, "ui.finishBind", p.bindFeedback);
    p.bindBack = form.back;
    return form.page;
}

QWidget* buildResetPage(Page& p)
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

// ---------------------------------------------------------------------------------------------
// Behaviour of the e-mail workspace

bool codeHasSix(const QLineEdit* input)
{
    return input && input->text().trimmed().size() == 6;
}

void connectEmailWorkspace(const std::shared_ptr<Page>& page)
{
    Page& p = *page;
    SettingsDialog* d = p.d;
    const QString error = QStringLiteral("error");
    const QString info = QStringLiteral("info");

    const auto updateCodeSignInState = [page] {
        SettingsDialog* dd = page->d;
        if (dd->m_loginCodeButton)
            dd->m_loginCodeButton->setEnabled(dd->isAccountIdentifierValid(dd->currentLoginEmail())
                                              && dd->m_emailCodeCooldownSeconds <= 0 && !dd->m_emailCodeSending);
        page->codeSignIn->setEnabled(!dd->currentLoginEmail().isEmpty() && codeHasSix(dd->m_loginCodeInput)
                                     && !dd->m_emailLoginBusy);
    };
    const auto updatePasswordSignInState = [page] {
        SettingsDialog* dd = page->d;
        page->passwordSignIn->setEnabled(!dd->currentLoginEmail().isEmpty() && !dd->m_loginPasswordInput->text().isEmpty()
                                         && !dd->m_emailLoginBusy);
    };
    const auto updateRegisterStepOneState = [page] {
        SettingsDialog* dd = page->d;
        if (dd->m_registerCodeButton)
            dd->m_registerCodeButton->setEnabled(dd->isAccountIdentifierValid(page->registerEmail->text())
                                                 && dd->m_emailCodeCooldownSeconds <= 0 && !dd->m_emailCodeSending);
        page->registerNext->setEnabled(!page->registerEmail->text().trimmed().isEmpty()
                                       && codeHasSix(page->registerCode) && !dd->m_emailRegisterBusy);
    };
    const auto updateRegisterStepTwoState = [page] {
        page->registerSubmit->setEnabled(!page->registerPassword->text().isEmpty()
                                         && !page->registerConfirm->text().isEmpty() && !page->d->m_emailRegisterBusy);
    };
    const auto updateForgotPasswordState = [page] {
        SettingsDialog* dd = page->d;
        if (dd->m_resetCodeButton)
            dd->m_resetCodeButton->setEnabled(dd->isAccountIdentifierValid(page->forgotEmail->text())
                                              && dd->m_emailCodeCooldownSeconds <= 0 && !dd->m_emailCodeSending);
        page->forgotSubmit->setEnabled(!page->forgotEmail->text().trimmed().isEmpty() && codeHasSix(page->forgotCode)
                                       && !page->forgotPassword->text().isEmpty()
                                       && !page->forgotConfirm->text().isEmpty() && !dd->m_passwordResetBusy);
    };

    d->restoreAccountLoginFormState();
    d->m_refreshAccountActionStates = [updateCodeSignInState, updateRegisterStepOneState, updateForgotPasswordState,
                                       updatePasswordSignInState, updateRegisterStepTwoState] {
        updateCodeSignInState();
        updateRegisterStepOneState();
        updateForgotPasswordState();
        // The sign-in and create-account buttons also follow their busy marks.
        updatePasswordSignInState();
        updateRegisterStepTwoState();
    };
    updateCodeSignInState();
    updatePasswordSignInState();
    updateRegisterStepOneState();
    updateRegisterStepTwoState();
    updateForgotPasswordState();

    QObject::connect(p.tabBar, &QTabBar::currentChanged, d, [page](int index) {
        page->fieldStack->setCurrentIndex(index);
        page->optionsStack->setCurrentIndex(index);
        page->buttonStack->setCurrentIndex(index);
    });
    QObject::connect(d->m_legalAgreementCheckBox, &QCheckBox::toggled, d,
                     [=](bool) {
                         updateCodeSignInState();
                         updatePasswordSignInState();
                         updateRegisterStepOneState();
                         updateRegisterStepTwoState();
                     });
    QObject::connect(d->m_loginEmailCombo->lineEdit(), &QLineEdit::textChanged, d, [=] {
        updateCodeSignInState();
        updatePasswordSignInState();
    });
    QObject::connect(d->m_loginCodeInput, &QLineEdit::textChanged, d, updateCodeSignInState);
    QObject::connect(d->m_loginPasswordInput, &QLineEdit::textChanged, d, updatePasswordSignInState);
    QObject::connect(p.registerEmail, &QLineEdit::textChanged, d, updateRegisterStepOneState);
    QObject::connect(p.registerCode, &QLineEdit::textChanged, d, updateRegisterStepOneState);
    QObject::connect(p.registerPassword, &QLineEdit::textChanged, d, updateRegisterStepTwoState);
    QObject::connect(p.registerConfirm, &QLineEdit::textChanged, d, updateRegisterStepTwoState);
    for (QLineEdit* edit : {static_cast<QLineEdit*>(p.forgotEmail), p.forgotCode,
                            static_cast<QLineEdit*>(p.forgotPassword), static_cast<QLineEdit*>(p.forgotConfirm)})
        QObject::connect(edit, &QLineEdit::textChanged, d, updateForgotPasswordState);

    const auto invalidEmail = [d, error](QLabel* feedback) {
        qWarning() << "[Screenshot] unknown aborted: isAccountIdentifierValid is null";
        d->setAccountFeedback(feedback, trs("ui.enterValidEmail"), error);
    };
    const auto detachLegalAgreementRow = [](QWidget* row) {
        if (!row || !row->parentWidget()) {
            qWarning() << "[Screenshot] detachLegalAgreementRow aborted: row or row->parentWidget() is null";
            return;
        }
        if (QLayout* layout = row->parentWidget()->layout())
            layout->removeWidget(row);
    };
    const auto showEmailLoginForm = [page, detachLegalAgreementRow, updateCodeSignInState, updateRegisterStepOneState,
                                     updateForgotPasswordState] {
        Page& pp = *page;
        pp.hero->setTextFormat(Qt::PlainText);
        pp.hero->setProperty("uiKey", QVariant());
        pp.hero->setText(SettingsAccountPage::welcomeTitle());
        pp.d->setProperty("accountHeroMode", QStringLiteral("login"));
        pp.backToLogin->hide();
        if (pp.legalRow && pp.loginFormLayout) {
            detachLegalAgreementRow(pp.legalRow);
            pp.loginFormLayout->addWidget(pp.legalRow);
            pp.legalRow->show();
        } else {
            qWarning() << "[Screenshot] placeLegalAgreementInLoginForm aborted: legalAgreementRow or loginPanelLayout is null";
        }
        showPanel(pp.loginForm, true);
        pp.tabBar->setCurrentIndex(0);
        pp.fieldStack->setCurrentIndex(0);
        pp.optionsStack->setCurrentIndex(0);
        pp.buttonStack->setCurrentIndex(0);
        showPanel(pp.registerPanel, false);
        pp.registerSteps->setCurrentIndex(0);
        showPanel(pp.forgotPanel, false);
        updateCodeSignInState();
        updateRegisterStepOneState();
        updateForgotPasswordState();
    };

    QObject::connect(d->m_loginEmailCombo, qOverload<int>(&QComboBox::activated), d, [d](int index) {
        if (index < 0 || !d->m_loginEmailCombo) {
            qWarning() << "[Screenshot] login email combo activated ignored: combo null or bad index";
            return;
        }
        if (d->m_loginEmailCombo->itemData(index, Qt::UserRole).toString()
            == QLatin1String("__clear_login_email_history__")) {
            d->clearLoginEmailHistory();
            return;
        }
        const QString text = d->m_loginEmailCombo->itemText(index).trimmed();
        if (!text.isEmpty())
            d->m_loginEmailCombo->setEditText(text);
    });
    QObject::connect(d->m_loginCodeButton, &QPushButton::clicked, d, [page, invalidEmail] {
        SettingsDialog* dd = page->d;
        const QString e = dd->currentLoginEmail();
        if (!dd->isAccountIdentifierValid(e))
            return invalidEmail(page->signInFeedback);
        dd->sendEmailLoginCode(e, page->signInFeedback);
    });
    QObject::connect(p.codeSignIn, &QPushButton::clicked, d, [page, invalidEmail, error] {
        SettingsDialog* dd = page->d;
        if (!dd->ensureAccountLegalAgreed({}))
            return;
        if (!dd->isAccountIdentifierValid(dd->currentLoginEmail()))
            return invalidEmail(page->signInFeedback);
        if (!codeHasSix(dd->m_loginCodeInput))
            return dd->setAccountFeedback(page->signInFeedback, trs("ui.enterSixCode"), error);
        dd->loginWithEmailCode(dd->currentLoginEmail(), dd->m_loginCodeInput->text(), page->signInFeedback);
    });
    QObject::connect(p.passwordSignIn, &QPushButton::clicked, d, [page, invalidEmail, error] {
        SettingsDialog* dd = page->d;
        if (!dd->ensureAccountLegalAgreed({}))
            return;
        if (!dd->isAccountIdentifierValid(dd->currentLoginEmail()))
            return invalidEmail(page->signInFeedback);
        if (dd->m_loginPasswordInput->text().isEmpty())
            return dd->setAccountFeedback(page->signInFeedback, trs("ui.enterPassword"), error);
        const QPointer<QLineEdit> password(dd->m_loginPasswordInput);
        dd->loginWithEmailPassword(dd->currentLoginEmail(), dd->m_loginPasswordInput->text(), page->signInFeedback,
                                   [password] {
                                       if (password)
                                           password->clear();
                                   });
    });
    QObject::connect(p.registerLink, &QPushButton::clicked, d,
                     [page, detachLegalAgreementRow, updateRegisterStepOneState, updateRegisterStepTwoState, info] {
                         Page& pp = *page;
                         ScreenshotLanguage::bindWidgetText(pp.hero, "ui.emailRegister");
                         pp.d->setProperty("accountHeroMode", QStringLiteral("register"));
                         pp.backToLogin->show();
                         showPanel(pp.loginForm, false);
                         pp.d->m_accountFeedbackLabel->hide();
                         if (pp.legalRow && pp.registerPanelLayout) {
                             detachLegalAgreementRow(pp.legalRow);
                             pp.registerPanelLayout->insertWidget(1, pp.legalRow);
                             pp.legalRow->show();
                         } else {
                             qWarning() << "[Screenshot] placeLegalAgreementInRegisterForm aborted: legalAgreementRow "
                                           "or registerPanelLayout is null";
                         }
                         showPanel(pp.registerPanel, true);
                         pp.registerSteps->setCurrentIndex(0);
                         showPanel(pp.forgotPanel, false);
                         updateRegisterStepOneState();
                         updateRegisterStepTwoState();
                         pp.d->setAccountFeedback(pp.registerFeedback, trs("ui.enterEmailAndCode"), info);
                     });
    QObject::connect(p.backToLogin, &QPushButton::clicked, d, [page, showEmailLoginForm] {
        showEmailLoginForm();
        page->d->setAccountFeedback(page->d->m_accountFeedbackLabel, QString(), QString());
    });
    QObject::connect(d->m_registerCodeButton, &QPushButton::clicked, d, [page, invalidEmail] {
        if (!page->d->isAccountIdentifierValid(page->registerEmail->text()))
            return invalidEmail(page->registerFeedback);
        page->d->sendEmailRegisterCode(page->registerEmail->text(), page->registerFeedback);
    });
    QObject::connect(p.registerNext, &QPushButton::clicked, d, [page, invalidEmail, error, info] {
        SettingsDialog* dd = page->d;
        if (!dd->ensureAccountLegalAgreed({}))
            return;
        if (!dd->isAccountIdentifierValid(page->registerEmail->text()))
            return invalidEmail(page->registerFeedback);
        if (!codeHasSix(page->registerCode))
            return dd->setAccountFeedback(page->registerFeedback, trs("ui.enterSixCode"), error);
        page->registerSteps->setCurrentIndex(1);
        dd->setAccountFeedback(page->registerFeedback, trs("ui.setSignInPassword"), info);
    });
    QObject::connect(p.registerBack, &QPushButton::clicked, d, [page] {
        page->registerSteps->setCurrentIndex(0);
        page->d->setAccountFeedback(page->registerFeedback, QString(), QString());
    });
    QObject::connect(p.registerSubmit, &QPushButton::clicked, d, [page, error, info, showEmailLoginForm] {
        SettingsDialog* dd = page->d;
        if (!dd->ensureAccountLegalAgreed({})) {
            qWarning() << "[Screenshot] register submit aborted: account legal agreement not ensured";
            return;
        }
        const QString password = page->registerPassword->text();
        const QString confirm = page->registerConfirm->text();
        if (password.isEmpty())
            return dd->setAccountFeedback(page->registerFeedback, trs("ui.enterPassword"), error);
        if (confirm.isEmpty())
            return dd->setAccountFeedback(page->registerFeedback, trs("ui.enterPasswordAgain"), error);
        if (password != confirm)
            return dd->setAccountFeedback(page->registerFeedback, trs("ui.passwordMismatch"), error);
        dd->submitEmailRegister(page->registerEmail->text(), page->registerCode->text(), password,
                                page->registerFeedback, [page, showEmailLoginForm, info] {
                                    SettingsDialog* d2 = page->d;
                                    const QString email = page->registerEmail->text();
                                    const QString secret = page->registerPassword->text();
                                    for (QLineEdit* edit : {static_cast<QLineEdit*>(page->registerEmail),
                                                            page->registerCode,
                                                            static_cast<QLineEdit*>(page->registerPassword),
                                                            static_cast<QLineEdit*>(page->registerConfirm)})
                                        edit->clear();
                                    showEmailLoginForm();
                                    d2->setAccountFeedback(d2->m_accountFeedbackLabel,
                                                           trs("account.registerSuccessLoginToBind"), info);
                                    d2->loginWithEmailPassword(email, secret, d2->m_accountFeedbackLabel, {});
                                });
    });
    QObject::connect(p.forgotLink, &QPushButton::clicked, d, [page, updateForgotPasswordState, info] {
        Page& pp = *page;
        pp.forgotEmail->setText(pp.d->currentLoginEmail());
        pp.forgotCode->clear();
        pp.forgotPassword->clear();
        pp.forgotConfirm->clear();
        ScreenshotLanguage::bindWidgetText(pp.hero, "ui.forgotPassword");
        pp.d->setProperty("accountHeroMode", QStringLiteral("forgot"));
        pp.backToLogin->show();
        showPanel(pp.loginForm, false);
        pp.d->m_accountFeedbackLabel->hide();
        if (pp.legalRow)
            pp.legalRow->hide();
        showPanel(pp.registerPanel, false);
        pp.registerSteps->setCurrentIndex(0);
        showPanel(pp.forgotPanel, true);
        updateForgotPasswordState();
        pp.d->setAccountFeedback(pp.forgotFeedback, trs("ui.enterBoundEmail"), info);
        updateForgotPasswordState();
    });
    QObject::connect(d->m_resetCodeButton, &QPushButton::clicked, d, [page, invalidEmail] {
        if (!page->d->isAccountIdentifierValid(page->forgotEmail->text()))
            return invalidEmail(page->forgotFeedback);
        page->d->sendPasswordResetCode(page->forgotEmail->text(), page->d->m_resetCodeButton, page->forgotFeedback);
    });
    QObject::connect(p.forgotSubmit, &QPushButton::clicked, d, [page, invalidEmail, error, showEmailLoginForm] {
        SettingsDialog* dd = page->d;
        if (!dd->isAccountIdentifierValid(page->forgotEmail->text()))
            return invalidEmail(page->forgotFeedback);
        if (!codeHasSix(page->forgotCode))
            return dd->setAccountFeedback(page->forgotFeedback, trs("ui.enterSixCode"), error);
        if (page->forgotPassword->text().isEmpty() || page->forgotConfirm->text().isEmpty())
            return dd->setAccountFeedback(page->forgotFeedback, trs("ui.enterNewPasswordConfirm"), error);
        if (page->forgotPassword->text() != page->forgotConfirm->text())
            return dd->setAccountFeedback(page->forgotFeedback, trs("ui.passwordMismatch"), error);
        dd->submitPasswordReset(page->forgotEmail->text(), page->forgotCode->text(), page->forgotPassword->text(),
                                page->forgotFeedback, [page, showEmailLoginForm] {
                                    SettingsDialog* d2 = page->d;
                                    const QString email = page->forgotEmail->text().trimmed();
                                    page->forgotCode->clear();
                                    page->forgotPassword->clear();
                                    page->forgotConfirm->clear();
                                    d2->m_loginEmailCombo->setEditText(email);
                                    d2->m_loginPasswordInput->clear();
                                    showEmailLoginForm();
                                    d2->setAccountFeedback(d2->m_accountFeedbackLabel, trs("ui.passwordResetSignIn"),
                                                           QStringLiteral("success"));
                                });
    });
}

// ---------------------------------------------------------------------------------------------
// Behaviour of the profile pages

void connectProfilePages(const std::shared_ptr<Page>& page)
{
    Page& p = *page;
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
        Page& pp = *page;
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
        Page& pp = *page;
        if (pp.d->isAccountIdentifierValid(pp.unbindEmail->text()))
            pp.d->sendEmailUnbindCode(pp.unbindEmail->text(), pp.unbindCodeButton, pp.unbindFeedback);
        else
            pp.d->setAccountFeedback(pp.unbindFeedback, trs("ui.currentEmailInvalid"), error);
    });
    QObject::connect(p.unbindSubmit, &QPushButton::clicked, d, [page, error, info, setLoginMethod] {
        Page& pp = *page;
        if (!pp.d->isAccountIdentifierValid(pp.unbindEmail->text()))
            return pp.d->setAccountFeedback(pp.unbindFeedback, trs("ui.currentEmailInvalid"), error);
        if (!codeHasSix(pp.unbindCode))
            return pp.d->setAccountFeedback(pp.unbindFeedback, trs("ui.enterSixCode"), error);
        pp.d->submitEmailUnbind(pp.unbindEmail->text(), pp.unbindCode->text(), pp.unbindFeedback,
                                [page, info, setLoginMethod] {
                                    Page& p2 = *page;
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
        Page& pp = *page;
        if (pp.d->isAccountIdentifierValid(pp.bindEmail->text()))
            pp.d->sendEmailBindCode(pp.bindEmail->text(), pp.bindCodeButton, pp.bindFeedback);
        else
            invalidEmail(pp.bindFeedback, "ui.enterValidEmail");
    });
    QObject::connect(p.bindSubmit, &QPushButton::clicked, d, [page, invalidEmail, error, setLoginMethod] {
        Page& pp = *page;
        if (!pp.d->isAccountIdentifierValid(pp.bindEmail->text()))
            return invalidEmail(pp.bindFeedback, "ui.enterValidEmail");
        if (!codeHasSix(pp.bindCode))
            return pp.d->setAccountFeedback(pp.bindFeedback, trs("ui.enterSixCode"), error);
        pp.d->submitEmailBind(pp.bindEmail->text(), pp.bindCode->text(), pp.bindFeedback, [page, setLoginMethod] {
            Page& p2 = *page;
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
        Page& pp = *page;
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
        Page& pp = *page;
        if (pp.d->isAccountIdentifierValid(pp.resetEmail->text()))
            pp.d->sendPasswordResetCode(pp.resetEmail->text(), pp.resetCodeButton, pp.resetFeedback);
        else
            invalidEmail(pp.resetFeedback, "ui.bindEmailFirst");
    });
    QObject::connect(p.resetSubmit, &QPushButton::clicked, d, [page, error] {
        Page& pp = *page;
        if (!codeHasSix(pp.resetCode))
            return pp.d->setAccountFeedback(pp.resetFeedback, trs("ui.enterSixCode"), error);
        if (pp.resetPassword->text().isEmpty() || pp.resetConfirm->text().isEmpty())
            return pp.d->setAccountFeedback(pp.resetFeedback, trs("ui.enterNewPasswordConfirm"), error);
        if (pp.resetPassword->text() != pp.resetConfirm->text())
            return pp.d->setAccountFeedback(pp.resetFeedback, trs("ui.passwordMismatch"), error);
        pp.d->submitPasswordReset(pp.resetEmail->text(), pp.resetCode->text(), pp.resetPassword->text(),
                                  pp.resetFeedback, [page] {
                                      Page& p2 = *page;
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

} // namespace

QString SettingsAccountPage::welcomeTitle()
{
    QString text = trs("account.welcomeLogin").arg(ScreenshotLanguage::productDisplayName());
    const QString version = QCoreApplication::applicationVersion().trimmed();
    if (!version.isEmpty())
        text += trs("ui.versionSuffix").arg(version);
    return text;
}

QString SettingsAccountPage::legalLinkTarget(const QString& link)
{
    if (link == QLatin1String("privacy"))
        return kSiteBase + QStringLiteral("/app/lmscreen/privacy");
    if (link.startsWith(QLatin1String("mailto:")))
        return link;
    return kSiteBase + QStringLiteral("/app/lmscreen/terms");
}

QWidget* SettingsAccountPage::build(SettingsDialog* d)
{
    // The handlers share the page's controls; the record lives as long as the connections.
    auto page = std::make_shared<Page>();
    Page& p = *page;
    p.d = d;
    p.root = named(new QWidget(d), "settingsAccountPage");
    auto* rootLayout = new QVBoxLayout(p.root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    d->m_loginSurfaceStack = named(new QStackedWidget(p.root), "settingsLoginSurfaceStack");
    d->m_loginSurfaceStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QObject::connect(d->m_loginSurfaceStack, &QStackedWidget::currentChanged, d, [d](int index) {
        if (index == 1)
            d->syncWechatLoginPolling();
        else
            d->stopWechatLoginPolling();
    });

    QWidget* wechatWorkspace = buildWechatWorkspace(p);
    QWidget* emailWorkspace = buildEmailWorkspace(p);
    connectEmailWorkspace(page);
    d->m_loginSurfaceStack->addWidget(emailWorkspace);
    d->m_loginSurfaceStack->addWidget(wechatWorkspace);
    d->m_loginSurfaceStack->setCurrentIndex(0);
    QObject::connect(d->m_wechatLoginEntryButton, &QPushButton::clicked, d, [d] { d->showWechatQrLoginSurface(); });

    QWidget* profile = buildProfilePage(p);
    QWidget* bind = buildWechatBindPage(p);
    QWidget* unbindEmail = buildUnbindPage(p);
    QWidget* bindEmail = buildBindPage(p);
    QWidget* reset = buildResetPage(p);

    d->m_accountModeStack = named(new QStackedWidget(p.root), "settingsAccountModeStack");
    for (QWidget* w : {static_cast<QWidget*>(d->m_loginSurfaceStack), profile, bind, unbindEmail, bindEmail, reset})
        d->m_accountModeStack->addWidget(w);
    d->m_accountModeStack->setCurrentIndex(0);
    rootLayout->addWidget(d->m_accountModeStack, 1);
    QObject::connect(d->m_accountModeStack, &QStackedWidget::currentChanged, d, [d](int index) {
        if (index == 0)
            d->syncWechatLoginPolling();
        else
            d->stopWechatLoginPolling();
    });
    connectProfilePages(page);
    return p.root;
}
