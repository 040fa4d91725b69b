#pragma once

#include "support/LoopbackApiServer.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

// The account side of the web API, played on a LoopbackApiServer: e-mail codes (the code a real
// service would mail is readable here), e-mail sign-in, registration, password reset, e-mail
// binding, WeChat QR sign-in and binding sessions whose state a test sets, tokens that the
// authorised endpoints check, and the profile photo. Replies use the API's envelope; refusals
// are business errors, and a missing or unknown token is HTTP 401.
class LoopbackAccountService : public QObject
{
    Q_OBJECT
public:
    struct Account
    {
        QString password;
        QString nickname;
        QString userName;
        qint64 userId = 0;
        bool wechatBound = true;
        bool withPhoto = false;
    };

    explicit LoopbackAccountService(LoopbackApiServer& server, QObject* parent = nullptr);

    void addAccount(const QString& email, const Account& account);
    bool hasAccount(const QString& email) const { return m_accounts.contains(email); }
    Account account(const QString& email) const { return m_accounts.value(email); }
    // The last code "mailed" to the address for a scene; empty when none was asked for.
    QString lastCode(const QString& email, const QString& scene) const;
    // While set, every code request is refused as too frequent.
    void setCodeThrottled(bool throttled) { m_codeThrottled = throttled; }
    // Every token issued so far stops working (the service signed the user out).
    void revokeTokens() { m_tokens.clear(); }
    // While set, no account request is ever answered (a server that hangs).
    void setNeverAnswer(bool never) { m_neverAnswer = never; }
    // While status is not 0, every account request is refused with that HTTP status and an
    // envelope carrying message (none when it is empty): a server that answers, but says no.
    void setHttpRefusal(int status, const QString& message = QString())
    {
        m_refusalStatus = status;
        m_refusalMessage = message;
    }
    // While set, the WeChat binding poll is refused with the business error of an expired login
    // (HTTP 200, a non-zero code and "登录已过期，请重新登录").
    void setBindPollLoginExpired(bool expired) { m_bindPollLoginExpired = expired; }
    QString lastIssuedToken() const { return m_lastToken; }
    bool isLiveToken(const QString& token) const { return m_tokens.contains(token); }

    // WeChat sessions: "waiting", "scanned", "confirmed" (sign-in) or "success"/"failed"
    // (binding), "expired".
    QString lastWechatLoginId() const { return m_lastLoginId; }
    QString lastWechatBindId() const { return m_lastBindId; }
    void setWechatLoginState(const QString& loginId, const QString& state) { m_loginStates[loginId] = state; }
    void setWechatBindState(const QString& loginId, const QString& state) { m_bindStates[loginId] = state; }
    // The WeChat user a confirmed sign-in signs in.
    void setWechatUser(const QString& nickname) { m_wechatNickname = nickname; }

    QString photoUrl() const;

private:
    using Reply = LoopbackApiServer::Reply;
    using Request = LoopbackApiServer::Request;

    void add(const char* path, std::function<Reply(const QJsonObject& body, const Request&)> handler);
    Reply ok(const QJsonObject& data = {}) const;
    Reply refuse(int code, const QString& message) const;
    Reply unauthorised() const;
    QString bearerOf(const Request& request) const;
    bool takeCode(const QString& email, const QString& scene, const QString& code);
    QJsonObject signIn(const QString& email);

    LoopbackApiServer& m_server;
    QHash<QString, Account> m_accounts;
    QHash<QString, QString> m_codes; // "scene|email" -> code
    QHash<QString, QString> m_tokens; // token -> e-mail ("" for a WeChat-only user)
    QHash<QString, QString> m_loginStates;
    QHash<QString, QString> m_bindStates;
    QString m_lastToken;
    QString m_lastLoginId;
    QString m_lastBindId;
    QString m_wechatNickname = QStringLiteral("WeChat Friend");
    bool m_codeThrottled = false;
    bool m_neverAnswer = false;
    int m_refusalStatus = 0;
    QString m_refusalMessage;
    bool m_bindPollLoginExpired = false;
    int m_counter = 0;
};
