// The account page's state and surfaces: which page shows, the QR codes, the feedback lines
// and the forwarding to the request flows. The e-mail codes and the sign-in history, and the
// profile with the stored login, are in the files beside this one. Requests go through
// SettingsAccountFlows; the widgets are built by SettingsAccountPage.

#include "SettingsDialog.h"

#include "AccountPageParts.h"
#include "AccountRemoteImage.h"
#include "AccountStoredLogin.h"
#include "CaptureExportPaths.h"
#include "ConnectReplyWhenFinished.h"
#include "LmktAccountCrypto.h"
#include "LmktAccountSettings.h"
#include "LoginEmailComboBox.h"
#include "ScreenNetApiInterface.h"
#include "ScreenNetReply.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "SettingsAccountFlows.h"
#include "SettingsAccountPage.h"
#include "SettingsNavListWidget.h"
#include "SettingsStyledCheckBox.h"
#include "AccountTextLinkButton.h"

#include <qrcodegen/qrcodegen.hpp>

#include <platform/SettingsFile.h>

#include <QBuffer>
#include <QCompleter>
#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QStyle>
#include <QTabBar>
#include <QTimer>

#include <cmath>
#include <stdexcept>

namespace {

const QString kLoginMethodsKey = QStringLiteral("account/lmktLoginMethods");

QString trs(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

bool lmktEmailValid(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}$"));
    return pattern.match(text).hasMatch();
}

// Matching ignores case, and the bare words need word boundaries: "Token expired" is caught,
// "tokens" is not. A single hit condemns the whole text.
bool containsUnsafeFeedbackDetails(const QString& text)
{
    // Storage and authorisation words, addresses, the API servers' host names, exception and
    // SQL words, and anything in braces or square brackets: server internals, not a message.
    static const QRegularExpression pattern(
        QStringLiteral("(redis|noauth|setex|failed\\s+with\\s+arguments|authorization|bearer|\\btoken\\b|https?://|"
                       "api\\.lmscreen|[a-z0-9-]+\\.lmscreen\\.invalid|exception|stack\\s*trace|\\bselect\\b|"
                       "\\binsert\\b|\\bupdate\\b|\\bdelete\\b|\\{[^}]+\\}|\\[[^\\]]+\\])"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

// Only the exact state "error" is filtered; text with any other state passes unchanged. The swap
// happens before shownAccountMessage sees the text, so the hidden wording does not reach its log
// line either.
QString safeAccountFeedbackText(const QString& text, const QString& state)
{
    if (state == QLatin1String("error") && containsUnsafeFeedbackDetails(text))
        return trs("ui.serviceUnavailable");
    return text;
}

// The page of the account's stacks that holds `widget`: the surface whose lines it shares.
QWidget* accountSurfaceOf(QWidget* widget, const QStackedWidget* modes, const QStackedWidget* surfaces)
{
    // Climbs from the widget and stops at the first ancestor sitting directly in one of the two
    // stacks, so the innermost page wins if one stack is nested in the other. A widget outside
    // both gives null.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        // The parent test comes first because a top-level widget has no parent, and a null stack
        // pointer would otherwise compare equal to it.
        if (parent && (parent == modes || parent == surfaces))
            return w;
    }
    return nullptr;
}

// What a line shows of a message; a longer one is logged in full (addresses and links hidden).
QString shownAccountMessage(const QString& text, int lines)
{
    const QString shown = AccountPageParts::readableMessage(text, AccountPageParts::kNarrowestMessageWidth, lines);
    // Compared with the trimmed text, so a message that lost nothing but its outer white space is
    // not logged as shortened.
    if (shown != text.trimmed())
        qWarning().noquote() << "[Screenshot] account message shortened on the page; in full:"
                             << LmktAccountCrypto::redactLogText(text);
    return shown;
}

// Qt does not re-evaluate style sheet rules that select on a dynamic property when the property
// changes. Removing and reapplying the style makes the new value show, so call this after
// setProperty, not before.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// The smaller of the two QR labels is 168 px: a phone reads a code whose modules get two
// pixels or more there, quiet zone of four modules a side included.
constexpr int kQrLabelPixels = 168;
constexpr int kMinModulePixels = 2;
// 168 / 2 leaves room for 84 modules, and the quiet zone takes 4 on each side, so 76 remain. QR
// sizes grow in steps of four: a code of 73 modules is accepted, the next size, 77, is refused.
constexpr int kMaxReadableModules = kQrLabelPixels / kMinModulePixels - 8;

// Every module 4 x 4 pixels, a quiet zone of four modules; the labels scale it. A text that
// needs more modules than the labels can show readably is refused like one that does not encode.
QImage qrCodeImage(const QString& text)
{
    // encodeText picks the smallest size that holds the text and throws when even the largest
    // cannot. That exception and the length_error below both derive from std::exception, so
    // showQrCodeIn handles them in one place.
    const qrcodegen::QrCode code =
        qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    const int n = code.getSize();
    if (n > kMaxReadableModules)
        throw std::length_error(QStringLiteral("%1 characters need %2 modules a side, more than %3 can be scanned")
                                    .arg(text.size())
                                    .arg(n)
                                    .arg(kMaxReadableModules)
                                    .toStdString());
    // The 32 extra pixels are the quiet zone, 16 on each side. A code of 25 modules gives an image
    // of 132 x 132, with its first module at (16, 16).
    QImage image(4 * n + 32, 4 * n + 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // With a pen, drawRect would add an outline beyond the 4 x 4 square and dark modules would
    // spill into light neighbours.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            if (code.getModule(x, y))
                painter.drawRect(16 + 4 * x, 16 + 4 * y, 4, 4);
        }
    }
    return image;
}

// The code in the label (scaled to it, unsmoothed) and the hint bound to its key; false, with
// "ui.qrGenerateFailed" in the label, when the text does not encode.
bool showQrCodeIn(QLabel* label, QLabel* hint, const char* hintKey, const QString& url, const char* kind)
{
    try {
        // The image is built before the label is touched, so the old content is replaced only once
        // the new code exists or the catch branch has taken over.
        const QImage image = qrCodeImage(url);
        label->setText(QString());
        // The scale uses the label's size at this moment; a later resize does not redraw the code.
        // Fast transformation keeps the module edges hard, where smoothing would leave grey
        // borders that are harder to scan.
        label->setPixmap(QPixmap::fromImage(image).scaled(label->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
        if (hint)
            ScreenshotLanguage::bindWidgetText(hint, hintKey);
        return true;
    } catch (const std::exception& error) {
        qWarning() << "[Screenshot] wechat" << kind << "QR code generation failed:" << error.what();
        // The old code is removed before the failure text goes in, so nobody scans a code that
        // belongs to an earlier session.
        label->setPixmap(QPixmap());
        ScreenshotLanguage::bindWidgetText(label, "ui.qrGenerateFailed");
        return false;
    }
}
} // namespace

using AccountPageParts::showPlainText;

// ---------------------------------------------------------------------------------------------
// Construction

void SettingsDialog::setupAccountState()
{
    // The flows object comes first: both poll timers connect to it, and the restore at the end of
    // this method may already start a bind session through it.
    m_accountFlows = new SettingsAccountFlows(this, m_accountFacade, m_apiClient, this);
    m_wechatLoginPollTimer = new QTimer(this);
    m_wechatLoginPollTimer->setInterval(2000);
    connect(m_wechatLoginPollTimer, &QTimer::timeout, m_accountFlows, &SettingsAccountFlows::pollWechatLoginStatus);
    m_wechatBindPollTimer = new QTimer(this);
    m_wechatBindPollTimer->setInterval(2000);
    connect(m_wechatBindPollTimer, &QTimer::timeout, m_accountFlows, &SettingsAccountFlows::pollWechatBindStatus);
    m_emailCodeCooldownTimer = new QTimer(this);
    m_emailCodeCooldownTimer->setInterval(1000);
    connect(m_emailCodeCooldownTimer, &QTimer::timeout, this, &SettingsDialog::tickEmailCodeCooldown);

    restoreEmailCodeCooldown();
    // A non-empty stored token is the whole test for being signed in here; no request is made to
    // check it. A token that the server no longer accepts is dealt with later by
    // handleAccountAuthExpired.
    if (!LmktAccountSettings::getSecret(LmktAccountSettings::kToken).isEmpty()) {
        qInfo() << "[Screenshot] SettingsDialog: restore logged-in account";
        enterAccountOrRequireWechatBind();
    } else {
        qInfo() << "[Screenshot] SettingsDialog: no session token, show login";
        showWechatLogin();
    }
}

// Safe to call when only part of the page exists, since each widget is checked or looked up before
// use. Texts set with plain setText have to be written again here to follow a language change.
void SettingsDialog::retranslateAccountTexts()
{
    if (m_loginMethodOneCaption)
        ScreenshotLanguage::bindWidgetText(m_loginMethodOneCaption, "account.loginMethodOne");
    if (m_loginMethodTwoCaption)
        ScreenshotLanguage::bindWidgetText(m_loginMethodTwoCaption, "account.loginMethodTwo");
    if (m_wechatLoginEntryButton)
        ScreenshotLanguage::bindWidgetText(m_wechatLoginEntryButton, "account.wechatLoginButton");
    if (auto* tabs = findChild<QTabBar*>(QStringLiteral("settingsLoginModeTabBar"))) {
        tabs->setTabText(0, trs("ui.passwordLogin"));
        if (tabs->count() > 1)
            tabs->setTabText(1, trs("ui.codeLogin"));
    }
    if (auto* hero = findChild<QLabel*>(QStringLiteral("settingsAccountLoginHero"))) {
        // The mode is a dynamic property of the dialog. When it was never set it reads as an empty
        // string, and the hero falls through to the welcome title.
        const QString mode = property("accountHeroMode").toString();
        if (mode == QLatin1String("register"))
            ScreenshotLanguage::bindWidgetText(hero, "ui.emailRegister");
        else if (mode == QLatin1String("forgot"))
            ScreenshotLanguage::bindWidgetText(hero, "ui.forgotPassword");
        else
            hero->setText(SettingsAccountPage::welcomeTitle());
    }
    if (m_legalAgreementLabel)
        AccountPageParts::showAccountLegalText(m_legalAgreementLabel);
    // The bind caption and the cancel button get their texts by setText rather than by a binding,
    // so they are recomputed from the current mandatory flag.
    applyWechatBindMandatoryUi();
    refreshLoginEmailComboItems();
}

QWidget* SettingsDialog::buildAccountPage()
{
    return SettingsAccountPage::build(this);
}

// ---------------------------------------------------------------------------------------------
// Surfaces

void SettingsDialog::enterAccountOrRequireWechatBind()
{
    // The decision rests on the locally stored binding state. A bound account opens directly;
    // otherwise the bind page stands in front of the account page until the binding is done or
    // abandoned.
    if (LmktAccountSettings::hasWechatBound()) {
        m_wechatBindMandatory = false;
        showWechatAccount();
        return;
    }
    qInfo() << "[Screenshot] email session requires WeChat bind before account page";
    // Set before applyWechatBindMandatoryUi, which reads the flag to choose the caption, the
    // cancel text and whether the back button shows.
    m_wechatBindMandatory = true;
    applyWechatBindMandatoryUi();
    if (m_accountModeStack)
        m_accountModeStack->setCurrentIndex(2);
    if (m_accountFlows)
        m_accountFlows->startWechatBindSession();
}

void SettingsDialog::showWechatLogin()
{
    stopWechatBindPolling();
    // Page numbers of the mode stack as used in this file: 0 sign-in, 1 account, 2 WeChat binding,
    // 3 e-mail unbinding, 4 e-mail binding, 5 password reset. On the sign-in page, surface 0 is
    // the form and 1 the QR code. Reordering the pages breaks these calls.
    if (m_accountModeStack)
        m_accountModeStack->setCurrentIndex(0);
    if (m_loginSurfaceStack)
        m_loginSurfaceStack->setCurrentIndex(0);
    stopWechatLoginPolling();
    restoreAccountLoginFormState();
}

// Goes from the QR code back to the form within the sign-in page. Unlike showWechatLogin it leaves
// the mode stack and the binding poll alone. The login id is kept, so returning to the QR surface
// can go on with the same session.
void SettingsDialog::showAccountLoginSurface()
{
    if (m_loginSurfaceStack)
        m_loginSurfaceStack->setCurrentIndex(0);
    stopWechatLoginPolling();
    restoreAccountLoginFormState();
}

void SettingsDialog::showWechatQrLoginSurface()
{
    // The prompt is not modal, so the dialog may be gone when the answer arrives; the guarded
    // pointer turns null in that case. On agreement the continuation calls this method again, and
    // the second pass gets through the gate.
    const QPointer<SettingsDialog> self(this);
    const auto continuation = [self] {
        if (self)
            self->showWechatQrLoginSurface();
        else
            qWarning() << "[Screenshot] showWechatQrLoginSurface aborted: dialog is null";
    };
    if (!ensureAccountLegalAgreed(continuation))
        return;
    if (m_accountModeStack)
        m_accountModeStack->setCurrentIndex(0);
    if (m_loginSurfaceStack)
        m_loginSurfaceStack->setCurrentIndex(1);
    if (m_accountFlows)
        m_accountFlows->syncWechatLoginPolling();
    // A new session starts only for a signed-out user without a pending login id. Whoever ends a
    // session must therefore clear the id, as showWechatQrExpired does, or no fresh code would be
    // requested here.
    if (LmktAccountSettings::token().isEmpty() && m_wechatLoginId.isEmpty())
        m_accountFlows->startWechatLoginSession();
}

void SettingsDialog::openAccountLogin()
{
    if (m_navList)
        m_navList->setCurrentRow(0);
    showWechatLogin();
}

// Leaves m_wechatBindMandatory as it is, so the page shows the optional or the required wording
// according to the flag's current value.
void SettingsDialog::showWechatBind()
{
    applyWechatBindMandatoryUi();
    if (m_accountModeStack)
        m_accountModeStack->setCurrentIndex(2);
    m_accountFlows->startWechatBindSession();
}

void SettingsDialog::closeWechatBind()
{
    // Raising the generation makes answers to requests already sent count as outdated; stopping
    // the timer alone would only prevent new ones.
    ++m_wechatBindGeneration;
    stopWechatBindPolling();
    m_wechatBindLoginId.clear();
    // The old value is copied because the flag must be false before the page is refreshed, while
    // the branch below still depends on what it was. An optional binding returns to the account
    // page; a mandatory one signs the user out.
    const bool wasMandatory = m_wechatBindMandatory;
    m_wechatBindMandatory = false;
    applyWechatBindMandatoryUi();
    if (!wasMandatory) {
        if (m_accountModeStack)
            m_accountModeStack->setCurrentIndex(1);
        refreshWechatAccount();
        return;
    }
    qInfo() << "[Screenshot] closeWechatBind: abort incomplete email registration";
    clearWechatLogin();
    showWechatLogin();
    // Comes last, after showWechatLogin has switched the surfaces and restored the form, so the
    // explanation is the newest message on the page the user ends up on.
    if (m_accountFeedbackLabel)
        setAccountFeedback(m_accountFeedbackLabel, trs("account.wechatBindIncomplete"), QStringLiteral("error"));
}

void SettingsDialog::applyWechatBindMandatoryUi()
{
    // While the binding is mandatory there is no way back to the account page, so the back button
    // is hidden. The cancel button stays, with a label that says what leaving means.
    if (m_wechatBindBackButton)
        m_wechatBindBackButton->setVisible(!m_wechatBindMandatory);
    if (m_wechatBindCaptionLabel)
        m_wechatBindCaptionLabel->setText(trs(m_wechatBindMandatory ? "account.wechatBindRequiredCaption"
                                                                   : "account.wechatBindOptionalCaption"));
    if (m_wechatBindCancelButton)
        m_wechatBindCancelButton->setText(trs(m_wechatBindMandatory ? "ui.bindLater" : "ui.cancelBind"));
}

void SettingsDialog::showEmailUnbind()
{
    // This page replaces the binding page in the stack, so its poll must not go on in the
    // background.
    stopWechatBindPolling();
    if (m_accountModeStack)
        m_accountModeStack->setCurrentIndex(3);
}

void SettingsDialog::showEmailBind()
{
    stopWechatBindPolling();
    if (m_accountModeStack)
        m_accountModeStack->setCurrentIndex(4);
}

void SettingsDialog::showPasswordReset()
{
    stopWechatBindPolling();
    if (m_accountModeStack)
        m_accountModeStack->setCurrentIndex(5);
}

// Common exit of the e-mail unbinding, e-mail binding and password reset pages: back to the
// account page, then a refresh, because any of them may have changed what it shows.
void SettingsDialog::closeEmailUnbind()
{
    if (m_accountModeStack)
        m_accountModeStack->setCurrentIndex(1);
    refreshWechatAccount();
}

void SettingsDialog::closeEmailBind()
{
    closeEmailUnbind();
}

void SettingsDialog::closePasswordReset()
{
    closeEmailUnbind();
}

void SettingsDialog::stopWechatLoginPolling()
{
    if (m_wechatLoginPollTimer)
        m_wechatLoginPollTimer->stop();
    // Cleared together with the timer, so a request still pending at the stop does not leave the
    // next session marked as busy.
    m_wechatLoginPollBusy = false;
}

void SettingsDialog::stopWechatBindPolling()
{
    if (m_wechatBindPollTimer)
        m_wechatBindPollTimer->stop();
    m_wechatBindPollBusy = false;
}

// Judges by the selected row and pages, not by what is visible on screen. Each pointer is tested
// before use, so a partly built dialog simply gives false.
bool SettingsDialog::isWechatLoginSurfaceActive() const
{
    return m_navList && m_navList->currentRow() == 0 && m_accountModeStack && m_accountModeStack->currentIndex() == 0
           && m_loginSurfaceStack && m_loginSurfaceStack->currentIndex() == 1;
}

// True means the caller may go on at once. False means it must return: the continuation runs later
// if the user agrees, and not at all after a cancel.
bool SettingsDialog::ensureAccountLegalAgreed(const std::function<void()>& continuation)
{
    if (isAccountLegalAgreed())
        return true;
    // While a prompt is open, a second request is turned away and its continuation is dropped, not
    // queued; only the first caller's action follows the answer.
    if (m_accountLegalPromptOpen) {
        qInfo() << "[Screenshot] account legal agreement prompt already open";
        return false;
    }
    m_accountLegalPromptOpen = true;
    const QPointer<SettingsDialog> self(this);
    ScreenshotNonModal::ask(
        this, QMessageBox::Question, trs("account.legalAgreeDialogTitle"), trs("account.legalAgreeRequired"),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
        {{QMessageBox::Ok, trs("ui.ok")}, {QMessageBox::Cancel, trs("ui.cancel")}},
        [self, continuation](QMessageBox::StandardButton answer) {
            if (!self)
                return;
            // Reset before the answer is examined, so a cancel also allows the question to be
            // asked again next time.
            self->m_accountLegalPromptOpen = false;
            if (answer != QMessageBox::Ok)
                return;
            if (!self->m_legalAgreementCheckBox) {
                qWarning() << "[Screenshot] account legal agreement confirm aborted: checkbox is null";
                return;
            }
            // Ticked before the continuation runs, because the continuation usually passes through
            // ensureAccountLegalAgreed again and would otherwise open the prompt a second time.
            self->m_legalAgreementCheckBox->setChecked(true);
            qInfo() << "[Screenshot] account legal agreement accepted from prompt";
            if (continuation)
                continuation();
        });
    return false;
}

bool SettingsDialog::isAccountLegalAgreed() const
{
    // A missing checkbox counts as not agreed.
    return m_legalAgreementCheckBox && m_legalAgreementCheckBox->isChecked();
}

bool SettingsDialog::isAccountIdentifierValid(const QString& text) const
{
    return lmktEmailValid(text.trimmed());
}

void SettingsDialog::setAccountFeedback(QLabel* label, const QString& text, const QString& state) const
{
    if (!label) {
        qWarning() << "[Screenshot] setAccountFeedback aborted: label is null";
        return;
    }
    // Filtering comes before shortening, so a forbidden word near the end of a long message is
    // still found instead of being cut off unseen.
    showPlainText(label, shownAccountMessage(safeAccountFeedbackText(text, state), AccountPageParts::messageLinesOf(label)));
    label->setProperty("accountFeedbackState", state);
    // An empty or blank message hides the line, so passing an empty text is the way to clear it.
    label->setVisible(!label->text().trimmed().isEmpty());
    repolish(label);
    // The newest message replaces what the surface said before.
    if (!label->isHidden())
        AccountPageParts::clearMessageLines(accountSurfaceOf(label, m_accountModeStack, m_loginSurfaceStack), label);
}

// Keeps the full filtered message and its state in a label that stays hidden. Only the optional
// copy on the QR hint is shortened to fit and seen by the user; a blank text leaves the hint as it
// was.
void SettingsDialog::storeWechatFeedback(const QString& text, const QString& state, bool alsoOnQrHint) const
{
    if (m_wechatFeedbackLabel) {
        showPlainText(m_wechatFeedbackLabel, safeAccountFeedbackText(text, state));
        m_wechatFeedbackLabel->setProperty("accountFeedbackState", state);
        m_wechatFeedbackLabel->hide();
    }
    if (alsoOnQrHint && m_wechatQrHintLabel && !text.trimmed().isEmpty())
        showPlainText(m_wechatQrHintLabel, shownAccountMessage(safeAccountFeedbackText(text, state),
                                                                   AccountPageParts::kReservedMessageLines));
}

void SettingsDialog::loginWithEmailPassword(const QString& email, const QString& password, QLabel* feedback,
                                            const std::function<void()>& onSuccess)
{
    // Password and code sign-in share one request, and the credential not in use is passed empty.
    // The password goes on untouched, since spaces may belong to it, while loginWithEmailCode
    // trims the code.
    m_accountFlows->submitEmailLogin(email, password, QString(), feedback, onSuccess);
}

void SettingsDialog::loginWithEmailCode(const QString& email, const QString& code, QLabel* feedback)
{
    m_accountFlows->submitEmailLogin(email, QString(), code.trimmed(), feedback, {});
}

// True means the expiry has been handled here and the caller should stop; false, also for a null
// reply, leaves the error to the caller.
bool SettingsDialog::handleAccountAuthExpired(QNetworkReply* reply, const QString& message)
{
    if (!reply) {
        qWarning() << "[Screenshot] handleAccountAuthExpired aborted: reply is null";
        return false;
    }
    // Without an HTTP answer the status reads as 0 and the message alone decides. Status 200 with
    // "token 已失效" counts as expired, whereas "token" without one of the two expiry words does not.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString text = message.trimmed();
    const bool expired = status == 401 || status == 403
                         || (text.contains(QLatin1String("token"), Qt::CaseInsensitive)
                             && (text.contains(QStringLiteral("失效")) || text.contains(QStringLiteral("过期"))))
                         || text.contains(QStringLiteral("未登录")) || text.contains(QStringLiteral("登录已过期"));
    if (!expired)
        return false;
    // Every poll ends first: a binding poll left running would find the login expired again on
    // each tick, sign out again and ask for the agreement again. Answers still in flight are
    // dropped by their generation.
    ++m_wechatLoginGeneration;
    ++m_wechatBindGeneration;
    stopWechatLoginPolling();
    stopWechatBindPolling();
    m_wechatLoginId.clear();
    m_wechatBindLoginId.clear();
    m_wechatBindMandatory = false;
    applyWechatBindMandatoryUi();
    // Several requests can fail for the same expired login. The first one signs out and removes
    // the token; later ones end here, so the surfaces are not switched again.
    if (LmktAccountSettings::token().isEmpty()) {
        qInfo() << "[Screenshot] account sign-in expired: already signed out";
        return true;
    }
    qWarning() << "[Screenshot] account sign-in expired: status" << status << "message"
               << LmktAccountCrypto::redactLogText(text);
    clearWechatLogin();
    // The sign-in surfaces first: declining the agreement must not leave a signed-out user on a
    // page of the signed-in account.
    showWechatLogin();
    showWechatQrLoginSurface();
    return true;
}

// ---------------------------------------------------------------------------------------------
// QR codes

void SettingsDialog::showWechatQrCode(const QString& url)
{
    if (!m_wechatQrLabel) {
        qWarning() << "[Screenshot] showWechatQrCode aborted: wechatQrLabel is null";
        return;
    }
    // On failure the label already carries a short notice from showQrCodeIn; the longer
    // explanation then replaces the hint below it.
    if (showQrCodeIn(m_wechatQrLabel, m_wechatQrHintLabel, "ui.qrExpire5", url, "login"))
        return;
    storeWechatFeedback(trs("ui.qrGenerateFailedLater"), QStringLiteral("error"), true);
}

void SettingsDialog::showWechatQrScanned()
{
    if (m_wechatQrStack)
        m_wechatQrStack->setCurrentIndex(1);
}

void SettingsDialog::showWechatQrExpired()
{
    stopWechatLoginPolling();
    // Without this, showWechatQrLoginSurface would take the expired session for a pending one and
    // not start another.
    m_wechatLoginId.clear();
    if (m_wechatQrLabel) {
        m_wechatQrLabel->setPixmap(QPixmap());
        m_wechatQrLabel->setText(QString());
    }
    if (m_wechatQrStack)
        m_wechatQrStack->setCurrentIndex(2);
    if (m_wechatBackToLoginButton)
        m_wechatBackToLoginButton->setEnabled(true);
    if (isWechatLoginSurfaceActive()) {
        qDebug() << "[Screenshot] wechat QR expired, auto refreshing login session";
        storeWechatFeedback(trs("ui.sessionExpiredRefresh"), QStringLiteral("info"), false);
        // The restart waits for the event loop, so the code that reported the expiry finishes
        // first. The surface is checked again because the user may have left it by then, and the
        // call is dropped if the dialog is destroyed.
        QTimer::singleShot(0, this, [this] {
            if (isWechatLoginSurfaceActive())
                m_accountFlows->startWechatLoginSession();
        });
        return;
    }
    storeWechatFeedback(trs("ui.sessionExpired"), QStringLiteral("error"), false);
}

void SettingsDialog::showWechatBindQrCode(const QString& url)
{
    if (!m_wechatBindQrLabel) {
        qWarning() << "[Screenshot] showWechatBindQrCode aborted: wechatBindQrLabel is null";
        return;
    }
    if (showQrCodeIn(m_wechatBindQrLabel, m_wechatBindQrHintLabel, "ui.qrExpire5Spaced", url, "bind"))
        return;
    setAccountFeedback(m_wechatBindFeedbackLabel, trs("ui.bindQrFailedRefresh"), QStringLiteral("error"));
}

// Unlike the login code, an expired binding code is not renewed automatically: the refresh button
// is enabled and the user decides.
void SettingsDialog::showWechatBindExpired()
{
    stopWechatBindPolling();
    m_wechatBindLoginId.clear();
    if (m_wechatBindQrLabel) {
        m_wechatBindQrLabel->setPixmap(QPixmap());
        ScreenshotLanguage::bindWidgetText(m_wechatBindQrLabel, "ui.expired");
    }
    if (m_wechatBindQrHintLabel)
        ScreenshotLanguage::bindWidgetText(m_wechatBindQrHintLabel, "ui.sessionExpiredRefreshQr");
    if (m_wechatBindRefreshButton)
        m_wechatBindRefreshButton->setEnabled(true);
    setAccountFeedback(m_wechatBindFeedbackLabel, trs("ui.bindSessionExpired"), QStringLiteral("error"));
}

void SettingsDialog::markWechatBoundLocally()
{
    SettingsFile settings(LmktAccountSettings::settingsPath());
    QStringList methods = settings.value(kLoginMethodsKey).toStringList();
    // The check keeps the list free of duplicates, so calling this repeatedly changes nothing
    // further.
    if (!methods.contains(QStringLiteral("wechat")))
        methods << QStringLiteral("wechat");
    settings.setValue(kLoginMethodsKey, methods);
    settings.sync();
    // The remembered signature was taken before the methods changed, so it is dropped along with
    // the update rather than left to match an outdated profile.
    m_lastProfileSignature.clear();
}
