/*
 * Plays an account API by registering handlers on a loopback server and keeping accounts, codes,
 * tokens and QR sessions in memory. API requests first pass the switches for hanging and refusing,
 * then have their JSON body parsed and handed to the endpoint's handler. A mail flow asks for a
 * code, which is stored by scene and address, then spends it in the endpoint for that scene;
 * sign-ins issue tokens that the binding endpoints look up. One counter feeds codes, session ids
 * and tokens, so their numbers depend on the order of requests.
 */
#include "support/LoopbackAccountService.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

const QString kBase = QStringLiteral("/api/v1/front/");

// Paints a 96 px square with a 48 px square of another colour in its centre (pixels 24 to 71) and
// encodes it in memory, so no image file is needed.
QByteArray avatarPng()
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor(0x2f, 0x80, 0xed));
    for (int y = 24; y < 72; ++y)
        for (int x = 24; x < 72; ++x)
            image.setPixelColor(x, y, QColor(0xf2, 0xc9, 0x4c));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool validEmail(const QString& email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[A-Za-z]{2,}$"));
    return pattern.match(email).hasMatch();
}

} // namespace

LoopbackAccountService::LoopbackAccountService(LoopbackApiServer& server, QObject* parent)
    : QObject(parent),
      m_server(server)
{
    add("email_code/send", [this](const QJsonObject& body, const Request& request) {
        const QString email = body.value("email").toString();
        const QString scene = body.value("scene").toString();
        // Only these two scenes need a signed-in user; the other codes are asked for before there
        // is a token.
        if ((scene == "bind" || scene == "unbind") && !m_tokens.contains(bearerOf(request)))
            return unauthorised();
        if (!validEmail(email))
            return refuse(1001, QStringLiteral("邮箱格式不正确"));
        if (m_codeThrottled)
            return refuse(1429, QStringLiteral("验证码发送过于频繁，请稍后再试"));
        // The counter steps before use, so if this is the first request to move it the code is
        // "246801". A new code for the same scene and address replaces the old one.
        const QString code = QString::number(246800 + ++m_counter);
        m_codes.insert(scene + '|' + email, code);
        return ok();
    });
    add("login/email", [this](const QJsonObject& body, const Request&) {
        const QString email = body.value("email").toString();
        if (!m_accounts.contains(email))
            return refuse(1002, QStringLiteral("账号不存在"));
        // The presence of the password field picks the way in, even when it is empty. A password
        // sign-in leaves any pending login code unspent.
        if (body.contains("password")) {
            if (body.value("password").toString() != m_accounts.value(email).password)
                return refuse(1003, QStringLiteral("账号或密码错误"));
        } else if (!takeCode(email, "login", body.value("code").toString())) {
            return refuse(1004, QStringLiteral("验证码错误或已过期"));
        }
        return ok(signIn(email));
    });
    add("register/email", [this](const QJsonObject& body, const Request&) {
        const QString email = body.value("email").toString();
        // Checked before the code is taken, so a refused registration does not use it up.
        if (m_accounts.contains(email))
            return refuse(1005, QStringLiteral("该邮箱已注册"));
        if (!takeCode(email, "register", body.value("code").toString()))
            return refuse(1004, QStringLiteral("验证码错误或已过期"));
        Account account;
        account.password = body.value("password").toString();
        account.userName = email.section('@', 0, 0);
        account.userId = 5000 + m_counter;
        // Account defaults to bound, which suits accounts a test adds; one registered by mail
        // starts without WeChat.
        account.wechatBound = false;
        m_accounts.insert(email, account);
        return ok();
    });
    add("password/reset", [this](const QJsonObject& body, const Request&) {
        const QString email = body.value("email").toString();
        if (!m_accounts.contains(email))
            return refuse(1002, QStringLiteral("账号不存在"));
        if (!takeCode(email, "reset_password", body.value("code").toString()))
            return refuse(1004, QStringLiteral("验证码错误或已过期"));
        // Only the password changes; tokens issued earlier stay live until revokeTokens().
        m_accounts[email].password = body.value("password").toString();
        return ok();
    });
    // Spends the "bind" code and answers; the stored accounts are left as they were.
    add("email/bind", [this](const QJsonObject& body, const Request& request) {
        if (!m_tokens.contains(bearerOf(request)))
            return unauthorised();
        if (!takeCode(body.value("email").toString(), "bind", body.value("code").toString()))
            return refuse(1004, QStringLiteral("验证码错误或已过期"));
        return ok();
    });
    add("email/unbind", [this](const QJsonObject& body, const Request& request) {
        if (!m_tokens.contains(bearerOf(request)))
            return unauthorised();
        if (!takeCode(body.value("email").toString(), "unbind", body.value("code").toString()))
            return refuse(1004, QStringLiteral("验证码错误或已过期"));
        return ok();
    });
    add("wechat_login_qrcode", [this](const QJsonObject&, const Request&) {
        m_lastLoginId = QStringLiteral("wx-login-%1").arg(++m_counter);
        // The session stays in this state until a test moves it with setWechatLoginState().
        m_loginStates.insert(m_lastLoginId, QStringLiteral("waiting"));
        return ok({{"loginId", m_lastLoginId},
                   {"mobileLoginUrl", QStringLiteral("https://login.lmscreen.invalid/wechat?id=%1").arg(m_lastLoginId)}});
    });
    add("wechat_login_status", [this](const QJsonObject& body, const Request&) {
        const QString id = body.value("loginId").toString();
        const QString state = m_loginStates.value(id);
        // An id that was never issued or set reads as an empty state, which is how unknown
        // sessions are told apart.
        if (state.isEmpty())
            return refuse(1011, QStringLiteral("登录会话不存在"));
        if (state == "expired")
            return refuse(1010, QStringLiteral("二维码已过期"));
        // The session stays confirmed, so each further poll issues another token and user id. The
        // reply says "scanned" with status 1; the status and the token are what mark success,
        // since a session that is merely scanned answers with status 0.
        if (state == "confirmed") {
            m_lastToken = QStringLiteral("tok-wx-%1").arg(++m_counter);
            m_tokens.insert(m_lastToken, QString());
            return ok({{"loginState", "scanned"}, {"status", 1}, {"token", m_lastToken},
                       {"userId", 7000 + m_counter}, {"nickname", m_wechatNickname}, {"primaryLoginType", "wechat"},
                       {"loginMethods", QJsonArray{"wechat"}}});
        }
        return ok({{"loginState", state}, {"status", 0}});
    });
    add("wechat_bind/qrcode", [this](const QJsonObject&, const Request& request) {
        if (!m_tokens.contains(bearerOf(request)))
            return unauthorised();
        m_lastBindId = QStringLiteral("wx-bind-%1").arg(++m_counter);
        m_bindStates.insert(m_lastBindId, QStringLiteral("waiting"));
        return ok({{"loginId", m_lastBindId},
                   {"mobileLoginUrl", QStringLiteral("https://login.lmscreen.invalid/wechat-bind?id=%1").arg(m_lastBindId)}});
    });
    add("wechat_bind/status", [this](const QJsonObject& body, const Request& request) {
        // Comes before the token check, so the poll can report an expired login while the token is
        // still live.
        if (m_bindPollLoginExpired)
            return refuse(1401, QStringLiteral("登录已过期，请重新登录"));
        if (!m_tokens.contains(bearerOf(request)))
            return unauthorised();
        const QString state = m_bindStates.value(body.value("loginId").toString());
        if (state == "expired")
            return refuse(1010, QStringLiteral("二维码已过期"));
        if (state == "success")
            return ok({{"loginState", "success"}, {"status", 1}});
        // A failed binding is still a successful call: the envelope code is 0 and the failure is
        // told by status -1 and the message.
        if (state == "failed")
            return ok({{"loginState", "failed"}, {"status", -1}, {"message", QStringLiteral("该微信已绑定其他账号")}});
        // Unlike the sign-in poll, an unknown id is reported as waiting rather than refused.
        return ok({{"loginState", state.isEmpty() ? QStringLiteral("waiting") : state}, {"status", 0}});
    });
    add("privacy/consent", [this](const QJsonObject&, const Request&) { return ok(); });
    add("client_brand", [this](const QJsonObject&, const Request&) { return ok(); });
    // Routed directly instead of through add(), so the photo needs no token and still loads while
    // account requests hang or are refused.
    m_server.route(QStringLiteral("/files/avatar.png"), [](const Request&) {
        Reply reply;
        reply.contentType = "image/png";
        reply.body = avatarPng();
        return reply;
    });
}

