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
        QCOMPARE(body.value("code").toInt(-1), 0);
        QCOMPARE(body.value("data").toObject().value("latestVersion").toString(), QStringLiteral("1.0.6"));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().at(0).body, QByteArray("{\"a\":1}"));
        QCOMPARE(server.requests().at(0).target, QByteArray("/api/v1/front/app/check_update?x=1"));
        delete reply;

        QNetworkReply* missing = manager.get(QNetworkRequest(server.url("/nowhere")));
        QSignalSpy missingDone(missing, &QNetworkReply::finished);
        QVERIFY(missingDone.wait(5000));
        QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        delete missing;
    }
};

QTEST_GUILESS_MAIN(tst_LoopbackApiServer)
#include "tst_LoopbackApiServer.moc"
