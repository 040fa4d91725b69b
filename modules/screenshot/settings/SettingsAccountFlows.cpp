/*
 * Runs the account requests of the settings dialog: WeChat QR sign-in, WeChat binding, sending
 * e-mail codes and submitting the e-mail forms. Each request is posted through the dialog's
 * m_apiClient, and its reply is sorted by readOutcome before anything is written back to the
 * dialog, which holds the state. A QR flow fetches a code, keeps its session id and then polls
 * until the server reports an end or the code expires. Sign-in and binding have their own
 * generation counters, ids and busy marks, but share one start time, m_wechatSessionStartedMs. A
 * reply whose generation is no longer current is dropped.
 */
#include "SettingsAccountFlows.h"

#include "AccountClock.h"
#include "AccountTextLinkButton.h"
#include "ConnectReplyWhenFinished.h"
#include "LmktAccountCrypto.h"
#include "LmktAccountSettings.h"
#include "PrivacyConsent.h"
#include "ScreenNetApiInterface.h"
#include "ScreenNetReply.h"
#include "ScreenshotLanguage.h"
#include "SettingsDialog.h"

#include <velkit/UiLanguage.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <limits>

namespace {

QString trs(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

QString normalisedEmail(const QString& email)
{
    // sendEmailCode and submitEmailRequest both pass the address through here, so a code is
    // requested and later submitted under the same spelling.
    return email.trimmed().toLower();
}

// Longest session id kept. The QR code's text is taken whole: a cut address would be drawn as a
// code that leads nowhere; one too long to scan is refused where the code is drawn.
constexpr int kMaxLoginIdChars = 256;
constexpr int kWholeText = std::numeric_limits<int>::max();

// What a finished reply came to: a transport or HTTP failure (a redirect included: an account
// request is never redirected, whatever the redirect's body says), an envelope that is not a
// success (with the message to show), or the data of a success.
struct ReplyOutcome
{
    // Test this before envelopeOk, which is false for a network failure as well. When it is set,
    // data and message stay empty, and at most one of timedOut and refused is true.
    bool networkFailure = false;
    bool timedOut = false;
    // The server answered, with an HTTP error status: its refusal, not the network's fault.
    bool refused = false;
    bool envelopeOk = false;
    bool businessFailure = false;
    // The text as the envelope reader gave it. It is what the expiry check and
    // handleAccountAuthExpired work with, since shownMessage may already be translated or framed.
    QString message;
    // The message as the page shows it (see shownServerMessage).
    QString shownMessage;
    QJsonObject data;
};

// A server's own words are shown as it sent them, marked as the server's, so that they never
// pass for the program's text in another language; a message the table knows (the server
// speaks Chinese) is the program's text in the UI language. No words at all: our own text.
QString shownServerMessage(const QString& message)
{
    const QString text = message.trimmed();
    if (text.isEmpty())
        return trs("ui.serviceUnavailable");
    // A lookup that returns its input unchanged is taken as a miss. The text then gets the
    // account.serverSays frame, as does an entry whose translation equals the original.
    const QString known = UiLanguage::trChinese(text);
    if (known != text)
        return known;
    return trs("account.serverSays").arg(text);
}

ReplyOutcome readOutcome(QNetworkReply* reply)
{
    ReplyOutcome outcome;
    // The checks run from the outside in: transport, HTTP status, then envelope. A time-out takes
    // precedence over any status. Without one, status 503 sets refused, whereas a redirect such as
    // 302, or a missing status, which toInt() turns into 0, leaves a plain network failure.
    if (!screenNetAnswered(reply)) {
        outcome.networkFailure = true;
        outcome.timedOut = screenNetStopReason(reply) == ScreenNetStop::TimedOut;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!outcome.timedOut && status >= 400) {
            // Its words, when its envelope carries any; otherwise the service is unavailable.
            outcome.refused = true;
            // An error body need not be JSON. Parsing something else yields an empty object and so
            // an empty message, for which shownServerMessage supplies the service-unavailable
            // text.
            const QString words =
                QJsonDocument::fromJson(screenNetReplyBody(reply)).object().value(QLatin1String("message")).toString();
            outcome.shownMessage = shownServerMessage(screenNetCapped(words, kScreenNetMaxMessageChars));
        }
        return outcome;
    }
    const QByteArray body = screenNetReplyBody(reply);
    outcome.envelopeOk = screenNetReadJsonResponse(body, outcome.data, outcome.message, outcome.businessFailure);
    if (!outcome.envelopeOk) {
        // Only a business failure carries the server's words; the reader fills in its own text
        // when there are none.
        const QString words = outcome.businessFailure
                                  ? QJsonDocument::fromJson(body).object().value(QLatin1String("message")).toString()
                                  : QString();
        outcome.shownMessage = shownServerMessage(screenNetCapped(words, kScreenNetMaxMessageChars));
    }
    return outcome;
}

void logNetworkFailure(const char* where, const char* what, QNetworkReply* reply)
{
    qWarning() << where << what << reply->error() << reply->errorString() << "status"
               << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The text of a failed request: a server that did not answer in time is named as such, one that
// refused speaks for itself, any other failure keeps the request's own text.
QString failureText(const ReplyOutcome& outcome, const char* key)
{
    // shownMessage is filled for a refusal but not for other network failures, so this test has to
    // come before the choice between the time-out text and the caller's key.
    if (outcome.refused)
        return outcome.shownMessage;
    return trs(outcome.timedOut ? "ui.serverNoAnswer" : key);
}

// The code on show expires on time also when its polls have stopped (failures, a server that
// does not answer): a precise timer ends the same session, not a later one.
void expireWhenDue(SettingsDialog* dialog, bool bind)
{
    // The generation and id are copied now and compared when the timer fires. If the code of
    // generation 4 is replaced by one of generation 5, the first timer finds a mismatch and does
    // nothing. Clearing the id disarms it in the same way, as a successful binding does. The
    // dialog is the timer's context, so the call is dropped once the dialog is destroyed.
    const int generation = bind ? dialog->m_wechatBindGeneration : dialog->m_wechatLoginGeneration;
    const QString id = bind ? dialog->m_wechatBindLoginId : dialog->m_wechatLoginId;
    QTimer::singleShot(int(SettingsAccountFlows::kQrLifetimeMs), Qt::PreciseTimer, dialog, [dialog, bind, generation, id] {
        if (bind && generation == dialog->m_wechatBindGeneration && id == dialog->m_wechatBindLoginId)
            dialog->showWechatBindExpired();
        else if (!bind && generation == dialog->m_wechatLoginGeneration && id == dialog->m_wechatLoginId)
            dialog->showWechatQrExpired();
    });
}

} // namespace

SettingsAccountFlows::SettingsAccountFlows(SettingsDialog* dialog, AccountNetworkFacade* facade,
                                           ScreenNetApiInterface* api, QObject* parent)
    : QObject(parent),
      m_dialog(dialog),
      m_facade(facade),
      m_api(api)
{
}

bool SettingsAccountFlows::qrExpired() const
{
    // Sign-in and binding both write this start time, so it belongs to whichever code was shown
    // last. A negative value means no code has started and counts as expired, and an age of
    // exactly kQrLifetimeMs is expired too.
    const qint64 started = m_dialog->m_wechatSessionStartedMs;
    return started < 0 || AccountClock::nowMs() - started >= kQrLifetimeMs;
}

// ---------------------------------------------------------------------------------------------
// WeChat QR sign-in

void SettingsAccountFlows::startWechatLoginSession()
{
    SettingsDialog* d = m_dialog;
    if (!d->m_wechatQrLabel || !d->m_wechatFeedbackLabel)
        return;
    if (!d->m_apiClient) {
        qWarning() << "[Screenshot][SettingsDialog] wechat QR flow aborted: apiClient is null";
        d->storeWechatFeedback(trs("ui.netNotStarted"), QStringLiteral("error"), true);
        if (d->m_wechatQrHintLabel)
            ScreenshotLanguage::bindWidgetText(d->m_wechatQrHintLabel, "ui.netNotStartedShort");
        return;
    }
    // Raising the generation comes first, so that replies still under way for an earlier code no
    // longer match. The id is cleared as well, which makes pollWechatLoginStatus skip until the
    // new code has arrived.
    const int generation = ++d->m_wechatLoginGeneration;
    d->stopWechatLoginPolling();
    d->m_wechatLoginId.clear();
    d->m_wechatScannedReported = false;
    d->m_wechatLoginPollFailures = 0;

    if (d->m_wechatQrStack)
        d->m_wechatQrStack->setCurrentIndex(0);
    d->m_wechatQrLabel->setPixmap(QPixmap());
    ScreenshotLanguage::bindWidgetText(d->m_wechatQrLabel, "ui.qr");
    if (d->m_wechatQrHintLabel)
        ScreenshotLanguage::bindWidgetText(d->m_wechatQrHintLabel, "ui.fetchingLoginQr");
    if (d->m_wechatBackToLoginButton)
        d->m_wechatBackToLoginButton->setEnabled(true);
    d->storeWechatFeedback(trs("ui.connectingWechatLogin"), QStringLiteral("info"), false);

    QNetworkReply* reply = d->m_apiClient->postJson(QStringLiteral("wechat_login_qrcode"), QJsonObject(), Anonymous);
    connectReplyWhenFinished(d, reply, [reply, generation](SettingsDialog* dialog, const std::function<void()>& finish) {
        // This reply belongs to a session that has been restarted or cancelled. Going on would
        // overwrite the newer session's id, code and feedback, so it is only deleted.
        if (generation != dialog->m_wechatLoginGeneration) {
            reply->deleteLater();
            return;
        }
        const ReplyOutcome outcome = readOutcome(reply);
        if (outcome.networkFailure) {
            logNetworkFailure(Q_FUNC_INFO, "wechat login session request failed", reply);
            dialog->storeWechatFeedback(failureText(outcome, "ui.qrFetchFailedNetwork"), QStringLiteral("error"), true);
            if (dialog->m_wechatQrHintLabel)
                ScreenshotLanguage::bindWidgetText(dialog->m_wechatQrHintLabel, "ui.loginUnavailable");
        } else if (!outcome.envelopeOk) {
            qWarning() << "[Screenshot] startWechatLoginSession aborted: screenNetReadJsonResponse is null";
            dialog->storeWechatFeedback(outcome.shownMessage, QStringLiteral("error"), outcome.businessFailure);
            // The fetch is over either way; "Getting the sign-in QR code" would say otherwise.
            if (dialog->m_wechatQrHintLabel)
                ScreenshotLanguage::bindWidgetText(dialog->m_wechatQrHintLabel, "ui.qrFetchFailedLater");
        } else {
            const QString url = screenNetText(outcome.data, "mobileLoginUrl", kWholeText);
            dialog->m_wechatLoginId = screenNetText(outcome.data, "loginId", kMaxLoginIdChars);
            // Both values are needed: the address is drawn as the QR code, and the id is what the
            // polls ask about. If either is missing, no polling starts here and the user gets a
            // message instead.
            if (!url.isEmpty() && !dialog->m_wechatLoginId.isEmpty()) {
                dialog->showWechatQrCode(url);
                // The start time must be set before the first poll. pollWechatLoginStatus checks
                // qrExpired ahead of everything it sends, and with the time of an earlier code it
                // would declare the new one expired at once.
                dialog->m_wechatSessionStartedMs = AccountClock::nowMs();
                expireWhenDue(dialog, false);
                dialog->m_accountFlows->syncWechatLoginPolling();
                // One extra poll follows after 300 ms, so the first status does not depend on the
                // poll timer's interval. It is scheduled only while the sign-in surface is active,
                // the same condition under which the timer runs.
                if (dialog->isWechatLoginSurfaceActive())
                    QTimer::singleShot(300, dialog, [dialog] { dialog->m_accountFlows->pollWechatLoginStatus(); });
            } else {
                dialog->storeWechatFeedback(trs("ui.loginNoQr"), QStringLiteral("error"), true);
            }
        }
        finish();
    });
}

void SettingsAccountFlows::pollWechatLoginStatus()
{
    SettingsDialog* d = m_dialog;
    // The timer may tick after the user has left the sign-in page. Polling then stops here, but
    // the session id is kept, so syncWechatLoginPolling can resume the same code.
    if (!d->isWechatLoginSurfaceActive()) {
        d->stopWechatLoginPolling();
        return;
    }
    if (!d->m_apiClient || d->m_wechatLoginId.isEmpty()) {
        qWarning() << "[Screenshot] pollWechatLoginStatus skipped: no client or no session";
        return;
    }
    // The code's age is checked before the poll in flight: a slow answer does not keep an
    // expired code on screen.
    if (qrExpired()) {
        qWarning() << "[Screenshot] pollWechatLoginStatus: QR code expired";
        d->showWechatQrExpired();
        return;
    }
    // Only one status request runs at a time. A tick that comes while the server is still
    // answering is skipped rather than queued.
    if (d->m_wechatLoginPollBusy) {
        qWarning() << "[Screenshot] pollWechatLoginStatus skipped: a poll in flight";
        return;
    }
    const QJsonObject body{{QStringLiteral("loginId"), d->m_wechatLoginId},
                           {QStringLiteral("productId"), d->lmktProductId()}};
    d->m_wechatLoginPollBusy = true;
    const int generation = d->m_wechatLoginGeneration;
    QNetworkReply* reply = d->m_apiClient->postJson(QStringLiteral("wechat_login_status"), body, Anonymous);
    connectReplyWhenFinished(d, reply, [reply, generation](SettingsDialog* dialog, const std::function<void()>& finish) {
        if (generation != dialog->m_wechatLoginGeneration) {
            reply->deleteLater();
            return;
        }
        const ReplyOutcome outcome = readOutcome(reply);
        const bool timedOut = outcome.timedOut;
        const auto countFailure = [dialog, timedOut] {
            // The old count is compared, so the third failure in a row ends the polling: the
            // counts 0 and 1 pass silently, and 2 stops the timer and shows the message. A
            // successful envelope sets the count back to 0. Unlike failureText, this shows its own
            // text for an HTTP refusal, not the server's words.
            if (dialog->m_wechatLoginPollFailures++ >= 2) {
                dialog->stopWechatLoginPolling();
                dialog->storeWechatFeedback(trs(timedOut ? "ui.serverNoAnswer" : "ui.loginStatusFailed"),
                                            QStringLiteral("error"), true);
            }
        };
        if (outcome.networkFailure) {
            logNetworkFailure(Q_FUNC_INFO, "wechat login poll request failed", reply);
            countFailure();
        } else if (!outcome.envelopeOk) {
            qWarning() << "[Screenshot] pollWechatLoginStatus aborted: screenNetReadJsonResponse is null";
            // A business failure is the server's verdict on this session, so polling stops at
            // once. A malformed envelope may be a passing fault and goes through countFailure like
            // a network failure.
            if (outcome.businessFailure) {
                dialog->stopWechatLoginPolling();
                // The phrases mean "has expired" and "does not exist". They are sought in the raw
                // message because shownMessage may be in the UI language, where they would not be
                // found. Either one leads to the expired page instead of an error text.
                if (outcome.message.contains(QStringLiteral("已过期")) || outcome.message.contains(QStringLiteral("不存在")))
                    dialog->showWechatQrExpired();
                else
                    dialog->storeWechatFeedback(outcome.shownMessage, QStringLiteral("error"), true);
            } else {
                countFailure();
            }
        } else {
            const QJsonObject& data = outcome.data;
            dialog->m_wechatLoginPollFailures = 0;
            const QString state = data.value(QLatin1String("loginState")).toString();
            if (state == QLatin1String("waiting")) {
                if (dialog->m_wechatQrStack)
                    dialog->m_wechatQrStack->setCurrentIndex(0);
            } else if (state == QLatin1String("scanned")) {
                // The server can report the scanned state on poll after poll while the user
                // confirms on the phone. The mark keeps the log to one line per session, and
                // starting or cancelling a session resets it.
                if (!dialog->m_wechatScannedReported) {
                    qWarning() << "[Screenshot] wechat login QR scanned, waiting for confirmation";
                    dialog->m_wechatScannedReported = true;
                }
                dialog->showWechatQrScanned();
            }
            // Completion is read from status, independently of loginState above, which only
            // selects what the QR page shows. A reply may therefore update the page and finish the
            // sign-in in one go.
            if (data.value(QLatin1String("status")).toInt(0) == 1) {
                if (!data.value(QLatin1String("token")).toString().isEmpty()) {
                    // The login is saved before the account page is shown, and polling is stopped
                    // in between so that no further tick asks about a finished session. Signing in
                    // by QR code shows that WeChat belongs to the account, hence the local bound
                    // mark. An e-mail sign-in proves no such thing and goes through
                    // enterAccountOrRequireWechatBind.
                    dialog->saveWechatLogin(data);
                    PrivacyConsent::recordConsentOnLogin(dialog->m_apiClient);
                    dialog->persistAccountLoginPreferences(data.value(QLatin1String("email")).toString());
                    dialog->stopWechatLoginPolling();
                    dialog->markWechatBoundLocally();
                    dialog->showWechatAccount();
                } else {
                    // The server reports completion but sent no token, so there is nothing to sign
                    // in with. Polling ends and the message stands in for the account page.
                    dialog->stopWechatLoginPolling();
                    dialog->storeWechatFeedback(trs("ui.loginNoTokenRefresh"), QStringLiteral("error"), true);
                }
            }
        }
        dialog->m_wechatLoginPollBusy = false;
        finish();
    });
}

void SettingsAccountFlows::syncWechatLoginPolling()
{
    SettingsDialog* d = m_dialog;
    // Can be called repeatedly: it brings the timer in line with the current surface and session.
    // A running timer is left alone, because start() would begin its interval anew and put off the
    // next poll.
    if (d->isWechatLoginSurfaceActive() && !d->m_wechatLoginId.isEmpty()) {
        if (d->m_wechatLoginPollTimer && !d->m_wechatLoginPollTimer->isActive())
            d->m_wechatLoginPollTimer->start();
    } else {
        d->stopWechatLoginPolling();
    }
}

void SettingsAccountFlows::cancelWechatLogin()
{
    SettingsDialog* d = m_dialog;
    // Without the new generation, a QR code or a confirmed sign-in still on its way would be
    // applied after the user had cancelled.
    ++d->m_wechatLoginGeneration;
    d->stopWechatLoginPolling();
    d->m_wechatLoginId.clear();
    d->m_wechatScannedReported = false;
    if (d->m_wechatBackToLoginButton)
        d->m_wechatBackToLoginButton->setEnabled(false);
    d->storeWechatFeedback(trs("ui.wechatLoginCancelled"), QStringLiteral("info"), false);
    d->showAccountLoginSurface();
}

// ---------------------------------------------------------------------------------------------
// WeChat binding

void SettingsAccountFlows::startWechatBindSession()
{
    SettingsDialog* d = m_dialog;
    if (!d->m_apiClient || !d->m_wechatBindQrLabel || !d->m_wechatBindFeedbackLabel) {
        qWarning() << "[Screenshot] startWechatBindSession aborted: apiClient or bind widgets are null";
        return;
    }
    // As in the sign-in flow, the new generation and the cleared id cut off the previous binding
    // session before the page is reset.
    const int generation = ++d->m_wechatBindGeneration;
    d->stopWechatBindPolling();
    d->m_wechatBindLoginId.clear();
    d->m_wechatBindPollFailures = 0;
    d->m_wechatBindQrLabel->setPixmap(QPixmap());
    ScreenshotLanguage::bindWidgetText(d->m_wechatBindQrLabel, "ui.qr");
    if (d->m_wechatBindQrHintLabel)
        ScreenshotLanguage::bindWidgetText(d->m_wechatBindQrHintLabel, "ui.fetchingBindQr");
    // Refresh stays off while a code is being fetched and comes back with the reply, whatever its
    // outcome.
    if (d->m_wechatBindRefreshButton)
        d->m_wechatBindRefreshButton->setEnabled(false);
    if (d->m_wechatBindCancelButton)
        d->m_wechatBindCancelButton->setEnabled(true);
    d->setAccountFeedback(d->m_wechatBindFeedbackLabel, trs("ui.connectingWechatBind"), QStringLiteral("info"));

    // Binding attaches WeChat to the account already signed in, so its requests use Bearer,
    // whereas the QR sign-in requests are Anonymous.
    QNetworkReply* reply = d->m_apiClient->postJson(QStringLiteral("wechat_bind/qrcode"), QJsonObject(), Bearer);
    connectReplyWhenFinished(d, reply, [reply, generation](SettingsDialog* dialog, const std::function<void()>& finish) {
        if (generation != dialog->m_wechatBindGeneration) {
            reply->deleteLater();
            return;
        }
        // This comes after the generation check, so that an outdated reply does not enable the
        // button while a newer fetch is still running.
        if (dialog->m_wechatBindRefreshButton)
            dialog->m_wechatBindRefreshButton->setEnabled(true);
        const ReplyOutcome outcome = readOutcome(reply);
        if (outcome.networkFailure) {
            logNetworkFailure(Q_FUNC_INFO, "wechat bind session request failed", reply);
            dialog->setAccountFeedback(dialog->m_wechatBindFeedbackLabel, failureText(outcome, "ui.bindQrFetchFailed"),
                                       QStringLiteral("error"));
            if (dialog->m_wechatBindQrHintLabel)
                ScreenshotLanguage::bindWidgetText(dialog->m_wechatBindQrHintLabel, "ui.bindUnavailable");
        } else if (!outcome.envelopeOk) {
            qWarning() << "[Screenshot] startWechatBindSession aborted: screenNetReadJsonResponse is null";
            // When handleAccountAuthExpired returns true, it has dealt with the failure and the
            // binding page's own message is left out. It is consulted only for business failures;
            // for a malformed envelope the short-circuit skips it.
            if (!(outcome.businessFailure && dialog->handleAccountAuthExpired(reply, outcome.message))) {
                dialog->setAccountFeedback(dialog->m_wechatBindFeedbackLabel, outcome.shownMessage, QStringLiteral("error"));
                if (dialog->m_wechatBindQrHintLabel)
                    ScreenshotLanguage::bindWidgetText(dialog->m_wechatBindQrHintLabel, "ui.refreshQrRetry");
            }
        } else {
            const QString url = screenNetText(outcome.data, "mobileLoginUrl", kWholeText);
            dialog->m_wechatBindLoginId = screenNetText(outcome.data, "loginId", kMaxLoginIdChars);
            if (!url.isEmpty() && !dialog->m_wechatBindLoginId.isEmpty()) {
                dialog->showWechatBindQrCode(url);
                // Set before the poll below for the same reason as in the sign-in flow:
                // pollWechatBindStatus checks the age of the code first. Here that poll follows
                // directly, without a delay.
                dialog->m_wechatSessionStartedMs = AccountClock::nowMs();
                expireWhenDue(dialog, true);
                dialog->setAccountFeedback(dialog->m_wechatBindFeedbackLabel, trs("ui.scanToBind"),
                                           QStringLiteral("info"));
                if (dialog->m_wechatBindPollTimer)
                    dialog->m_wechatBindPollTimer->start();
                dialog->m_accountFlows->pollWechatBindStatus();
            } else {
                dialog->setAccountFeedback(dialog->m_wechatBindFeedbackLabel, trs("ui.bindNoQr"),
                                           QStringLiteral("error"));
                if (dialog->m_wechatBindQrHintLabel)
                    ScreenshotLanguage::bindWidgetText(dialog->m_wechatBindQrHintLabel, "ui.refreshQrRetry");
            }
        }
        finish();
    });
}

void SettingsAccountFlows::pollWechatBindStatus()
{
    SettingsDialog* d = m_dialog;
    if (!d->m_apiClient || d->m_wechatBindLoginId.isEmpty()) {
        qWarning() << "[Screenshot] pollWechatBindStatus skipped: no client or no session";
        return;
    }
    // Age is checked before the busy mark, so a request that hangs cannot keep an expired code on
    // the page.
    if (qrExpired()) {
        qWarning() << "[Screenshot] pollWechatBindStatus: QR code expired";
        d->showWechatBindExpired();
        return;
    }
    if (d->m_wechatBindPollBusy) {
        qWarning() << "[Screenshot] pollWechatBindStatus skipped: a poll in flight";
        return;
    }
    d->m_wechatBindPollBusy = true;
    const int generation = d->m_wechatBindGeneration;
    QNetworkReply* reply = d->m_apiClient->postJson(QStringLiteral("wechat_bind/status"),
                                                    QJsonObject{{QStringLiteral("loginId"), d->m_wechatBindLoginId}},
                                                    Bearer);
    connectReplyWhenFinished(d, reply, [reply, generation](SettingsDialog* dialog, const std::function<void()>& finish) {
        if (generation != dialog->m_wechatBindGeneration) {
            // This return bypasses the release at the end of the handler, so the busy mark is
            // cleared here. Otherwise an outdated reply could leave it set and later polls would
            // be skipped.
            dialog->m_wechatBindPollBusy = false;
            reply->deleteLater();
            return;
        }
        QLabel* feedback = dialog->m_wechatBindFeedbackLabel;
        const ReplyOutcome outcome = readOutcome(reply);
        if (outcome.networkFailure) {
            logNetworkFailure(Q_FUNC_INFO, "wechat bind poll request failed", reply);
            // Only network failures are counted here, and the third in a row stops the polling. A
            // bad envelope is not given further tries: it ends the polling below unless
            // handleAccountAuthExpired takes it over.
            if (dialog->m_wechatBindPollFailures++ >= 2) {
                dialog->stopWechatBindPolling();
                dialog->setAccountFeedback(feedback, failureText(outcome, "ui.bindStatusFailed"),
                                           QStringLiteral("error"));
            }
        } else if (!outcome.envelopeOk) {
            qWarning() << "[Screenshot] pollWechatBindStatus aborted: screenNetReadJsonResponse is null";
            if (!(outcome.businessFailure && dialog->handleAccountAuthExpired(reply, outcome.message))) {
                dialog->stopWechatBindPolling();
                dialog->setAccountFeedback(feedback, outcome.shownMessage, QStringLiteral("error"));
            }
        } else {
            dialog->m_wechatBindPollFailures = 0;
            const QString state = outcome.data.value(QLatin1String("loginState")).toString();
            const int status = outcome.data.value(QLatin1String("status")).toInt(0);
            const QString message = screenNetText(outcome.data, "message", kScreenNetMaxMessageChars).trimmed();
            // The order of the tests matters. A state of "waiting" or "scanned" decides before
            // status is looked at, and failure is tested before success, so status -1 wins even
            // over the state "success". With an empty state, status 1 means bound, -1 means
            // failed, and 0 changes nothing and lets the polling go on.
            if (state == QLatin1String("waiting")) {
                dialog->setAccountFeedback(feedback, trs("ui.scanToBind"), QStringLiteral("info"));
            } else if (state == QLatin1String("scanned")) {
                dialog->setAccountFeedback(feedback, trs("ui.scannedConfirm"), QStringLiteral("info"));
            } else if (status < 0 || state == QLatin1String("failed")) {
                dialog->stopWechatBindPolling();
                // The empty case is handled here because shownServerMessage would answer it with
                // the general service-unavailable text instead of naming the failed binding.
                dialog->setAccountFeedback(feedback, message.isEmpty() ? trs("ui.wechatBindFailed") : shownServerMessage(message),
                                           QStringLiteral("error"));
            } else if (status == 1 || state == QLatin1String("success")) {
                dialog->stopWechatBindPolling();
                // Clearing the id also disarms the pending expiry timer, which compares it.
                // Without this the page could be told that the code had expired after the binding
                // had succeeded.
                dialog->m_wechatBindLoginId.clear();
                dialog->m_wechatBindMandatory = false;
                dialog->markWechatBoundLocally();
                dialog->setAccountFeedback(feedback, trs("ui.bindSuccess"), QStringLiteral("success"));
                dialog->showWechatAccount();
            }
        }
        dialog->m_wechatBindPollBusy = false;
        finish();
    });
}

// ---------------------------------------------------------------------------------------------
// E-mail

void SettingsAccountFlows::sendEmailCode(const QString& email, const QString& scene, QPushButton* button,
                                         QLabel* feedback)
{
    SettingsDialog* d = m_dialog;
    if (!d->m_apiClient) {
        qWarning() << "[Screenshot] sendEmailCode aborted: apiClient is null";
        d->setAccountFeedback(feedback, trs("ui.netUnavailable"), QStringLiteral("error"));
        return;
    }
    // A request in flight is reported before the cool-down. The cool-down already runs while the
    // request does, so the other order would show the waiting time in place of the sending notice.
    if (d->m_emailCodeSending) {
        qWarning() << "[Screenshot] sendEmailCode aborted: request already in flight";
        d->setAccountFeedback(feedback, trs("ui.sendingCodeWait"), QStringLiteral("info"));
        return;
    }
    if (d->m_emailCodeCooldownSeconds > 0) {
        qWarning() << "[Screenshot] sendEmailCode aborted: cooldown remaining=" << d->m_emailCodeCooldownSeconds;
        d->setAccountFeedback(feedback, trs("ui.waitResend").arg(d->m_emailCodeCooldownSeconds), QStringLiteral("info"));
        return;
    }
    const QJsonObject body{{QStringLiteral("email"), normalisedEmail(email)}, {QStringLiteral("scene"), scene}};
    // The mark is set before m_refreshAccountActionStates runs, so that the callback finds the
    // request already under way.
    d->m_emailCodeSending = true;
    if (button)
        button->setEnabled(false);
    if (d->m_refreshAccountActionStates)
        d->m_refreshAccountActionStates();
    d->setAccountFeedback(feedback, trs("ui.sendingCode"), QStringLiteral("info"));
    // The count-down starts with the request, not with its answer. A successful reply lets it run
    // on, and a failed one stops it through release, so the user can try again without waiting.
    d->startEmailCodeCooldown(button);
    // The bind and unbind scenes concern the signed-in account and need its authorisation. For
    // other scenes the code is requested without it.
    const bool authorised = scene == QLatin1String("bind") || scene == QLatin1String("unbind");
    QNetworkReply* reply =
        d->m_apiClient->postJson(QStringLiteral("email_code/send"), body, authorised ? Bearer : Anonymous);
    // The button and label belong to a form that may be gone when the reply arrives. The guards
    // then read as null instead of dangling.
    const QPointer<QPushButton> buttonGuard(button);
    const QPointer<QLabel> feedbackGuard(feedback);
    connectReplyWhenFinished(d, reply, [reply, buttonGuard, feedbackGuard](SettingsDialog* dialog,
                                                                            const std::function<void()>& finish) {
        dialog->m_emailCodeSending = false;
        // The refresh callback, when there is one, decides which buttons are enabled. Enabling the
        // button directly is the fallback without it. The cool-down is stopped first, so that the
        // callback no longer finds it running.
        const auto release = [dialog, buttonGuard] {
            dialog->stopEmailCodeCooldown();
            if (dialog->m_refreshAccountActionStates)
                dialog->m_refreshAccountActionStates();
            else if (buttonGuard)
                buttonGuard->setEnabled(true);
        };
        const ReplyOutcome outcome = readOutcome(reply);
        if (outcome.networkFailure) {
            logNetworkFailure(Q_FUNC_INFO, "email code send request failed", reply);
            release();
            dialog->setAccountFeedback(feedbackGuard, failureText(outcome, "ui.codeSendFailed"), QStringLiteral("error"));
        } else if (!outcome.envelopeOk) {
            qWarning() << "[Screenshot] sendEmailCode aborted: screenNetReadJsonResponse failed"
                       << LmktAccountCrypto::redactLogText(outcome.message);
            release();
            dialog->setAccountFeedback(feedbackGuard, outcome.shownMessage, QStringLiteral("error"));
        } else {
            dialog->setAccountFeedback(feedbackGuard, trs("ui.codeSent"), QStringLiteral("success"));
        }
        finish();
    });
}

void SettingsAccountFlows::submitEmailLogin(const QString& email, const QString& password, const QString& code,
                                            QLabel* feedback, const std::function<void()>& onSuccess)
{
    // This method takes the password before the code, while submitEmailRequest expects the code
    // first. Both are QString, so the compiler would not notice a swap.
    submitEmailRequest(EmailKind::Login, email, code, password, feedback, onSuccess);
}

void SettingsAccountFlows::submitEmailRegister(const QString& email, const QString& code, const QString& password,
                                               QLabel* feedback, const std::function<void()>& onSuccess)
{
    submitEmailRequest(EmailKind::Register, email, code, password, feedback, onSuccess);
}

void SettingsAccountFlows::submitEmailBind(const QString& email, const QString& code, QLabel* feedback,
                                           const std::function<void()>& onSuccess)
{
    submitEmailRequest(EmailKind::Bind, email, code, QString(), feedback, onSuccess);
}

void SettingsAccountFlows::submitEmailUnbind(const QString& email, const QString& code, QLabel* feedback,
                                             const std::function<void()>& onSuccess)
{
    submitEmailRequest(EmailKind::Unbind, email, code, QString(), feedback, onSuccess);
}

void SettingsAccountFlows::submitPasswordReset(const QString& email, const QString& code, const QString& password,
                                               QLabel* feedback, const std::function<void()>& onSuccess)
{
    submitEmailRequest(EmailKind::Reset, email, code, password, feedback, onSuccess);
}

void SettingsAccountFlows::submitEmailRequest(EmailKind kind, const QString& email, const QString& code,
                                              const QString& password, QLabel* feedback,
                                              const std::function<void()>& onSuccess)
{
    struct Spec
    {
        // A pointer to the dialog's busy member, which lets the shared code below mark each kind
        // separately. A running sign-in does not block a password reset, but a second sign-in is
        // turned away.
        bool SettingsDialog::*busy;
        const char* name;
        const char* pending;
        const char* path;
        AuthMode auth;
        const char* networkFailureText;
        const char* failureLog;
        const char* successText;
    };
    // The rows are picked by the numeric value of EmailKind, so a new or moved enumerator needs
    // the same change here. Login and Register have no success text and must not reach the branch
    // that translates successText. The table is static because the reply handler keeps a reference
    // to its row after this method has returned.
    static const Spec specs[] = {
        {&SettingsDialog::m_emailLoginBusy, "submitEmailLogin", "ui.signingIn", "login/email", Anonymous,
         "ui.signInFailed", "email login request failed", nullptr},
        {&SettingsDialog::m_emailRegisterBusy, "submitEmailRegister", "ui.registering", "register/email", Anonymous,
         "ui.registerFailed", "email register request failed", nullptr},
        {&SettingsDialog::m_passwordResetBusy, "submitPasswordReset", "ui.resettingPassword", "password/reset",
         Anonymous, "ui.resetPasswordFailed", "password reset request failed", "ui.resetPasswordSuccess"},
        {&SettingsDialog::m_emailBindBusy, "submitEmailBind", "ui.bindingEmail", "email/bind", Bearer,
         "ui.bindEmailFailed", "email bind request failed", "ui.bindEmailSuccess"},
        {&SettingsDialog::m_emailUnbindBusy, "submitEmailUnbind", "ui.unbindingEmail", "email/unbind", Bearer,
         "ui.unbindEmailFailed", "email unbind request failed", "ui.unbindEmailSuccess"},
    };
    const Spec& spec = specs[int(kind)];
    SettingsDialog* d = m_dialog;
    if (!d->m_apiClient || d->*spec.busy) {
        qWarning() << "[Screenshot]" << spec.name << "aborted: apiClient is null or a request is in flight";
        return;
    }
    QJsonObject body{{QStringLiteral("email"), normalisedEmail(email)}};
    if (kind == EmailKind::Login) {
        body.insert(QStringLiteral("productId"), d->lmktProductId());
        // A sign-in sends the password, the code or both, and an absent one is left out rather
        // than sent empty. The code is trimmed, but the password goes as typed, since spaces may
        // be part of it.
        if (!password.isEmpty())
            body.insert(QStringLiteral("password"), password);
        if (!code.isEmpty())
            body.insert(QStringLiteral("code"), code.trimmed());
    } else if (kind == EmailKind::Register || kind == EmailKind::Reset) {
        body.insert(QStringLiteral("password"), password);
        body.insert(QStringLiteral("code"), code.trimmed());
    } else {
        body.insert(QStringLiteral("code"), code.trimmed());
    }
    d->*spec.busy = true;
    // The form's buttons follow the busy mark: off while the request runs.
    if (d->m_refreshAccountActionStates)
        d->m_refreshAccountActionStates();
    d->setAccountFeedback(feedback, trs(spec.pending), QStringLiteral("info"));

    QNetworkReply* reply = d->m_apiClient->postJson(QString::fromLatin1(spec.path), body, spec.auth);
    const QPointer<QLabel> feedbackGuard(feedback);
    connectReplyWhenFinished(d, reply, [reply, kind, &spec, feedbackGuard, onSuccess](
                                           SettingsDialog* dialog, const std::function<void()>& finish) {
        // Released before the outcome is examined, so that the form becomes usable again on every
        // path below.
        dialog->*spec.busy = false;
        if (dialog->m_refreshAccountActionStates)
            dialog->m_refreshAccountActionStates();
        const bool authorised = kind == EmailKind::Bind || kind == EmailKind::Unbind;
        const ReplyOutcome outcome = readOutcome(reply);
        if (outcome.networkFailure) {
            logNetworkFailure(Q_FUNC_INFO, spec.failureLog, reply);
            // An HTTP error status counts as a network failure, so a refused authorisation can
            // arrive here without an envelope having been read. The handler therefore gets an
            // empty message and has only the reply to go by. Sign-in, registration and reset carry
            // no authorisation and skip it.
            if (!(authorised && dialog->handleAccountAuthExpired(reply, QString())))
                dialog->setAccountFeedback(feedbackGuard, failureText(outcome, spec.networkFailureText),
                                           QStringLiteral("error"));
        } else if (!outcome.envelopeOk) {
            qWarning() << "[Screenshot]" << spec.name << "aborted: screenNetReadJsonResponse is null";
            if (!(authorised && outcome.businessFailure && dialog->handleAccountAuthExpired(reply, outcome.message)))
                dialog->setAccountFeedback(feedbackGuard, outcome.shownMessage, QStringLiteral("error"));
        } else if (kind == EmailKind::Login) {
            const QJsonObject& data = outcome.data;
            // A success without a token cannot sign the user in. It is shown as an error, and
            // onSuccess is not called.
            if (data.value(QLatin1String("token")).toString().isEmpty()) {
                dialog->setAccountFeedback(feedbackGuard, trs("ui.loginNoToken"), QStringLiteral("error"));
            } else {
                dialog->setAccountFeedback(feedbackGuard, trs("ui.signInSuccess"), QStringLiteral("success"));
                // The callback runs before the login is saved, so it must not rely on the stored
                // account. An empty callback is allowed, and the test is needed because calling an
                // empty std::function throws.
                if (onSuccess)
                    onSuccess();
                dialog->saveWechatLogin(data);
                PrivacyConsent::recordConsentOnLogin(dialog->m_apiClient);
                dialog->persistAccountLoginPreferences(data.value(QLatin1String("email")).toString());
                // The sign-in is complete, so a QR code still being polled on the other page is no
                // longer asked about. Which page follows is decided last, once the login and the
                // preferences are stored.
                dialog->stopWechatLoginPolling();
                dialog->stopEmailCodeCooldown();
                dialog->enterAccountOrRequireWechatBind();
            }
        } else if (kind == EmailKind::Register) {
            // Registration shows no success text of its own, and the pending text stays unless
            // onSuccess replaces it. The cool-down of the code just used is ended, so it does not
            // hold up the next form.
            dialog->stopEmailCodeCooldown();
            if (onSuccess)
                onSuccess();
        } else {
            // Password reset, binding and unbinding end here, and each has a success text in the
            // table. The text is set before onSuccess, so the callback may still change it or
            // leave the page.
            dialog->setAccountFeedback(feedbackGuard, trs(spec.successText), QStringLiteral("success"));
            if (onSuccess)
                onSuccess();
        }
        finish();
    });
}
