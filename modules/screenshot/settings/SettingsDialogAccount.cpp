// The account page's state and surfaces: which page shows, the QR codes, the e-mail code
// cool-down, the sign-in e-mail history, the profile and the stored login. Requests go through
// SettingsAccountFlows; the widgets are built by SettingsAccountPage.

#include "SettingsDialog.h"

#include "AccountClock.h"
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
#include <QSettings>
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
const QString kAvatarPhotoUrlKey = QStringLiteral("account/lmktAvatarPhotoUrl");
// When the running e-mail code cool-down ends, on the monotonic AccountClock: a restart of the
// program does not end it, a change of the system time does not move it.
const QString kCooldownUntilKey = QStringLiteral("account/emailCodeCooldownUntil");
const QString kClearHistoryData = QStringLiteral("__clear_login_email_history__");
constexpr int kCooldownSeconds = 60;
constexpr int kHistoryLimit = 10;
// The avatar is drawn and stored at this size: the stored copy is the picture the page shows,
// a few kilobytes, never the server's original.
constexpr int kAvatarSide = 64;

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

QString safeAccountFeedbackText(const QString& text, const QString& state)
{
    if (state == QLatin1String("error") && containsUnsafeFeedbackDetails(text))
        return trs("ui.serviceUnavailable");
    return text;
}

// Texts the server sends are shown as they are: never as markup, never without bound.
void showPlainText(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(screenNetCapped(text, kScreenNetMaxMessageChars));
}

void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// Every module 4 x 4 pixels, a quiet zone of four modules; the labels scale it.
QImage qrCodeImage(const QString& text)
{
    const qrcodegen::QrCode code =
        qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    const int n = code.getSize();
    QImage image(4 * n + 32, 4 * n + 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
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
        const QImage image = qrCodeImage(url);
        label->setText(QString());
        label->setPixmap(QPixmap::fromImage(image).scaled(label->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
        if (hint)
            ScreenshotLanguage::bindWidgetText(hint, hintKey);
        return true;
    } catch (const std::exception& error) {
        qWarning() << "[Screenshot] wechat" << kind << "QR code generation failed:" << error.what();
        label->setPixmap(QPixmap());
        ScreenshotLanguage::bindWidgetText(label, "ui.qrGenerateFailed");
        return false;
    }
}

// The picture scaled to cover the square and cropped to its middle, so that a picture that is
// not square keeps its shape.
QImage coveringSquare(const QImage& source, int side)
{
    if (source.isNull() || side <= 0)
        return QImage();
    const QImage scaled =
        source.scaled(QSize(side, side), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
}

QPixmap circularAvatarPixmap(const QImage& source, const QSize& size)
{
    if (source.isNull() || size.width() <= 0 || size.height() <= 0)
        return QPixmap();
    QPixmap result(size);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, size.width(), size.height()));
    painter.setClipPath(clip);
    painter.drawImage(QRect(QPoint(0, 0), size), coveringSquare(source, qMax(size.width(), size.height())));
    return result;
}

// The stored form of an avatar: the square the page draws, as PNG.
QByteArray storedAvatarBytes(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    coveringSquare(picture, kAvatarSide).save(&buffer, "PNG");
    return bytes;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

void SettingsDialog::setupAccountState()
{
    m_accountFlows = new SettingsAccountFlows(this, m_accountFacade, m_apiClient, this);
    m_wechatLoginPollTimer = new QTimer(this);
    m_wechatLoginPollTimer->setInterval(2000);
    connect(m_wechatLoginPollTimer, &QTimer::timeout, this, &SettingsDialog::pollWechatLoginStatus);
    m_wechatBindPollTimer = new QTimer(this);
    m_wechatBindPollTimer->setInterval(2000);
    connect(m_wechatBindPollTimer, &QTimer::timeout, this, &SettingsDialog::pollWechatBindStatus);
    m_emailCodeCooldownTimer = new QTimer(this);
    m_emailCodeCooldownTimer->setInterval(1000);
    connect(m_emailCodeCooldownTimer, &QTimer::timeout, this, &SettingsDialog::tickEmailCodeCooldown);

    restoreEmailCodeCooldown();
    if (!LmktAccountSettings::getSecret(LmktAccountSettings::kToken).isEmpty()) {
        qInfo() << "[Screenshot] SettingsDialog: restore logged-in account";
        enterAccountOrRequireWechatBind();
    } else {
        qInfo() << "[Screenshot] SettingsDialog: no session token, show login";
        showWechatLogin();
    }
}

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
        const QString mode = property("accountHeroMode").toString();
        if (mode == QLatin1String("register"))
            ScreenshotLanguage::bindWidgetText(hero, "ui.emailRegister");
        else if (mode == QLatin1String("forgot"))
            ScreenshotLanguage::bindWidgetText(hero, "ui.forgotPassword");
        else
            hero->setText(SettingsAccountPage::welcomeTitle());
    }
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
    if (LmktAccountSettings::hasWechatBound()) {
        m_wechatBindMandatory = false;
        showWechatAccount();
        return;
    }
    qInfo() << "[Screenshot] email session requires WeChat bind before account page";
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
    if (m_accountModeStack)
        m_accountModeStack->setCurrentIndex(0);
    if (m_loginSurfaceStack)
        m_loginSurfaceStack->setCurrentIndex(0);
    stopWechatLoginPolling();
    restoreAccountLoginFormState();
}

