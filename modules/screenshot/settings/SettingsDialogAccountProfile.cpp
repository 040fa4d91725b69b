// The account page's profile: the signed-in account's texts and avatar, and the stored login.

#include "SettingsDialog.h"

#include "AccountPageParts.h"
#include "AccountRemoteImage.h"
#include "AccountStoredLogin.h"
#include "AccountTextLinkButton.h"
#include "ConnectReplyWhenFinished.h"
#include "LmktAccountCrypto.h"
#include "LmktAccountSettings.h"
#include "ScreenNetApiInterface.h"
#include "ScreenNetReply.h"
#include "ScreenshotLanguage.h"

#include <platform/SettingsFile.h>

#include <QBuffer>
#include <QDebug>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkReply>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>

namespace {

// Names the address whose picture is held in kAvatarData. The stored picture is used only while
// this matches the account's current photo address.
const QString kAvatarPhotoUrlKey = QStringLiteral("account/lmktAvatarPhotoUrl");
// The avatar is drawn and stored at this size: the stored copy is the picture the page shows,
// a few kilobytes, never the server's original.
constexpr int kAvatarSide = 64;

// The picture scaled to cover the square and cropped to its middle, so that a picture that is
// not square keeps its shape.
QImage coveringSquare(const QImage& source, int side)
{
    // A null result passes on to the callers, which then draw or store no picture.
    if (source.isNull() || side <= 0)
        return QImage();
    // A picture of 200 by 100 with side 64 becomes 128 by 64, and the copy below starts at x = 32,
    // which cuts 32 pixels from the left and from the right.
    const QImage scaled =
        source.scaled(QSize(side, side), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
}

// Draws the picture through an elliptical clip on a transparent ground, so the corners outside the
// circle stay see-through. A null picture or an empty size gives a null pixmap.
QPixmap circularAvatarPixmap(const QImage& source, const QSize& size)
{
    if (source.isNull() || size.width() <= 0 || size.height() <= 0)
        return QPixmap();
    QPixmap result(size);
    // A new pixmap has undefined content, so it must be filled before painting, or the corners
    // would show garbage.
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
    // The format has to be named, since a buffer has no file name to take it from. A null picture
    // cannot be saved and leaves the bytes empty.
    coveringSquare(picture, kAvatarSide).save(&buffer, "PNG");
    return bytes;
}

} // namespace

using AccountPageParts::showPlainText;
using AccountPageParts::trs;

// ---------------------------------------------------------------------------------------------
// Profile and avatar

void SettingsDialog::showWechatAccount()
{
    // The state of a sign-in in progress is cleared first: the mandatory binding, both pollings
    // and the login id. The profile is then filled, and the signal comes last, so that its
    // listeners find the page ready.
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

// Fills the page from the stored account values without asking the server for them; only the
// avatar may need a request. It can be called often, since texts and picture are touched only when
// they have changed.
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
        // The user id is a plain settings value, unlike the other fields, which are read as
        // secrets.
        const SettingsFile settings(LmktAccountSettings::settingsPath());
        userId = settings.value(QStringLiteral("account/lmktUserId")).toString().trimmed();
    }
    // The first that is not empty wins: nickname, then user name, then a translated general name.
    QString displayName = nickname.isEmpty() ? userName : nickname;
    if (displayName.isEmpty())
        displayName = trs("ui.wechatUser");
    const QString idText = userName.isEmpty() ? userId : userName;
    const QString wechatState = wechatBound ? QStringLiteral("wechat") : QStringLiteral("none");
    // Holds the values the texts below are made from. A name of Ann with an empty id begins the
    // signature with "3:Ann|0:|".
    const QStringList parts{displayName, idText, photo, email, mobile, wechatState};
    // Length-prefixed, so that a "|" inside a value cannot make two profiles look alike.
    QString signature;
    for (const QString& part : parts)
        signature += QString::number(part.size()) + QLatin1Char(':') + part + QLatin1Char('|');

