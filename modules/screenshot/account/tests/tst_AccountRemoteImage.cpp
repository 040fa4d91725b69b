/*
 * Exercises the address rules and the download limits of AccountRemoteImage against a loopback
 * server. The address table is checked first as a pure decision on URL and base, then through
 * fetch() where the base of the running program gives the same answer. The download tests use four
 * routes set up once: a good image, two oversized bodies and a slow one. Limits are lowered for
 * the tests that need them and reset after each run.
 */
#include "AccountRemoteImage.h"
#include "ApiClient.h"
#include "ScreenNetReply.h"

#include "support/LoopbackApiServer.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

// Server-named images: only over https (plain http only to this machine, and only when the API
// base is plain http to this machine), never file: or data:, and a download that grows too big
// or takes too long is stopped.
class tst_AccountRemoteImage : public QObject
{
    Q_OBJECT

    LoopbackApiServer m_server;

    static QByteArray pngBytes()
    {
        // The 8 x 8 size is what loopbackImageArrives() looks for after decoding, so the two must
        // change together.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    static bool finish(QNetworkReply* reply)
    {
        // A reply that has already finished does not emit the signal again, and waiting for it
        // would run into the timeout.
        if (reply->isFinished())
            return true;
        QSignalSpy done(reply, &QNetworkReply::finished);
        return done.wait(10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        // The server's address is known only once it listens, so the base is set after that and
        // before any client is made.
        qputenv("OPALYN_API_BASE", m_server.apiBase().toUtf8());
        m_server.route("/img/qr.png", [](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.contentType = "image/png";
            reply.body = pngBytes();
            return reply;
        });
        m_server.route("/img/huge.png", [](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.contentType = "image/png";
            // 64 KiB is four times the 16 KiB cap set in limitsStopTheDownload(), so the body is
            // well over it.
            reply.generatedLength = 64 * 1024;
            return reply;
        });
        m_server.route("/img/huge-unannounced.png", [](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.contentType = "image/png";
            reply.generatedLength = 64 * 1024;
            // Without an announced length the size cannot be judged from the headers; the download
            // has to be stopped by the bytes that arrive.
            reply.withoutLength = true;
            return reply;
        });
        m_server.route("/img/slow.png", [](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.contentType = "image/png";
            reply.body = pngBytes();
            // Far longer than the 300 ms limit of the test and shorter than the 10 seconds
            // finish() waits. The body itself is a good image, so only the time can be the reason
            // for stopping.
            reply.delayMs = 5000;
            return reply;
        });
    }

    // Runs after every test function and data row, so the small limits of one test do not reach
    // the next.
    void cleanup() { AccountRemoteImage::setLimitsForTests(0, 0); }

    void addresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("allowed");
        const QString real = "https://api.example.com/api/v1/front";
        const QString loopback = "http://127.0.0.1:9/api/v1/front";
        QTest::newRow("https") << "https://cdn.example.com/qr.png" << real << true;
        QTest::newRow("https, loopback base") << "https://cdn.example.com/qr.png" << loopback << true;
        // The same URL appears again two rows below with the loopback base and is allowed there:
        // the base decides, not the image address alone.
        QTest::newRow("http to loopback, real base") << "http://127.0.0.1:8080/qr.png" << real << false;
        QTest::newRow("http to localhost, real base") << "http://localhost/qr.png" << real << false;
        QTest::newRow("http to loopback, loopback base") << "http://127.0.0.1:8080/qr.png" << loopback << true;
        QTest::newRow("http to localhost, loopback base") << "http://localhost/qr.png" << loopback << true;
        // Being on this machine is not enough for the base; it must also be plain http.
        QTest::newRow("http to loopback, https loopback base") << "http://127.0.0.1/qr.png"
                                                               << "https://127.0.0.1/api/v1/front" << false;
        QTest::newRow("plain http elsewhere, loopback base") << "http://cdn.example.com/qr.png" << loopback << false;
        QTest::newRow("file") << "file:///etc/passwd" << loopback << false;
        // A host name of this machine does not make a file URL acceptable, since the scheme alone
        // rules it out.
        QTest::newRow("file with host") << "file://localhost/etc/passwd" << loopback << false;
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << loopback << false;
        QTest::newRow("ftp") << "ftp://cdn.example.com/qr.png" << loopback << false;
        QTest::newRow("qrc") << "qrc:/resource/about/wechat-oa-qr.png" << loopback << false;
        QTest::newRow("no scheme") << "cdn.example.com/qr.png" << loopback << false;
        QTest::newRow("empty") << "" << loopback << false;
    }

    void addresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, base);
        QFETCH(bool, allowed);
        QCOMPARE(AccountRemoteImage::isAllowedUrlFor(QUrl(url), QUrl(base)), allowed);
        // The program's base here is the loopback server's.
        if (QUrl(base).host() == "127.0.0.1" && QUrl(base).scheme() == "http")
            QCOMPARE(AccountRemoteImage::isAllowedUrl(QUrl(url)), allowed);
        // fetch() judges by the program's base, which is plain http on loopback. Rows refused only
        // because of an https base are left out, as the program's own base would allow their URLs.
        if (!allowed && base.startsWith("http://")) {
            ApiClient client;
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("remote image refused"));
            // A refused address gives a null reply and a warning. ignoreMessage() above makes the
            // warning a requirement, not just tolerated.
            QCOMPARE(AccountRemoteImage::fetch(&client, url), nullptr);
        }
    }

    void loopbackImageArrives()
    {
        ApiClient client;
        QNetworkReply* reply = AccountRemoteImage::fetch(&client, m_server.url("/img/qr.png").toString());
        QVERIFY(reply);
        QVERIFY(finish(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(QImage::fromData(AccountRemoteImage::imageBytes(reply)).size(), QSize(8, 8));
        delete reply;
    }

    void limitsStopTheDownload_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("declared size over the cap") << "/img/huge.png";
        QTest::newRow("undeclared size over the cap") << "/img/huge-unannounced.png";
        QTest::newRow("too slow") << "/img/slow.png";
    }

    void limitsStopTheDownload()
    {
        QFETCH(QString, path);
        // 16384 bytes and 300 ms: the two huge routes break the first limit and the slow route the
        // second.
        AccountRemoteImage::setLimitsForTests(16 * 1024, 300);
        ApiClient client;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("remote image aborted"));
        QNetworkReply* reply = AccountRemoteImage::fetch(&client, m_server.url(path).toString());
        QVERIFY(reply);
        QVERIFY(finish(reply));
        // The bytes that came before the stop are not handed out, so a caller cannot decode half
        // an image.
        QVERIFY(AccountRemoteImage::imageBytes(reply).isEmpty());
        delete reply;
    }
};

QTEST_GUILESS_MAIN(tst_AccountRemoteImage)
#include "tst_AccountRemoteImage.moc"