// Wraps the handler so that the switches are read on each request, and a test can flip them after
// construction. Hanging wins over refusing when both are set, and neither lets the handler run, so
// no code is spent and no state changes. The route keeps `this`, so the service must outlive the
// requests the server dispatches.
void LoopbackAccountService::add(const char* path, std::function<Reply(const QJsonObject&, const Request&)> handler)
{
    m_server.route(kBase + QLatin1String(path), [this, handler](const Request& request) {
        if (m_neverAnswer) {
            Reply hang;
            hang.neverAnswer = true;
            return hang;
        }
        if (m_refusalStatus != 0) {
            Reply refusal;
            refusal.status = m_refusalStatus;
            if (!m_refusalMessage.isEmpty())
                refusal.body = LoopbackApiServer::envelope(m_refusalStatus, {}, m_refusalMessage);
            return refusal;
        }
        // A body that is not a JSON object becomes an empty object, so handlers see missing fields
        // as empty strings.
        return handler(QJsonDocument::fromJson(request.body).object(), request);
    });
}

LoopbackAccountService::Reply LoopbackAccountService::ok(const QJsonObject& data) const
{
    Reply reply;
    reply.body = LoopbackApiServer::envelope(0, data, QStringLiteral("success"));
    return reply;
}

// Leaves the reply's HTTP status at its default; the refusal shows only in the envelope's code,
// unlike unauthorised(), which sets both to 401.
LoopbackAccountService::Reply LoopbackAccountService::refuse(int code, const QString& message) const
{
    Reply reply;
    reply.body = LoopbackApiServer::envelope(code, {}, message);
    return reply;
}