    // An unchanged profile is not written to the widgets again. Clearing m_lastProfileSignature
    // forces the next call to write them.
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
    // Shows the first character of the name until the new picture arrives, and keeps it if the
    // picture cannot be loaded. With a photo address set, m_lastAvatarUrl stays at the old value,
    // so that the call below still sees a change.
    if (m_avatarLabel && photo != m_lastAvatarUrl) {
        m_avatarLabel->setPixmap(QPixmap());
        showPlainText(m_avatarLabel, displayName.size() < 2 ? displayName : displayName.left(1));
        if (photo.isEmpty())
            m_lastAvatarUrl.clear();
    }
    loadWechatAvatar(photo);
}

// Tries the stored copy first and asks the network only if that copy belongs to another address or
// cannot be decoded.
void SettingsDialog::loadWechatAvatar(const QString& url)
{
    if (!m_avatarLabel) {
        qWarning() << "[Screenshot] loadWechatAvatar aborted: wechatAvatarLabel is null";
        return;
    }
    // This address is already on show, or there is none to load.
    if (url.isEmpty() || url == m_lastAvatarUrl)
        return;
    {
        const SettingsFile settings(LmktAccountSettings::settingsPath());
        if (settings.value(kAvatarPhotoUrlKey).toString().trimmed() == url) {
            QImage picture;
            // The secret is a string, so the PNG bytes are kept in it as Base64.
            const QByteArray bytes = QByteArray::fromBase64(
                LmktAccountSettings::getSecret(LmktAccountSettings::kAvatarData).toLatin1());
            if (!bytes.isEmpty() && picture.loadFromData(bytes)) {
                // A copy stored whole by an earlier version shrinks to the picture shown.
                if (picture.size() != QSize(kAvatarSide, kAvatarSide))
                    LmktAccountSettings::setSecret(LmktAccountSettings::kAvatarData,
                                                   QString::fromLatin1(storedAvatarBytes(picture).toBase64()));
                m_avatarLabel->setText(QString());
                m_avatarLabel->setPixmap(circularAvatarPixmap(picture, QSize(kAvatarSide, kAvatarSide)));
                // Set only once the picture is on the label. After a failed load it still differs
                // from the address, so the next refresh tries again.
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
    // The reply may arrive much later, so the handler works on the dialog it is handed and
    // captures only the reply and the address. Each way out of the handler must call finish.
    connectReplyWhenFinished(this, reply, [reply, url](SettingsDialog* dialog, const std::function<void()>& finish) {
        if (reply->error() != QNetworkReply::NoError) {
            // Not the error text: Qt names the address in it.
            qWarning() << Q_FUNC_INFO << "wechat avatar request failed" << reply->error()
                       << LmktAccountCrypto::redactLogText(url);
            finish();
            return;
        }
        // The label is checked again because it may have gone while the request was running.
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
        // Decoded before anything is stored, so an unreadable answer does not replace the stored
        // copy.
        if (!picture.loadFromData(body)) {
            qWarning() << "[Screenshot] loadWechatAvatar: image decode failed, bytes=" << body.size()
                       << "url=" << LmktAccountCrypto::redactLogText(url);
            finish();
            return;
        }
        // The account may have changed or signed out during the request. A late picture for an old
        // address is then neither stored nor shown.
        if (LmktAccountSettings::getSecret(LmktAccountSettings::kPhoto) != url) {
            finish();
            return;
        }
        {
            SettingsFile settings(LmktAccountSettings::settingsPath());
            settings.setValue(kAvatarPhotoUrlKey, url);
            settings.sync();
        }
        // Stores the reduced square and not the downloaded body, in the form that loadWechatAvatar
        // reads back.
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
    // Forgetting what was last shown makes the next refresh write the texts and load the avatar
    // again, even if the same account signs in.
    m_lastProfileSignature.clear();
    m_lastAvatarUrl.clear();
}

int SettingsDialog::lmktProductId() const
{
    return AccountStoredLogin::lmktProductId();
}