void SettingsDialog::showAccountLoginSurface()
{
    if (m_loginSurfaceStack)
        m_loginSurfaceStack->setCurrentIndex(0);
    stopWechatLoginPolling();
    restoreAccountLoginFormState();
}

void SettingsDialog::showWechatQrLoginSurface()
{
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
    syncWechatLoginPolling();
    if (LmktAccountSettings::token().isEmpty() && m_wechatLoginId.isEmpty())
        startWechatLoginSession();
}

void SettingsDialog::openAccountLogin()
{
    if (m_navList)
        m_navList->setCurrentRow(0);
    showWechatLogin();
}

void SettingsDialog::showWechatBind()
{
    applyWechatBindMandatoryUi();
    if (m_accountModeStack)
        m_accountModeStack->setCurrentIndex(2);
    startWechatBindSession();
}

void SettingsDialog::closeWechatBind()
{
    ++m_wechatBindGeneration;
    stopWechatBindPolling();
    m_wechatBindLoginId.clear();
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
    if (m_accountFeedbackLabel)
        setAccountFeedback(m_accountFeedbackLabel, trs("account.wechatBindIncomplete"), QStringLiteral("error"));
}

void SettingsDialog::applyWechatBindMandatoryUi()
{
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
    m_wechatLoginPollBusy = false;
}

void SettingsDialog::stopWechatBindPolling()
{
    if (m_wechatBindPollTimer)
        m_wechatBindPollTimer->stop();
    m_wechatBindPollBusy = false;
}

bool SettingsDialog::isWechatLoginSurfaceActive() const
{
    return m_navList && m_navList->currentRow() == 0 && m_accountModeStack && m_accountModeStack->currentIndex() == 0
           && m_loginSurfaceStack && m_loginSurfaceStack->currentIndex() == 1;
}

bool SettingsDialog::ensureAccountLegalAgreed(const std::function<void()>& continuation)
{
    if (isAccountLegalAgreed())
        return true;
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
            self->m_accountLegalPromptOpen = false;
            if (answer != QMessageBox::Ok)
                return;
            if (!self->m_legalAgreementCheckBox) {
                qWarning() << "[Screenshot] account legal agreement confirm aborted: checkbox is null";
                return;
            }
            self->m_legalAgreementCheckBox->setChecked(true);
            qInfo() << "[Screenshot] account legal agreement accepted from prompt";
            if (continuation)
                continuation();
        });
    return false;
}

bool SettingsDialog::isAccountLegalAgreed() const
{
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
    showPlainText(label, safeAccountFeedbackText(text, state));
    label->setProperty("accountFeedbackState", state);
    label->setVisible(!label->text().trimmed().isEmpty());
    repolish(label);
}

void SettingsDialog::storeWechatFeedback(const QString& text, const QString& state, bool alsoOnQrHint) const
{
    if (m_wechatFeedbackLabel) {
        showPlainText(m_wechatFeedbackLabel, safeAccountFeedbackText(text, state));
        m_wechatFeedbackLabel->setProperty("accountFeedbackState", state);
        m_wechatFeedbackLabel->hide();
    }
    if (alsoOnQrHint && m_wechatQrHintLabel && !text.trimmed().isEmpty())
        showPlainText(m_wechatQrHintLabel, safeAccountFeedbackText(text, state));
}

