/*
 * Runs ApiClient over real HTTP against a loopback server, checking both what the server received
 * and what a caller can read from the finished reply. initTestCase starts the server and points
 * the client at it through the environment before the other tests run. Tests that send requests
 * create their own ApiClient, but the server, its recorded requests and the temporary root are
 * shared, so they look at the last request or at how far the count grew. The redirect rule is also
 * tested alone, as a static function without traffic.
 */
#include "ApiClient.h"
#include "ScreenNetReply.h"

#include "support/LoopbackApiServer.h"

#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Globals, because a Qt message handler is a plain function pointer and cannot capture state.
QStringList g_lines;
QtMessageHandler g_previous = nullptr;
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_lines << message;
    // Passed on to the former handler, so the test log still shows the messages. g_previous must
    // therefore be set before a message arrives.
    g_previous(type, context, message);
}
} // namespace

class tst_ApiClient : public QObject
{
    Q_OBJECT

    LoopbackApiServer m_server;
    // Holds config/screenshot.ini, where bearerToken stores a token for the rows without a
    // provider. It is removed with the test object.
    QTemporaryDir m_root;

    // Sends one GET and returns the Authorization header as the server saw it, empty when none was
    // sent.
    QByteArray authorizationSentBy(ApiClient& client, AuthMode mode)
    {
        const int before = int(m_server.requests().size());
        QNetworkReply* reply = client.getJson("app/echo", mode);
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(5000);
        delete reply;
        // Without this check a request that never arrived would be judged by the headers of an
        // earlier one. The text returned matches no expected value, so the comparison fails
        // visibly.
        if (m_server.requests().size() != before + 1)
            return "no request";
        return m_server.requests().last().headers.value("authorization");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        m_server.routeEnvelope("/api/v1/front/app/echo", 0, {{"ok", true}});
        // Plain http is accepted as the API base here only because the server listens on loopback.
        qputenv("OPALYN_API_BASE", m_server.apiBase().toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root.path().toUtf8());
    }

