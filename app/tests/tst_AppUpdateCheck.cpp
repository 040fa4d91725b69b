/*
 * Runs AppUpdateChecker's update check against an HTTP server on loopback and asserts what it
 * sends, how it reads the answer and when it refuses to send. A test sets the answer with serve(),
 * then builds a Checker, whose check() runs one check to its checkCompleted signal and returns
 * {success, message}. The server and its request log outlive the single test, so checks sent are
 * counted relative to a number taken earlier in the same test. initTestCase has to come first, as
 * it starts the server and puts its address in the environment. Throttling and reuse periods pass
 * by moving Checker::clock, not by waiting.
 */
#include "AppUpdateChecker.h"

#include <ApiClient.h>

#include "support/LoopbackApiServer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Serves both as the route's key and as the text requests are counted by, so the two cannot drift
// apart.
const QString kCheckPath = QStringLiteral("/api/v1/front/app/check_update");
const QString kTooFrequent = QStringLiteral("请求过于频繁，请稍后再试");
const QString kUnreachable = QStringLiteral("无法连接到服务器，请检查网络后重试");
const QString kTooLarge = QStringLiteral("更新检查的响应过大，请稍后重试");
// %1 is the HTTP status. This text is expected when a non-2xx answer carries no readable reason of
// its own; kNotUnderstood is for an accepted status with an unreadable body.
const QString kServerAnswered = QStringLiteral("检查更新失败：服务器返回 %1");
const QString kNotUnderstood = QStringLiteral("检查更新失败：服务器的回复无法识别");

// Wraps the app fields in a success envelope (code 0). releaseVersion sits beside "app", not
// inside it: checkAnswer({{"latestVersion", "9.0.0"}}, "1.0.5") gives data {"app":
// {"latestVersion": "9.0.0"}, "releaseVersion": "1.0.5"}.
QByteArray checkAnswer(const QJsonObject& app, const QString& releaseVersion = QString())
{
    QJsonObject data{{"app", app}};
    // An empty version leaves the key out, so that most answers exercise the case where
    // latestVersion alone decides.
    if (!releaseVersion.isEmpty())
        data.insert("releaseVersion", releaseVersion);
    return LoopbackApiServer::envelope(0, data);
}

// A checker on the loopback server whose clock only moves when the test moves it.
struct Checker
{
    // Must stay declared before checker: members are built in this order and destroyed in reverse,
    // so the client exists for as long as the checker holds its pointer.
    ApiClient client;
    AppUpdateChecker checker{&client, nullptr};
    QDateTime clock = QDateTime(QDate(2024, 5, 14), QTime(10, 0));

    Checker()
    {
        // The function reads the member at each call, so assigning to clock is enough to move
        // time. It captures this, so a Checker has to stay where it was built.
        checker.setClock([this] { return clock; });
    }

    // Runs one check to its signal; returns the signal's arguments.
    QList<QVariant> check(bool manual)
    {
        // The spy is attached before the call because a refused check emits its signal inside
        // checkForUpdates.
        QSignalSpy spy(&checker, &AppUpdateChecker::checkCompleted);
        checker.checkForUpdates(manual);
        // An already recorded signal must skip wait(), which would sit out the 10 seconds for a
        // second one. On a timeout the list is empty; callers read it with value(0), which is
        // valid on an empty list.
        if (spy.isEmpty() && !spy.wait(10000))
            return {};
        return spy.takeFirst();
    }
};

} // namespace

class tst_AppUpdateCheck : public QObject
{
    Q_OBJECT

    LoopbackApiServer m_server;
    QTemporaryDir m_root;

    // Can be called again within a test to change what the next check receives.
    void serve(const QByteArray& body, int delayMs = 0)
    {
        // The handler runs later, from the event loop, so it keeps its own copies of the body and
        // the delay.
        m_server.route(kCheckPath, [body, delayMs](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.body = body;
            reply.delayMs = delayMs;
            return reply;
        });
    }

    void serve(const LoopbackApiServer::Reply& reply)
    {
        m_server.route(kCheckPath, [reply](const LoopbackApiServer::Request&) { return reply; });
    }

