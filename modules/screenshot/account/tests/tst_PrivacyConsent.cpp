/*
 * Checks that signing in records the accepted privacy policy version in the settings file and
 * reports it to the API. A loopback server shared by all tests receives the report, while each
 * test gets its own settings root; both are passed to the code through environment variables.
 */
#include "ApiClient.h"
#include "PrivacyConsent.h"

#include "support/LoopbackApiServer.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_PrivacyConsent : public QObject
{
    Q_OBJECT

    LoopbackApiServer m_server;
    // Replaced in init(), which also deletes the previous test's directory.
    std::unique_ptr<QTemporaryDir> m_root;

    // Each call opens a new object that lives until the end of the calling statement; its
    // destruction writes pending changes to disk.
    QSettings settings() const
    {
        return QSettings(m_root->path() + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        m_server.routeEnvelope("/api/v1/front/privacy/consent", 0);
        qputenv("OPALYN_API_BASE", m_server.apiBase().toUtf8());
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root->path().toUtf8());
    }

    void everySignInRecordsAndReports()
    {
        ApiClient client;
        // A token is on offer, so the missing authorization header checked below is a property of
        // the consent request itself.
        client.setBearerTokenProvider([] { return QStringLiteral("tok"); });
        const qsizetype before = m_server.requests().size();
        for (int signIn = 1; signIn <= 2; ++signIn) {
            // Created before the call, so a request that arrives early is not missed.
            QSignalSpy received(&m_server, &LoopbackApiServer::requestReceived);
            PrivacyConsent::recordConsentOnLogin(&client);
            // Checked before waiting: the local record does not depend on the server's answer.
            QCOMPARE(settings().value("compliance/privacyPolicyVersionAccepted").toString(), QStringLiteral("v1.7"));
            QVERIFY(received.wait(5000));
        }
        QCOMPARE(m_server.requests().size(), before + 2);
        const LoopbackApiServer::Request request = m_server.requests().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/api/v1/front/privacy/consent"));
        QVERIFY(!request.headers.contains("authorization"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // Comparing whole objects also rejects additional fields.
        QCOMPARE(body, QJsonObject({{"productId", 1}, {"policyType", "privacy"}, {"policyVersion", "v1.7"}}));
        QVERIFY(PrivacyConsent::hasAcceptedCurrentPolicy());
    }

    void withoutApiClientTheRecordIsStillWritten()
    {
        // Must precede the call; Qt Test fails the test if the announced warning never appears.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] reportConsentToServer aborted: api is null");
        PrivacyConsent::recordConsentOnLogin(nullptr);
        QVERIFY(PrivacyConsent::hasAcceptedCurrentPolicy());
    }

    void acceptedVersion_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("current, blanks around") << QVariant(" v1.7 ") << true;
        QTest::newRow("older version") << QVariant("v1.6") << false;
        QTest::newRow("capital V") << QVariant("V1.7") << false;
        QTest::newRow("nothing") << QVariant() << false;
    }

    void acceptedVersion()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        // An invalid variant writes nothing, so that row tests a missing key.
        if (stored.isValid())
            settings().setValue("compliance/privacyPolicyVersionAccepted", stored);
        QCOMPARE(PrivacyConsent::hasAcceptedCurrentPolicy(), expected);
    }
};

QTEST_GUILESS_MAIN(tst_PrivacyConsent)
#include "tst_PrivacyConsent.moc"