    void requestPathIsNormalised()
    {
        ApiClient client;
        // Covers three repairs at once: outer blanks are trimmed, the doubled leading slash does
        // not double up in the address, and the query survives as a query instead of being escaped
        // into the path.
        const QNetworkRequest request = client.jsonRequest("  //app/check_update?x=1 ", Anonymous);
        QCOMPARE(request.url().toString(), m_server.apiBase() + "/app/check_update?x=1");
        QCOMPARE(request.header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
        QVERIFY(!request.hasRawHeader("Authorization"));
    }

    void bearerToken_data()
    {
        QTest::addColumn<bool>("withProvider");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("provider, trimmed") << true << "  abc  " << 1 << QByteArray("Bearer abc");
        // A token of blanks counts as no token: no header is sent, rather than a bare "Bearer".
        QTest::newRow("provider, blanks only") << true << "   " << 1 << QByteArray();
        // Same provider and a usable token, so only the mode can be what keeps the header away.
        QTest::newRow("anonymous never sends") << true << "abc" << 0 << QByteArray();
        QTest::newRow("stored plain token") << false << " stored " << 1 << QByteArray("Bearer stored");
        // The prefix marks a token stored encrypted. Sent as it is, it would be useless to the
        // server and leave the machine for nothing.
        QTest::newRow("stored ciphertext withheld") << false << "gmc1:AAAA" << 1 << QByteArray();
    }

    void bearerToken()
    {
        QFETCH(bool, withProvider);
        QFETCH(QString, token);
        QFETCH(int, mode);
        QFETCH(QByteArray, expected);
        ApiClient client;
        if (withProvider) {
            client.setBearerTokenProvider([token] { return token; });
        } else {
            // The settings object is scoped to this branch: its destructor writes the value out
            // before the client looks for it.
            QSettings settings(m_root.path() + "/config/screenshot.ini", QSettings::IniFormat);
            settings.setValue("account/lmktToken", token);
        }
        // Registered before the request, and the test also fails if the warning never comes.
        if (token.startsWith("gmc1:"))
            QTest::ignoreMessage(QtWarningMsg,
                                 "[ScreenNet] jsonRequest skipped Authorization: token is at-rest ciphertext without provider");
        QCOMPARE(authorizationSentBy(client, AuthMode(mode)), expected);
    }

    // The timing log reads the reply body to find jsonCode, and a reply can be read only once.
    // This test proves that a caller still gets the body through screenNetReplyBody.
    void timingLogKeepsTheBodyForCallers()
    {
        ApiClient client;
        g_lines.clear();
        g_previous = qInstallMessageHandler(collect);
        // The query holds a secret on purpose: the log entry compared below must show the path
        // without it.
        QNetworkReply* reply = client.postJson("/app/echo?secret=1", {{"a", 1}}, Anonymous);
        QByteArray seenByCaller;
        // Connected after postJson returns, so slots the client attached to this signal while
        // building the request run first.
        connect(reply, &QNetworkReply::finished, this, [&] { seenByCaller = screenNetReplyBody(reply); });
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        // Restored before the checks below, so that a failing one does not leave the collector
        // installed.
        qInstallMessageHandler(g_previous);

        QVERIFY(seenByCaller.contains("\"ok\":true"));
        // A second read gives the same bytes, which a plain readAll would not.
        QCOMPARE(screenNetReplyBody(reply), seenByCaller);
        QCOMPARE(m_server.requests().last().body, QByteArray("{\"a\":1}"));
        const QStringList timing = g_lines.filter("[ScreenNet] path=");
        QCOMPARE(timing.size(), 1);
        // Compared only up to elapsedMs=, because the time itself differs from run to run.
        QVERIFY2(timing.first().startsWith(
                     "[ScreenNet] path= \"/app/echo\" auth= none status= 200 networkError= 0 jsonCode= 0 elapsedMs="),
                 qPrintable(timing.first()));
        delete reply;
    }

    void externalGetCarriesRefererButNoToken()
    {
        ApiClient client;
        client.setBearerTokenProvider([] { return QStringLiteral("abc"); });
        // The provider has a token ready, so a missing header shows that getUrl withholds it, not
        // that none was available. The outcome of the download does not matter here, only the
        // request that was sent.
        QNetworkReply* reply = client.getUrl(m_server.url("/files/setup").toString());
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        const auto& request = m_server.requests().last();
        QCOMPARE(request.headers.value("referer"), ApiClient::apiHostRootUrl().toString().toUtf8());
        QVERIFY(!request.headers.contains("authorization"));
        QVERIFY(!request.headers.contains("content-type"));
        delete reply;
    }

    void emptyBodyPostsNothing()
    {
        ApiClient client;
        QNetworkReply* reply = client.postJson("app/echo", {}, Anonymous);
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        // An empty object is sent as zero bytes, not as "{}".
        QCOMPARE(m_server.requests().last().body, QByteArray());
        delete reply;
    }

    void redirectVerdict_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https to https elsewhere") << "https://a.example/x" << "https://cdn.example/y" << false << true;
        QTest::newRow("https to plain http") << "https://a.example/x" << "http://cdn.example/y" << false << false;
        // Loopback is acceptable only when the request started there: leaving https for plain http
        // is refused even towards this machine.
        QTest::newRow("https to loopback http") << "https://a.example/x" << "http://127.0.0.1:8080/y" << false << false;
        // The ports differ, which is fine without a token. With one, scheme, host and port must
        // all match.
        QTest::newRow("loopback to loopback http") << "http://127.0.0.1:1/x" << "http://localhost:2/y" << false << true;
        QTest::newRow("loopback to plain http elsewhere") << "http://127.0.0.1:1/x" << "http://cdn.example/y" << false
                                                          << false;
        QTest::newRow("loopback to https elsewhere") << "http://127.0.0.1:1/x" << "https://cdn.example/y" << false
                                                     << true;
        QTest::newRow("ftp") << "https://a.example/x" << "ftp://a.example/y" << false << false;
        QTest::newRow("no host") << "https://a.example/x" << "https:///y" << false << false;
        // Host names compare without regard to case, and 443 is the default port of https, so both
        // addresses name the same origin.
        QTest::newRow("token, same host and port") << "https://a.example/x" << "https://A.example:443/y" << true << true;
        QTest::newRow("token, another host") << "https://a.example/x" << "https://b.example/y" << true << false;
        QTest::newRow("token, another port") << "https://a.example/x" << "https://a.example:8443/y" << true << false;
    }