    // Compares the whole request target, so a request with a query string or a longer path is not
    // counted. The log is not cleared between tests.
    int requestsFor(const QString& path) const
    {
        int count = 0;
        for (const LoopbackApiServer::Request& request : m_server.requests())
            count += request.target == path.toUtf8() ? 1 : 0;
        return count;
    }

    int checkRequests() const { return requestsFor(kCheckPath); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        // Set only after listen(), because the address is that of the running server, and before
        // any Checker is built.
        qputenv("OPALYN_API_BASE", m_server.apiBase().toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root.path().toUtf8());
        // The running version that the offers in these tests are judged against; changing it
        // changes the expected result of most rows.
        QCoreApplication::setApplicationVersion("1.0.5");
    }

    void requestNamesProductPlatformAndVersion()
    {
        serve(checkAnswer({{"latestVersion", "1.0.5"}}));
        Checker c;
        QCOMPARE(c.check(true).value(0).toBool(), true);
        // The log may already hold requests of other tests; the last one belongs to the check just
        // completed.
        const LoopbackApiServer::Request request = m_server.requests().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, kCheckPath.toUtf8());
        QVERIFY(!request.headers.contains("authorization"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // Comparing the whole object also fails on an additional key, and on a productId sent as
        // the string "1" instead of a number.
        QCOMPARE(body, (QJsonObject{{"productId", 1}, {"platform", "linux"}, {"appVersion", "1.0.5"}}));
    }

    void answer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("updateAvailable");
        QTest::addColumn<bool>("upgradable");
        QTest::addColumn<bool>("forceUpgrade");

        QTest::newRow("newer version offered")
            << checkAnswer({{"latestVersion", "1.0.10"}, {"downloadUrl", "https://h/dl/lmScreenSetup"}}) << true
            << QString() << true << true << false;
        QTest::newRow("equal version") << checkAnswer({{"latestVersion", "1.0.5"}}) << true << QString() << false << false
                                       << false;
        // The server demands an upgrade to 1.0.5 while 1.0.5 is running. Obeying it would demand
        // the same upgrade again after each install, so all three flags have to come out false.
        QTest::newRow("forced upgrade to the running version is dropped")
            << checkAnswer({{"upgradable", false}, {"forceUpgrade", true}, {"latestVersion", "1.0.5"}}) << true << QString()
            << false << false << false;
        // "1.1" beats "1.0.5" at the second part, 1 against 0, although it has fewer parts. The
        // answer has no upgradable key, so the version alone makes it upgradable.
        QTest::newRow("forced upgrade to a newer version")
            << checkAnswer({{"forceUpgrade", true}, {"latestVersion", "1.1"}}) << true << QString() << true << true << true;
        // The one case where updateAvailable and upgradable differ: a blocked version is reported,
        // yet there is nothing newer to install.
        QTest::newRow("blocked without a newer version")
            << checkAnswer({{"blocked", true}, {"latestVersion", "1.0.5"}}) << true << QString() << true << false << false;
        // No version is given at all, so the server's own flag is what decides.
        QTest::newRow("server says upgradable") << checkAnswer({{"upgradable", true}, {"forceUpgrade", true}}) << true
                                                << QString() << true << true << true;
        // 9.0.0 would be newer, but releaseVersion equals the running 1.0.5, so nothing is
        // offered.
        QTest::newRow("releaseVersion wins over latestVersion")
            << checkAnswer({{"latestVersion", "9.0.0"}}, "1.0.5") << true << QString() << false << false << false;
        // A string where a bool belongs and a number where a string belongs read as false and as
        // no version; the check itself still succeeds.
        QTest::newRow("mistyped keys read as empty")
            << checkAnswer({{"upgradable", "yes"}, {"latestVersion", 106}}) << true << QString() << false << false << false;
        QTest::newRow("malformed envelope") << QByteArray("<html>502 Bad Gateway</html>") << false
                                            << kNotUnderstood << false << false << false;
        // A nonzero code is a failure even in a well-formed answer, and the server's own message
        // is passed on unchanged.
        QTest::newRow("business failure") << LoopbackApiServer::envelope(5001, {}, "产品不存在") << false
                                          << QString::fromUtf8("产品不存在") << false << false << false;
    }