// ---------------------------------------------------------------------------------------------
// Forwarding to the request flows

void SettingsDialog::pollWechatLoginStatus() { m_accountFlows->pollWechatLoginStatus(); }
void SettingsDialog::pollWechatBindStatus() { m_accountFlows->pollWechatBindStatus(); }
void SettingsDialog::startWechatLoginSession() { m_accountFlows->startWechatLoginSession(); }
void SettingsDialog::syncWechatLoginPolling()
{
    if (m_accountFlows)
        m_accountFlows->syncWechatLoginPolling();
}
void SettingsDialog::cancelWechatLogin() { m_accountFlows->cancelWechatLogin(); }
void SettingsDialog::startWechatBindSession() { m_accountFlows->startWechatBindSession(); }

void SettingsDialog::sendEmailCode(const QString& email, const QString& scene, QPushButton* button, QLabel* feedback)
{
    m_accountFlows->sendEmailCode(email, scene, button, feedback);
}

void SettingsDialog::submitEmailLogin(const QString& email, const QString& password, const QString& code,
                                      QLabel* feedback, const std::function<void()>& onSuccess)
{
    m_accountFlows->submitEmailLogin(email, password, code, feedback, onSuccess);
}

void SettingsDialog::submitEmailRegister(const QString& email, const QString& code, const QString& password,
                                         QLabel* feedback, const std::function<void()>& onSuccess)
{
    m_accountFlows->submitEmailRegister(email, code, password, feedback, onSuccess);
}

void SettingsDialog::submitEmailBind(const QString& email, const QString& code, QLabel* feedback,
                                     const std::function<void()>& onSuccess)
{
    m_accountFlows->submitEmailBind(email, code, feedback, onSuccess);
}

void SettingsDialog::submitEmailUnbind(const QString& email, const QString& code, QLabel* feedback,
                                       const std::function<void()>& onSuccess)
{
    m_accountFlows->submitEmailUnbind(email, code, feedback, onSuccess);
}

void SettingsDialog::submitPasswordReset(const QString& email, const QString& code, const QString& password,
                                         QLabel* feedback, const std::function<void()>& onSuccess)
{
    m_accountFlows->submitPasswordReset(email, code, password, feedback, onSuccess);
}

void SettingsDialog::loginWithEmailPassword(const QString& email, const QString& password, QLabel* feedback,
                                            const std::function<void()>& onSuccess)
{
    submitEmailLogin(email, password, QString(), feedback, onSuccess);
}

void SettingsDialog::loginWithEmailCode(const QString& email, const QString& code, QLabel* feedback)
{
    submitEmailLogin(email, QString(), code.trimmed(), feedback, {});
}

bool SettingsDialog::handleAccountAuthExpired(QNetworkReply* reply, const QString& message)
{
    if (!reply) {
        qWarning() << "[Screenshot] handleAccountAuthExpired aborted: reply is null";
        return false;
    }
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
    QSettings settings(LmktAccountSettings::settingsPath(), QSettings::IniFormat);
    QStringList methods = settings.value(kLoginMethodsKey).toStringList();
    if (!methods.contains(QStringLiteral("wechat")))
        methods << QStringLiteral("wechat");
    settings.setValue(kLoginMethodsKey, methods);
    settings.sync();
    m_lastProfileSignature.clear();
}

// ---------------------------------------------------------------------------------------------
// E-mail codes and their cool-down

void SettingsDialog::sendEmailLoginCode(const QString& email, QLabel* feedback)
{
    sendEmailCode(email, QStringLiteral("login"), m_loginCodeButton, feedback);
}

void SettingsDialog::sendEmailRegisterCode(const QString& email, QLabel* feedback)
{
    sendEmailCode(email, QStringLiteral("register"), m_registerCodeButton, feedback);
}

void SettingsDialog::sendEmailBindCode(const QString& email, QPushButton* button, QLabel* feedback)
{
    sendEmailCode(email, QStringLiteral("bind"), button, feedback);
}

void SettingsDialog::sendEmailUnbindCode(const QString& email, QPushButton* button, QLabel* feedback)
{
    sendEmailCode(email, QStringLiteral("unbind"), button, feedback);
}