LoopbackAccountService::Reply LoopbackAccountService::unauthorised() const
{
    Reply reply;
    reply.status = 401;
    reply.body = LoopbackApiServer::envelope(401, {}, QStringLiteral("未登录或登录已过期"));
    return reply;
}

QString LoopbackAccountService::bearerOf(const Request& request) const
{
    const QByteArray header = request.headers.value("authorization");
    // Drops the 7 characters of "Bearer ", so "Bearer tok-mail-3" gives "tok-mail-3". Any other
    // header gives an empty string, which is never a key in m_tokens and so counts as not signed
    // in.
    return header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)) : QString();
}

// Spends a code: a match removes it, so it works once, while a wrong try leaves it valid. The
// scene is part of the key, so a "login" code cannot reset a password.
bool LoopbackAccountService::takeCode(const QString& email, const QString& scene, const QString& code)
{
    const QString key = scene + '|' + email;
    // A missing entry also reads as empty, so without the first test an empty code would match
    // when none was sent.
    if (code.isEmpty() || m_codes.value(key) != code)
        return false;
    m_codes.remove(key);
    return true;
}

// Issues a fresh token and builds the profile for the reply. Earlier tokens of the same user stay
// live. Callers check first that the account exists; an unknown address would yield a default
// Account.
QJsonObject LoopbackAccountService::signIn(const QString& email)
{
    const Account account = m_accounts.value(email);
    m_lastToken = QStringLiteral("tok-mail-%1").arg(++m_counter);
    m_tokens.insert(m_lastToken, email);
    QJsonArray methods{"email"};
    if (account.wechatBound)
        methods.append("wechat");
    QJsonObject data{{"token", m_lastToken},         {"userId", account.userId},
                     {"userName", account.userName}, {"nickname", account.nickname},
                     {"email", email},               {"primaryLoginType", "email"},
                     {"loginMethods", methods}};
    if (account.withPhoto)
        data.insert("photo", photoUrl());
    return data;
}

// Reads without spending; once takeCode() has accepted the code this is empty again.
QString LoopbackAccountService::lastCode(const QString& email, const QString& scene) const
{
    return m_codes.value(scene + '|' + email);
}

QString LoopbackAccountService::photoUrl() const
{
    return m_server.url(QStringLiteral("/files/avatar.png")).toString();
}

void LoopbackAccountService::addAccount(const QString& email, const Account& account)
{
    m_accounts.insert(email, account);
}