    void answer()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(bool, updateAvailable);
        QFETCH(bool, upgradable);
        QFETCH(bool, forceUpgrade);

        serve(body);
        Checker c;
        const QList<QVariant> outcome = c.check(true);
        QCOMPARE(outcome.value(0).toBool(), success);
        QCOMPARE(outcome.value(1).toString(), message);
        QVERIFY(!c.checker.isCheckInProgress());
        // In the failing rows this is still the untouched result of a new checker, which is why
        // their three flags are expected to be false.
        const AppUpdateCheckResult result = c.checker.lastResult();
        QCOMPARE(result.updateAvailable, updateAvailable);
        QCOMPARE(result.upgradable, upgradable);
        QCOMPARE(result.forceUpgrade, forceUpgrade);
    }

    void answerFieldsAreStoredAsReceived()
    {
        serve(checkAnswer({{"latestVersion", "1.0.9"},
                      {"minSupportedVersion", "1.0.0"},
                      {"downloadUrl", "https://h/dl/lmScreenSetup"},
                      {"baiduUrl", "https://pan/x"},
                      {"xunleiUrl", "https://xl/x"},
                      {"sha256", "ABCD"},
                      {"message", "修复若干问题"},
                      {"fileSize", 12345678.9}},
                     "1.0.6"));
        Checker c;
        QVERIFY(c.check(true).value(0).toBool());
        const AppUpdateCheckResult result = c.checker.lastResult();
        // Both versions are kept apart as sent, even though only releaseVersion counts in the
        // comparison.
        QCOMPARE(result.latestVersion, QString("1.0.9"));
        QCOMPARE(result.releaseVersion, QString("1.0.6"));
        QCOMPARE(result.minSupportedVersion, QString("1.0.0"));
        QCOMPARE(result.downloadUrl, QString("https://h/dl/lmScreenSetup"));
        QCOMPARE(result.baiduUrl, QString("https://pan/x"));
        QCOMPARE(result.xunleiUrl, QString("https://xl/x"));
        QCOMPARE(result.sha256, QString("ABCD"));
        QCOMPARE(result.message, QString::fromUtf8("修复若干问题"));
        // The fraction is cut off, not rounded: 12345678.9 becomes 12345678.
        QCOMPARE(result.fileSize, quint64(12345678));
    }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("newer");
        // Parts compare as numbers, 10 > 5. As text, "1.0.10" would sort before "1.0.5".
        QTest::newRow("1.0.10 after 1.0.5") << "1.0.5" << "1.0.10" << true;
        QTest::newRow("1.0.5.0 equals 1.0.5") << "1.0.5" << "1.0.5.0" << false;
        QTest::newRow("older offered") << "1.0.5" << "1.0.4" << false;
        QTest::newRow("longer newer") << "1.0.5" << "1.0.5.1" << true;
        // "5-beta" is no plain number. As text it sorts after "5", being the same start with more
        // behind it, so the offer counts as newer.
        QTest::newRow("suffix compared as text") << "1.0.5" << "1.0.5-beta" << true;
        // Splits into 1, an empty part and 6; with the empty part as 0 this is 1.0.6.
        QTest::newRow("empty part counts as 0") << "1.0.5" << "1..6" << true;
        // Pure text comparison would put "10-rc" before "5" because '1' sorts before '5'. The
        // leading number has to count for the offer to be newer.
        QTest::newRow("tagged 1.0.10 after 1.0.5") << "1.0.5" << "1.0.10-rc" << true;
        QTest::newRow("1.0 equals 1.0.0") << "1.0" << "1.0.0" << false;
        QTest::newRow("1.0.0 equals 1.0") << "1.0.0" << "1.0" << false;
    }

    void versionComparison()
    {
        QFETCH(QString, current);
        QFETCH(QString, offered);
        QFETCH(bool, newer);
        QCOMPARE(AppUpdateChecker::isNewerVersion(current, offered), newer);
    }

    void failureKeepsTheLastResult()
    {
        serve(checkAnswer({{"latestVersion", "1.0.6"}}));
        Checker c;
        QVERIFY(c.check(true).value(0).toBool());
        serve(LoopbackApiServer::envelope(500, {}, "服务维护中"));
        // 61 seconds get past the one-minute limit on manual checks. Without this step the second
        // check would be refused locally and the server's failure would not be exercised.
        c.clock = c.clock.addSecs(61);
        QCOMPARE(c.check(true).value(0).toBool(), false);
        QCOMPARE(c.checker.lastResult().latestVersion, QString("1.0.6"));
        QVERIFY(c.checker.lastResult().updateAvailable);
    }

    void manualChecksNeedAMinuteBetweenThem()
    {
        serve(checkAnswer({{"latestVersion", "1.0.5"}}));
        Checker c;
        QVERIFY(c.check(true).value(0).toBool());
        const int sent = checkRequests();

        c.clock = c.clock.addSecs(30);
        QCOMPARE(c.check(true), (QList<QVariant>{false, kTooFrequent}));
        QCOMPARE(checkRequests(), sent);

        // Now exactly 60 seconds after the first check, and the boundary is allowed. The refused
        // attempt at 30 seconds must not have restarted the minute.
        c.clock = c.clock.addSecs(30);
        QCOMPARE(c.check(true), (QList<QVariant>{true, QString()}));
        QCOMPARE(checkRequests(), sent + 1);
    }

    void userCheckIsNotTurnedAwayByAnAutomaticOne_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("server answers") << true;
        QTest::newRow("server closes without an answer") << false;
    }

    // The settings window checks by itself when it opens; the user's own check from the tray
    // seconds later is still sent, and a failure names its real cause.
    void userCheckIsNotTurnedAwayByAnAutomaticOne()
    {
        QFETCH(bool, reachable);
        LoopbackApiServer::Reply reply;
        reply.body = checkAnswer({{"latestVersion", "1.0.6"}});
        reply.closeWithoutAnswer = !reachable;
        serve(reply);
        Checker c;
        QCOMPARE(c.check(false).value(0).toBool(), reachable);
        const int sent = checkRequests();

        c.clock = c.clock.addSecs(5);
        const QList<QVariant> user = c.check(true);
        // Asks for more requests, not exactly one more, so repeated attempts on a connection
        // closed without an answer do not fail the test.
        QVERIFY(checkRequests() > sent);
        if (reachable)
            QCOMPARE(user, (QList<QVariant>{true, QString()}));
        else
            QCOMPARE(user, (QList<QVariant>{false, kUnreachable}));

        // The user's own requests keep their minute apart.
        c.clock = c.clock.addSecs(30);
        // 30 seconds after the manual check, in both rows: a manual check that failed also starts
        // the minute.
        QCOMPARE(c.check(true), (QList<QVariant>{false, kTooFrequent}));
    }

    void automaticCheckReusesARecentResult()
    {
        serve(checkAnswer({{"latestVersion", "1.0.6"}}));
        Checker c;
        QVERIFY(c.check(false).value(0).toBool());
        const int sent = checkRequests();

        // The server would now say 1.0.5, so a result that still reads 1.0.6 shows that the stored
        // one was reused.
        serve(checkAnswer({{"latestVersion", "1.0.5"}}));
        c.clock = c.clock.addSecs(120);
        QCOMPARE(c.check(false), (QList<QVariant>{true, QString()}));
        QCOMPARE(checkRequests(), sent);
        QCOMPARE(c.checker.lastResult().latestVersion, QString("1.0.6"));

        // 120 + 180 = 300 seconds since the request: at exactly five minutes the result is too old
        // and a new request goes out. The reuse at 120 seconds did not prolong the period.
        c.clock = c.clock.addSecs(180);
        QCOMPARE(c.check(false), (QList<QVariant>{true, QString()}));
        QCOMPARE(checkRequests(), sent + 1);
        QCOMPARE(c.checker.lastResult().latestVersion, QString("1.0.5"));
    }

    void throttledAnswerBlocksEveryCheckForAnHour()
    {
        serve(LoopbackApiServer::envelope(429, {}, "请求过于频繁"));
        Checker c;
        // The first refusal shows the server's own wording; the later ones are made locally and
        // use kTooFrequent.
        QCOMPARE(c.check(true), (QList<QVariant>{false, QString::fromUtf8("请求过于频繁")}));
        const int sent = checkRequests();

        serve(checkAnswer({{"latestVersion", "1.0.5"}}));
        // One millisecond short of the hour. Manual and automatic checks are both turned away
        // without a request.
        c.clock = c.clock.addMSecs(3599999);
        QCOMPARE(c.check(true), (QList<QVariant>{false, kTooFrequent}));
        QCOMPARE(c.check(false), (QList<QVariant>{false, kTooFrequent}));
        QCOMPARE(checkRequests(), sent);

        c.clock = c.clock.addMSecs(1);
        QCOMPARE(c.check(false), (QList<QVariant>{true, QString()}));
        QCOMPARE(checkRequests(), sent + 1);
    }

    void automaticCheckWhileOneIsInFlightStaysQuiet()
    {
        // The 300 ms delay keeps the first check in flight while the second is started.
        serve(checkAnswer({{"latestVersion", "1.0.5"}}), 300);
        Checker c;
        QSignalSpy spy(&c.checker, &AppUpdateChecker::checkCompleted);
        c.checker.checkForUpdates(false);
        QVERIFY(c.checker.isCheckInProgress());
        c.checker.checkForUpdates(false);
        QVERIFY(spy.wait(10000));
        // One signal in total: the second call neither reported a refusal nor queued a check of
        // its own.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first(), (QList<QVariant>{true, QString()}));
    }

    void unansweredCheckTimesOut()
    {
        // The answer offers a newer version but comes after 5 seconds, far beyond the 50 ms
        // timeout, so nothing of it may reach lastResult.
        serve(checkAnswer({{"latestVersion", "1.0.6"}}), 5000);
        Checker c;
        c.checker.setCheckTimeoutMs(50);
        QCOMPARE(c.check(true), (QList<QVariant>{false, QString::fromUtf8("检查更新超时，请稍后重试")}));
        QVERIFY(!c.checker.isCheckInProgress());
        QVERIFY(!c.checker.lastResult().updateAvailable);
    }

    void onlyA2xxAnswerCounts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QByteArray newer = checkAnswer({{"latestVersion", "1.0.9"}});
        QTest::newRow("500 saying success") << 500 << newer << kServerAnswered.arg(500);
        QTest::newRow("404 saying success") << 404 << newer << kServerAnswered.arg(404);
        QTest::newRow("300 saying success") << 300 << newer << kServerAnswered.arg(300);
        // A readable reason from the service is preferred to the bare status, even on an error
        // status.
        QTest::newRow("503 with the service's reason") << 503 << LoopbackApiServer::envelope(5001, {}, "服务维护中")
                                                       << QString::fromUtf8("服务维护中");
        QTest::newRow("502 page") << 502 << QByteArray("<html>502 Bad Gateway</html>") << kServerAnswered.arg(502);
        QTest::newRow("201 saying success") << 201 << newer << QString();
    }

    void onlyA2xxAnswerCounts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        LoopbackApiServer::Reply reply;
        reply.status = status;
        reply.body = body;
        serve(reply);
        Checker c;
        // An empty message in the row stands for success, so it yields both expected values.
        QCOMPARE(c.check(true), (QList<QVariant>{message.isEmpty(), message}));
        QCOMPARE(c.checker.lastResult().updateAvailable, message.isEmpty());
        QVERIFY(!c.checker.isCheckInProgress());
    }

    void aThrottlingErrorStatusStillThrottles()
    {
        LoopbackApiServer::Reply reply;
        reply.status = 429;
        reply.body = LoopbackApiServer::envelope(429, {}, "请求过于频繁");
        serve(reply);
        Checker c;
        QCOMPARE(c.check(true), (QList<QVariant>{false, QString::fromUtf8("请求过于频繁")}));
        // Two minutes are beyond the manual limit and there is no result to reuse, so this refusal
        // can only come from the longer block.
        c.clock = c.clock.addSecs(120);
        QCOMPARE(c.check(false), (QList<QVariant>{false, kTooFrequent}));
    }

    void theCheckIsNeverRedirected_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("301") << 301;
        QTest::newRow("302") << 302;
        QTest::newRow("307, would re-send the body") << 307;
        QTest::newRow("308, would re-send the body") << 308;
    }

    void theCheckIsNeverRedirected()
    {
        QFETCH(int, status);
        const QString elsewhere = QStringLiteral("/api/v1/front/app/check_update_elsewhere");
        m_server.route(elsewhere, [](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.body = checkAnswer({{"latestVersion", "1.0.9"}});
            return reply;
        });
        LoopbackApiServer::Reply moved;
        moved.status = status;
        moved.headers = {{"Location", m_server.url(elsewhere).toString().toUtf8()}};
        // The redirect's own body is a valid offer as well, so the test catches both following the
        // redirect and reading its body as an answer.
        moved.body = checkAnswer({{"latestVersion", "1.0.9"}});
        serve(moved);
        Checker c;
        QCOMPARE(c.check(true), (QList<QVariant>{false, kServerAnswered.arg(status)}));
        // Gives a wrongly followed redirect time to reach the server before its requests are
        // counted.
        QTest::qWait(100);
        QCOMPARE(requestsFor(elsewhere), 0);
        QVERIFY(!c.checker.lastResult().updateAvailable);
    }

    void theAnswerIsBounded_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("generated");
        QTest::addColumn<bool>("withoutLength");
        QTest::addColumn<QString>("message");
        const qint64 limit = AppUpdateChecker::kMaxCheckReplyBytes;
        QTest::newRow("exactly the limit") << limit << false << false << QString();
        // Without a declared length the checker can't refuse up front and has to count the bytes
        // as they arrive.
        QTest::newRow("exactly the limit, no length") << limit << false << true << QString();
        QTest::newRow("one byte over") << limit + 1 << false << false << kTooLarge;
        QTest::newRow("one byte over, no length") << limit + 1 << false << true << kTooLarge;
        // Generated by the server instead of being built as a body in memory.
        QTest::newRow("100 MB") << qint64(100) * 1024 * 1024 << true << false << kTooLarge;
        QTest::newRow("100 MB, no length") << qint64(100) * 1024 * 1024 << true << true << kTooLarge;
    }

    void theAnswerIsBounded()
    {
        QFETCH(qint64, size);
        QFETCH(bool, generated);
        QFETCH(bool, withoutLength);
        QFETCH(QString, message);
        LoopbackApiServer::Reply reply;
        reply.withoutLength = withoutLength;
        if (generated) {
            reply.generatedLength = size;
        } else {
            // A valid answer of exactly `size` bytes: the release text fills it up.
            const int overhead = int(checkAnswer({{"latestVersion", "1.0.9"}, {"message", ""}}).size());
            // Each 'a' adds exactly one byte to the JSON: with an overhead of 100 bytes, a size of
            // 1000 needs 900 of them.
            reply.body = checkAnswer({{"latestVersion", "1.0.9"}, {"message", QString(int(size) - overhead, 'a')}});
            QCOMPARE(qint64(reply.body.size()), size);
        }
        serve(reply);
        Checker c;
        QCOMPARE(c.check(true), (QList<QVariant>{message.isEmpty(), message}));
        QCOMPARE(c.checker.lastResult().updateAvailable, message.isEmpty());
        QVERIFY(!c.checker.isCheckInProgress());
    }

    void withoutClientNothingIsSent()
    {
        AppUpdateChecker checker(nullptr, nullptr);
        QSignalSpy spy(&checker, &AppUpdateChecker::checkCompleted);
        checker.checkForUpdates(true);
        // The failure is reported inside the call, so the spy is read without waiting.
        QCOMPARE(spy.value(0), (QList<QVariant>{false, QString::fromUtf8("网络客户端不可用")}));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file,
// not in a header.
QTEST_MAIN(tst_AppUpdateCheck)
#include "tst_AppUpdateCheck.moc"
