/*
 * Checks LoopbackApiServer from the client's side, with real requests from QNetworkAccessManager.
 * One test covers the JSON envelope, the record of requests and the answer to an unknown path; the
 * other runs one route through rows that vary the source, pacing and declared length of the body.
 * Each request is waited for through a spy on finished(), which runs the event loop that the
 * client needs.
 */
#include "support/LoopbackApiServer.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

class tst_LoopbackApiServer : public QObject
{
    Q_OBJECT
private slots:
    void servesEnvelopesAndRecordsRequests()
    {
        LoopbackApiServer server;
        QVERIFY(server.listen());
        server.routeEnvelope("/api/v1/front/app/check_update", 0, {{"latestVersion", "1.0.6"}});

        QNetworkAccessManager manager;
        QNetworkRequest request(server.url("/api/v1/front/app/check_update?x=1"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = manager.post(request, QByteArray("{\"a\":1}"));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
        // The default of -1 matters: a missing code would otherwise read as 0 and pass for
        // success.
        QCOMPARE(body.value("code").toInt(-1), 0);
        QCOMPARE(body.value("data").toObject().value("latestVersion").toString(), QStringLiteral("1.0.6"));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().at(0).body, QByteArray("{\"a\":1}"));
        // The route was registered without the query and still matched, while the recorded target
        // keeps it.
        QCOMPARE(server.requests().at(0).target, QByteArray("/api/v1/front/app/check_update?x=1"));
        delete reply;

        QNetworkReply* missing = manager.get(QNetworkRequest(server.url("/nowhere")));
        QSignalSpy missingDone(missing, &QNetworkReply::finished);
        QVERIFY(missingDone.wait(5000));
        QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        delete missing;
    }

    // A generated length of -1 marks the rows that send the literal body; in the others the body
    // column is empty and only the number of bytes is checked.
    void sendsLargeTrickledAndUnsizedBodies_data()
    {
        QTest::addColumn<qint64>("generated");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<bool>("withoutLength");
        QTest::newRow("generated, 8 MB") << qint64(8 * 1024 * 1024) << QByteArray() << 0 << 0 << false;
        QTest::newRow("generated, no length") << qint64(300000) << QByteArray() << 0 << 0 << true;
        QTest::newRow("body in paced pieces") << qint64(-1) << QByteArray("abcdefghij") << 3 << 20 << false;
        QTest::newRow("body without length") << qint64(-1) << QByteArray("abcdefghij") << 0 << 0 << true;
    }

    void sendsLargeTrickledAndUnsizedBodies()
    {
        QFETCH(qint64, generated);
        QFETCH(QByteArray, body);
        QFETCH(int, chunkSize);
        QFETCH(int, intervalMs);
        QFETCH(bool, withoutLength);
        LoopbackApiServer server;
        QVERIFY(server.listen());
        server.route("/f", [=](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.generatedLength = generated;
            reply.body = body;
            reply.chunkSize = chunkSize;
            reply.chunkIntervalMs = intervalMs;
            reply.withoutLength = withoutLength;
            reply.headers = {{"X-Test", "yes"}};
            return reply;
        });
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(server.url("/f")));
        qint64 received = 0;
        int reads = 0;
        QByteArray seen;
        // Reads as the data comes, to count the arrivals. Only a literal body is kept for
        // comparison; the 8 MB of the generated row are just counted.
        connect(reply, &QNetworkReply::readyRead, this, [&] {
            const QByteArray bytes = reply->readAll();
            received += bytes.size();
            ++reads;
            if (generated < 0)
                seen += bytes;
        });
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(20000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->rawHeader("X-Test"), QByteArray("yes"));
        QCOMPARE(reply->hasRawHeader("Content-Length"), !withoutLength);
        QCOMPARE(received, generated >= 0 ? generated : body.size());
        if (generated < 0)
            QCOMPARE(seen, body);
        // Ten bytes in pieces of 3 make 3, 3, 3 and 1, so pacing has to show as at least four
        // separate reads; a body sent at once could arrive in one.
        if (intervalMs > 0)
            QVERIFY(reads >= 4);
        delete reply;
    }
};

// The network classes need an application object but no window, so the test runs without a
// display.
QTEST_GUILESS_MAIN(tst_LoopbackApiServer)
#include "tst_LoopbackApiServer.moc"