void SettingsDialog::sendPasswordResetCode(const QString& email, QPushButton* button, QLabel* feedback)
{
    sendEmailCode(email, QStringLiteral("reset_password"), button, feedback);
}

void SettingsDialog::startEmailCodeCooldown(QPushButton* button)
{
    m_emailCodeCooldownSeconds = kCooldownSeconds;
    m_emailCodeCooldownButton = button;
    {
        QSettings settings(LmktAccountSettings::settingsPath(), QSettings::IniFormat);
        settings.setValue(kCooldownUntilKey, AccountClock::nowMs() + kCooldownSeconds * 1000);
        settings.sync();
    }
    if (button) {
        button->setEnabled(false);
        ScreenshotLanguage::bindWidgetTextArg(button, "ui.retryIn", QString::number(kCooldownSeconds));
    }
    if (m_refreshAccountActionStates)
        m_refreshAccountActionStates();
    if (m_emailCodeCooldownTimer)
        m_emailCodeCooldownTimer->start();
}

void SettingsDialog::tickEmailCodeCooldown()
{
    // Counted from the stored end on the account clock, not by ticks: a late timer or a
    // restart does not stretch the wait.
    const QSettings settings(LmktAccountSettings::settingsPath(), QSettings::IniFormat);
    const qint64 until = settings.value(kCooldownUntilKey, 0).toLongLong();
    const qint64 left = until - AccountClock::nowMs();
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

void SettingsDialog::stopEmailCodeCooldown()
{
    m_emailCodeCooldownSeconds = 0;
    if (m_emailCodeCooldownTimer)
        m_emailCodeCooldownTimer->stop();
    {
        QSettings settings(LmktAccountSettings::settingsPath(), QSettings::IniFormat);
        if (settings.contains(kCooldownUntilKey)) {
            settings.remove(kCooldownUntilKey);
            settings.sync();
        }
    }
    QPushButton* button = m_emailCodeCooldownButton;
    m_emailCodeCooldownButton = nullptr;
    if (button) {
        ScreenshotLanguage::bindWidgetText(button, "ui.getCode");
        button->setEnabled(true);
        qInfo() << "[Screenshot] email code cooldown ended, re-enabled button" << button->objectName();
    }
    if (m_refreshAccountActionStates)
        m_refreshAccountActionStates();
    else if (m_loginCodeButton)
        m_loginCodeButton->setEnabled(true);
}

void SettingsDialog::restoreEmailCodeCooldown()
{
    const QSettings settings(LmktAccountSettings::settingsPath(), QSettings::IniFormat);
    const qint64 until = settings.value(kCooldownUntilKey, 0).toLongLong();
    if (until <= 0)
        return;
    const qint64 left = until - AccountClock::nowMs();
    // A stored end further away than one cool-down is not ours (clock set back): drop it.
    if (left <= 0 || left > kCooldownSeconds * 1000) {
        stopEmailCodeCooldown();
        return;
    }
    m_emailCodeCooldownButton = m_loginCodeButton;
    m_emailCodeCooldownSeconds = kCooldownSeconds;
    tickEmailCodeCooldown();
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

void SettingsDialog::appendLoginEmailHistory(const QString& email) const
{
    const QString e = email.trimmed().toLower();
    if (e.isEmpty() || !isAccountIdentifierValid(e))
        return;
    QStringList list = LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory);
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
    if (m_loginEmailCombo)
        m_loginEmailCombo->setEditText(QString());
    refreshLoginEmailComboItems();
}

void SettingsDialog::restoreAccountLoginFormState()
{
    QStringList history = LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory);
    const QString last = LmktAccountSettings::getSecret(LmktAccountSettings::kLastLoginEmail).trimmed().toLower();
    if (!last.isEmpty() && !history.contains(last)) {
        history.prepend(last);
        LmktAccountSettings::setSecretList(LmktAccountSettings::kLoginEmailHistory, history);
    }
    refreshLoginEmailComboItems();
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
    const bool wasBlocked = m_loginEmailCombo->blockSignals(true);
    m_loginEmailCombo->clear();
    const QStringList addresses = loadLoginEmailHistory();
    for (const QString& address : addresses)
        m_loginEmailCombo->addItem(address, address);
    if (!addresses.isEmpty()) {
        m_loginEmailCombo->insertSeparator(m_loginEmailCombo->count());
        m_loginEmailCombo->addItem(trs("account.clearEmailHistory"), kClearHistoryData);
        m_loginEmailCombo->setItemData(m_loginEmailCombo->count() - 1, QColor(QStringLiteral("#6f7f98")),
                                       Qt::ForegroundRole);
    }
    m_loginEmailCombo->setEditText(text);
    if (QCompleter* completer = m_loginEmailCombo->completer()) {
        auto* model = qobject_cast<QStringListModel*>(completer->model());
        if (!model) {
            model = new QStringListModel(completer);
            completer->setModel(model);
        }
        model->setStringList(addresses);
    }
    m_loginEmailCombo->blockSignals(wasBlocked);
}