    void redirectVerdict()
    {
        QFETCH(QString, origin);
        QFETCH(QString, target);
        QFETCH(bool, token);
        QFETCH(bool, accepted);
        QCOMPARE(ApiClient::isAcceptedRedirect(QUrl(origin), QUrl(target), token), accepted);
    }

    void postsAreNeverRedirected()
    {
        LoopbackApiServer::Reply moved;
        // 307 asks a client to repeat the POST with its body at the new address, so following it
        // would send the secret a second time.
        moved.status = 307;
        moved.headers = {{"Location", m_server.url("/api/v1/front/app/echo").toString().toUtf8()}};
        // Whatever the redirect's body says, it is no answer.
        moved.body = LoopbackApiServer::envelope(0, {{"token", "from-the-redirect"}});
        m_server.route("/api/v1/front/app/moved", [moved](const LoopbackApiServer::Request&) { return moved; });
        ApiClient client;
        // Counted before the call, so the check below sees exactly the requests this POST caused.
        const int before = int(m_server.requests().size());
        QNetworkReply* reply = client.postJson("app/moved", {{"secret", 1}}, Anonymous);
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 307);
        // Gives a wrongly followed redirect time to reach the server before the requests are
        // counted.
        QTest::qWait(100);
        QCOMPARE(int(m_server.requests().size()), before + 1);
        // Not following a POST is the normal course, not a stop by the client, so no stop reason
        // is recorded.
        QVERIFY(!screenNetRedirectRefused(reply));
        QVERIFY(!screenNetAnswered(reply));
        QJsonObject data;
        QString message;
        bool businessFailure = false;
        // The body is a valid envelope with code 0, so parsing succeeds and only the status check
        // can refuse it. This message proves that path was taken.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("reply refused: HTTP status 307"));
        QVERIFY(!screenNetReadReply(reply, data, message, businessFailure));
        QVERIFY(data.isEmpty());
        delete reply;
    }

    // Every API request is bounded in time and in size: a server that never answers, one that
    // trickles, and answers past the 1 MB cap (announced or not) are stopped, with the reason.
    void limitsStopTheRequest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("post");
        QTest::addColumn<int>("expectStop");
        const int none = int(ScreenNetStop::None);
        const int timedOut = int(ScreenNetStop::TimedOut);
        const int tooLarge = int(ScreenNetStop::TooLarge);
        // Both methods go through the same five cases, since the limits must hold however the
        // request was sent.
        for (const bool post : {true, false}) {
            const char* method = post ? "POST, " : "GET, ";
            QTest::addRow("%snever answers", method) << "hang" << post << timedOut;
            QTest::addRow("%strickles past the limit", method) << "trickle" << post << timedOut;
            QTest::addRow("%sannounced 2 MB", method) << "announced" << post << tooLarge;
            QTest::addRow("%sunannounced 2 MB", method) << "unannounced" << post << tooLarge;
            // The cap is inclusive: a body of exactly kMaxJsonReplyBytes passes, and only more
            // than that is stopped.
            QTest::addRow("%sexactly 1 MB", method) << "fits" << post << none;
        }
    }

    void limitsStopTheRequest()
    {
        QFETCH(QString, kind);
        QFETCH(bool, post);
        QFETCH(int, expectStop);
        m_server.route("/api/v1/front/app/limit", [kind](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            if (kind == "hang") {
                reply.neverAnswer = true;
            } else if (kind == "trickle") {
                // 4096 bytes in chunks of 16 make 256 chunks, and at 20 ms each they take about 5
                // seconds. Data keeps arriving all the while, so a limit on silence alone would
                // never fire; the 400 ms limit must cover the whole request.
                reply.body = QByteArray(4096, ' ');
                reply.chunkSize = 16;
                reply.chunkIntervalMs = 20;
            } else {
                // The large body is 2097152 bytes, twice the cap of 1048576.
                reply.generatedLength = kind == "fits" ? ApiClient::kMaxJsonReplyBytes : 2 * 1024 * 1024;
                // Without an announced length the client cannot refuse from the headers and has to
                // count what arrives.
                reply.withoutLength = kind == "unannounced";
            }
            return reply;
        });
        ApiClient client;
        // The body that fits gets 10 seconds, so a slow machine does not turn a size test into a
        // timeout.
        client.setRequestTimeLimitMs(kind == "fits" ? 10000 : 400);
        if (expectStop != int(ScreenNetStop::None))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[ScreenNet\\] request stopped: \"app/limit\""));
        QNetworkReply* reply = post ? client.postJson("app/limit", {{"a", 1}}, Anonymous)
                                    : client.getJson("app/limit", Anonymous);
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(int(screenNetStopReason(reply)), expectStop);
        if (expectStop == int(ScreenNetStop::None)) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(screenNetReplyBody(reply).size(), ApiClient::kMaxJsonReplyBytes);
        } else {
            QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
            // A stopped reply may hold part of the body, but never more than the cap.
            QVERIFY(screenNetReplyBody(reply).size() <= ApiClient::kMaxJsonReplyBytes);
        }
        delete reply;
    }

    void getsFollowOnlyAcceptedRedirects_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("followed");
        // LOOPBACK is a placeholder for the server's own address, filled in by the test.
        QTest::newRow("to loopback") << "LOOPBACK" << true;
        QTest::newRow("to plain http elsewhere") << "http://files.example.invalid/setup" << false;
        // HOP sends the request through an accepted redirect first, so the refusal must come at
        // the second step. Checking only the first target would let this through.
        QTest::newRow("through loopback, then plain http elsewhere") << "HOP http://files.example.invalid/setup"
                                                                     << false;
    }

    void getsFollowOnlyAcceptedRedirects()
    {
        QFETCH(QString, location);
        QFETCH(bool, followed);
        const bool throughHop = location.startsWith("HOP ");
        // Drops the four characters of "HOP " and leaves the address.
        location = location.mid(throughHop ? 4 : 0);
        if (location == "LOOPBACK")
            location = m_server.url("/api/v1/front/app/echo").toString();
        auto redirectTo = [](const QString& to) {
            LoopbackApiServer::Reply moved;
            moved.status = 302;
            moved.headers = {{"Location", to.toUtf8()}};
            return moved;
        };
        // With a hop the chain is /files/moved, /files/hop, location. Without one, /files/moved
        // points straight at location and the hop route goes unused.
        const LoopbackApiServer::Reply last = redirectTo(location);
        const LoopbackApiServer::Reply first = throughHop ? redirectTo(m_server.url("/files/hop").toString()) : last;
        m_server.route("/files/hop", [last](const LoopbackApiServer::Request&) { return last; });
        m_server.route("/files/moved", [first](const LoopbackApiServer::Request&) { return first; });
        ApiClient client;
        if (!followed)
            // The scheme only: the address is the server's word.
            QTest::ignoreMessage(QtWarningMsg, "[ScreenNet] redirect refused: \"external_get\" -> \"http\"");
        QNetworkReply* reply = client.getUrl(m_server.url("/files/moved").toString());
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        // A refused redirect must be marked as such, so callers can tell it from an ordinary
        // network error.
        QCOMPARE(screenNetRedirectRefused(reply), !followed);
        QCOMPARE(reply->error() == QNetworkReply::NoError, followed);
        if (followed)
            QVERIFY(screenNetReplyBody(reply).contains("\"ok\":true"));
        delete reply;
    }
};

// No GUI is needed, but the application object is: network replies and QSignalSpy::wait depend on
// its event loop.
QTEST_GUILESS_MAIN(tst_ApiClient)
#include "tst_ApiClient.moc"
