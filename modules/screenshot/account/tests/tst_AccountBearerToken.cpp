/*
 * Checks which Authorization header leaves the client for a stored, a removed and a damaged token.
 * Values are written to a settings file in a temporary root, the client sends a real request to a
 * loopback server, and the header is read from what the server recorded. The test functions share
 * one server and one root, so each sets the token it needs first.
 */
#include "ApiClient.h"
#include "LmktAccountSettings.h"

#include "support/LoopbackApiServer.h"

#include <QFile>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The stored token as the web API sees it: the provider the screenshot module installs
// decrypts it for each request, while the settings file holds only ciphertext.
class tst_AccountBearerToken : public QObject
{
    Q_OBJECT

    LoopbackApiServer m_server;
    QTemporaryDir m_root;

    QByteArray authorizationSentBy(ApiClient& client)
    {
        // The count tells a request without the header, which gives an empty result, from no
        // request at all, which gives "no request".
        const qsizetype before = m_server.requests().size();
        QNetworkReply* reply = client.postJson("/app/whoami", {{"probe", 1}}, Bearer);
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(5000);
        delete reply;
        if (m_server.requests().size() != before + 1)
            return "no request";
        return m_server.requests().last().headers.value("authorization");
    }

    // Reads the bytes directly, past LmktAccountSettings, so that the test sees what is really on
    // disk.
    QByteArray rawFile() const
    {
        QFile file(m_root.path() + QStringLiteral("/config/screenshot.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(m_server.listen());
        m_server.routeEnvelope("/api/v1/front/app/whoami", 0, {{"ok", true}});
        qputenv("OPALYN_API_BASE", m_server.apiBase().toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root.path().toUtf8());
    }

    void providerSendsTheDecryptedToken()
    {
        LmktAccountSettings::setSecret(LmktAccountSettings::kToken, QStringLiteral("tok-9b7c-bearer"));
        const QByteArray raw = rawFile();
        // The leading line break ties the match to the start of a line, so a longer key that ends
        // in the same letters does not count.
        const qsizetype line = raw.indexOf("\nlmktToken=");
        QVERIFY(line >= 0);
        // The searched text takes 11 of the 20 characters. The other 9 have room for the
        // five-character tag and an opening quote.
        QVERIFY(raw.mid(line, 20).contains("gmc1:"));
        QVERIFY(!raw.contains("tok-9b7c"));

        ApiClient client;
        client.setBearerTokenProvider([] { return LmktAccountSettings::getSecret(LmktAccountSettings::kToken); });
        QCOMPARE(authorizationSentBy(client), QByteArray("Bearer tok-9b7c-bearer"));

        // Each request asks again: a sign-out takes effect at once.
        LmktAccountSettings::removeSecret(LmktAccountSettings::kToken);
        QCOMPARE(authorizationSentBy(client), QByteArray());
    }

    void clientWithoutProviderNeverSendsTheCiphertext()
    {
        LmktAccountSettings::setSecret(LmktAccountSettings::kToken, QStringLiteral("tok-9b7c-bearer"));
        ApiClient client;
        // The test also fails if this warning does not appear, so it proves that the header was
        // left out on purpose.
        QTest::ignoreMessage(QtWarningMsg,
                             "[ScreenNet] jsonRequest skipped Authorization: token is at-rest ciphertext without provider");
        QCOMPARE(authorizationSentBy(client), QByteArray());
    }

    void damagedTokenIsNeverSent()
    {
        // The temporary QSettings is destroyed at the end of the statement, which writes the value
        // to the file before the client asks for it.
        QSettings(m_root.path() + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat)
            .setValue("account/lmktToken", QStringLiteral("gmc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
        ApiClient client;
        client.setBearerTokenProvider([] { return LmktAccountSettings::getSecret(LmktAccountSettings::kToken); });
        QCOMPARE(authorizationSentBy(client), QByteArray());
        // Reading the token through the provider also removed the key, as getSecret() does with a
        // tagged value that gives nothing.
        QVERIFY(!rawFile().contains("lmktToken"));
    }
};

QTEST_GUILESS_MAIN(tst_AccountBearerToken)
#include "tst_AccountBearerToken.moc"