// ---------------------------------------------------------------------------------------------
// Profile and avatar

void SettingsDialog::showWechatAccount()
{
    m_wechatBindMandatory = false;
    applyWechatBindMandatoryUi();
    ++m_wechatLoginGeneration;
    stopWechatLoginPolling();
    stopWechatBindPolling();
    m_wechatLoginId.clear();
    if (m_accountModeStack)
        m_accountModeStack->setCurrentIndex(1);
    if (m_wechatBackToLoginButton)
        m_wechatBackToLoginButton->setEnabled(false);
    refreshWechatAccount();
    qInfo() << "[Screenshot] account profile shown";
    emit accountSessionReady();
}

void SettingsDialog::refreshWechatAccount()
{
    if (!m_profileNameLabel || !m_profileMetaLabel || !m_phoneValueLabel || !m_emailValueLabel
        || !m_wechatValueLabel) {
        qWarning() << "[Screenshot] refreshWechatAccount aborted: wechat account labels are null";
        return;
    }
    const QString nickname = LmktAccountSettings::getSecret(LmktAccountSettings::kNickname);
    const QString userName = LmktAccountSettings::getSecret(LmktAccountSettings::kUserName);
    const QString email = LmktAccountSettings::getSecret(LmktAccountSettings::kEmail);
    const QString mobile = LmktAccountSettings::getSecret(LmktAccountSettings::kMobile);
    const QString photo = LmktAccountSettings::getSecret(LmktAccountSettings::kPhoto);
    const bool wechatBound = LmktAccountSettings::hasWechatBound();
    QString userId;
    {
        const QSettings settings(LmktAccountSettings::settingsPath(), QSettings::IniFormat);
        userId = settings.value(QStringLiteral("account/lmktUserId")).toString().trimmed();
    }
    QString displayName = nickname.isEmpty() ? userName : nickname;
    if (displayName.isEmpty())
        displayName = trs("ui.wechatUser");
    const QString idText = userName.isEmpty() ? userId : userName;
    const QString wechatState = wechatBound ? QStringLiteral("wechat") : QStringLiteral("none");
    const QStringList parts{displayName, idText, photo, email, mobile, wechatState};
    // Length-prefixed, so that a "|" inside a value cannot make two profiles look alike.
    QString signature;
    for (const QString& part : parts)
        signature += QString::number(part.size()) + QLatin1Char(':') + part + QLatin1Char('|');

    if (signature != m_lastProfileSignature) {
        showPlainText(m_profileNameLabel, displayName);
        showPlainText(m_profileMetaLabel,
                      idText.isEmpty() ? QStringLiteral("ID：--") : QStringLiteral("ID：%1").arg(idText));
        showPlainText(m_phoneValueLabel, mobile.isEmpty() ? trs("ui.notBound") : mobile);
        showPlainText(m_emailValueLabel, email.isEmpty() ? trs("ui.notBound") : email);
        if (m_bindEmailButton)
            m_bindEmailButton->setText(trs(email.isEmpty() ? "ui.bindEmail" : "ui.changeEmail"));
        if (wechatBound)
            showPlainText(m_wechatValueLabel, nickname.isEmpty() ? trs("ui.bound") : nickname);
        else
            showPlainText(m_wechatValueLabel, trs("ui.notBound"));
        if (m_bindWechatButton)
            m_bindWechatButton->setVisible(!wechatBound);
        m_wechatValueLabel->setVisible(wechatBound);
        m_lastProfileSignature = signature;
    }
    if (m_avatarLabel && photo != m_lastAvatarUrl) {
        m_avatarLabel->setPixmap(QPixmap());
        showPlainText(m_avatarLabel, displayName.size() < 2 ? displayName : displayName.left(1));
        if (photo.isEmpty())
            m_lastAvatarUrl.clear();
    }
    loadWechatAvatar(photo);
}

void SettingsDialog::loadWechatAvatar(const QString& url)
{
    if (!m_avatarLabel) {
        qWarning() << "[Screenshot] loadWechatAvatar aborted: wechatAvatarLabel is null";
        return;
    }
    if (url.isEmpty() || url == m_lastAvatarUrl)
        return;
    {
        const QSettings settings(LmktAccountSettings::settingsPath(), QSettings::IniFormat);
        if (settings.value(kAvatarPhotoUrlKey).toString().trimmed() == url) {
            QImage picture;
            const QByteArray bytes = QByteArray::fromBase64(
                LmktAccountSettings::getSecret(LmktAccountSettings::kAvatarData).toLatin1());
            if (!bytes.isEmpty() && picture.loadFromData(bytes)) {
                // A copy stored whole by an earlier version shrinks to the picture shown.
                if (picture.size() != QSize(kAvatarSide, kAvatarSide))
                    LmktAccountSettings::setSecret(LmktAccountSettings::kAvatarData,
                                                   QString::fromLatin1(storedAvatarBytes(picture).toBase64()));
                m_avatarLabel->setText(QString());
                m_avatarLabel->setPixmap(circularAvatarPixmap(picture, QSize(kAvatarSide, kAvatarSide)));
                m_lastAvatarUrl = url;
                return;
            }
        }
    }
    if (!m_apiClient) {
        qWarning() << "[Screenshot][SettingsDialog] URL request aborted: apiClient is null for"
                   << LmktAccountCrypto::redactLogText(url);
        return;
    }
    QNetworkReply* reply = AccountRemoteImage::fetch(m_apiClient, url);
    if (!reply)
        return;
    connectReplyWhenFinished(this, reply, [reply, url](SettingsDialog* dialog, const std::function<void()>& finish) {
        if (reply->error() != QNetworkReply::NoError) {
            // Not the error text: Qt names the address in it.
            qWarning() << Q_FUNC_INFO << "wechat avatar request failed" << reply->error()
                       << LmktAccountCrypto::redactLogText(url);
            finish();
            return;
        }
        if (!dialog->m_avatarLabel) {
            finish();
            return;
        }
        const QByteArray body = AccountRemoteImage::imageBytes(reply);
        if (body.isEmpty()) {
            qWarning() << "[Screenshot] loadWechatAvatar: empty body for" << LmktAccountCrypto::redactLogText(url);
            finish();
            return;
        }
        QImage picture;
        if (!picture.loadFromData(body)) {
            qWarning() << "[Screenshot] loadWechatAvatar: image decode failed, bytes=" << body.size()
                       << "url=" << LmktAccountCrypto::redactLogText(url);
            finish();
            return;
        }
        if (LmktAccountSettings::getSecret(LmktAccountSettings::kPhoto) != url) {
            finish();
            return;
        }
        {
            QSettings settings(LmktAccountSettings::settingsPath(), QSettings::IniFormat);
            settings.setValue(kAvatarPhotoUrlKey, url);
            settings.sync();
        }
        LmktAccountSettings::setSecret(LmktAccountSettings::kAvatarData,
                                       QString::fromLatin1(storedAvatarBytes(picture).toBase64()));
        dialog->m_avatarLabel->setText(QString());
        dialog->m_avatarLabel->setPixmap(circularAvatarPixmap(picture, QSize(kAvatarSide, kAvatarSide)));
        dialog->m_lastAvatarUrl = url;
        finish();
    });
}

// ---------------------------------------------------------------------------------------------
// Stored login

void SettingsDialog::saveWechatLogin(const QJsonObject& data) const
{
    AccountStoredLogin::saveWechatLogin(data);
}

void SettingsDialog::clearWechatLogin()
{
    AccountStoredLogin::clearWechatLogin();
    m_lastProfileSignature.clear();
    m_lastAvatarUrl.clear();
}

int SettingsDialog::lmktProductId() const
{
    return AccountStoredLogin::lmktProductId();
}
