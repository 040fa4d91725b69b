/*
 * Runs WechatOaBrandCache against a loopback HTTP server and a temporary application folder, so
 * requests, cached settings and labels can all be checked for real. The tests of refresh() count
 * its callbacks: the first comes at once with the cached card, a second only after an answer has
 * been handled. The label tests cover text fallbacks, plain-text display and the choice between a
 * downloaded QR image and a placeholder. Tests about late answers wait on signal spies, so that
 * labels or contexts disappear while a request is under way.
 */
#include "ApiClient.h"
#include "WechatOaBrandCache.h"

#include "support/LoopbackApiServer.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QByteArray pngOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

LoopbackApiServer::Reply imageReply(const QByteArray& png, int delayMs = 0)
{
    LoopbackApiServer::Reply reply;
    reply.contentType = "image/png";
    // The type is image/png whatever the body holds, so a test can serve plain text under an image
    // type.
    reply.body = png;
    reply.delayMs = delayMs;
    return reply;
}

QColor centreColour(const QLabel& label)
{
    const QImage image = label.pixmap().toImage();
    // A label without a pixmap gives an invalid colour, so a comparison with red fails cleanly
    // instead of reading a pixel that is not there.
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// Every reply of the client, as its network manager finishes them.
std::unique_ptr<QSignalSpy> finishedReplies(ApiClient& client)
{
    // The manager has to be a child of the client already, since findChild looks it up there. The
    // spy is held by pointer because it can be neither copied nor moved.
    return std::make_unique<QSignalSpy>(client.findChild<QNetworkAccessManager*>(), &QNetworkAccessManager::finished);
}

} // namespace

class tst_WechatOaBrandCache : public QObject
{
    Q_OBJECT

    LoopbackApiServer m_server;
    // Holds the application folder of the current test; replacing it removes the former folder
    // from disk.
    std::unique_ptr<QTemporaryDir> m_root;

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(screenshot_resources);
        QVERIFY(m_server.listen());
        // The base address is known only once the server listens, and it must be in the
        // environment before the first ApiClient is made.
        qputenv("OPALYN_API_BASE", m_server.apiBase().toUtf8());
        m_server.route("/img/red.png", [](const auto&) { return imageReply(pngOf({8, 8}, Qt::red)); });
        // The delay of 300 ms lets a test overtake this answer with a faster one, or delete the
        // label before it comes.
        m_server.route("/img/slow-blue.png",
                       [](const auto&) { return imageReply(pngOf({8, 8}, Qt::blue), 300); });
        m_server.route("/img/dot.png", [](const auto&) { return imageReply(pngOf({1, 1}, Qt::red)); });
        m_server.route("/img/not-an-image", [](const auto&) { return imageReply("plain text"); });
    }

    // Runs before each test function and each data row, so every one starts with an empty cache
    // and cannot see a card stored by another.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root->path().toUtf8());
    }

    // A card with a QR code URL and a name counts as complete even without a hint. Without the
    // force argument, refresh() then reports the cached card and leaves the network alone.
    void completeCacheSendsNoRequest()
    {
        WechatOaBrandCache::saveCached({QStringLiteral("https://img.example/qr.png"), QStringLiteral("Name"), QString()});
        ApiClient client;
        QObject context;
        QList<WechatOaBrand> seen;
        WechatOaBrandCache::refresh(&client, &context, false, [&](const WechatOaBrand& b) { seen << b; });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().name, QStringLiteral("Name"));
        // A request would show up as a reply object below the client as soon as refresh() returns,
        // so no waiting is needed.
        QVERIFY(client.findChildren<QNetworkReply*>().isEmpty());
    }

    void refresh_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("expected"); // qrcodeUrl, name, hint after the answer
        QTest::addColumn<QString>("warning");      // a warning the answer must cause
        QTest::addColumn<int>("status");
        // A failed answer still causes a second callback, and that one repeats the card already
        // cached.
        const QStringList unchanged{"https://img.example/old.png", "", ""};
        const QString parseFailed = "screenNetReadJsonResponse";
        QTest::newRow("full answer")
            << LoopbackApiServer::envelope(0, {{"wechatOaQrcodeUrl", " https://img.example/new.png "},
                                               {"wechatOaName", "Lumaro"},
                                               {"wechatOaHint", "Follow us"}})
            << QStringList({"https://img.example/new.png", "Lumaro", "Follow us"}) << QString() << 200;
        // An accepted answer replaces the whole card: the old QR code URL is cleared because the
        // answer does not name one.
        QTest::newRow("only a name") << LoopbackApiServer::envelope(0, {{"wechatOaName", "Lumaro"}})
                                     << QStringList({"", "Lumaro", ""}) << QString() << 200;
        // The HTTP status is 200 here; the refusal is in the envelope's code, and it must leave
        // the cache as it was.
        QTest::newRow("refused") << LoopbackApiServer::envelope(500, {}, "busy") << unchanged << parseFailed << 200;
        QTest::newRow("not json") << QByteArray("<html>") << unchanged << parseFailed << 200;
        // The server's texts are kept only so long; an answer past the size cap is not read at all.
        QTest::newRow("long texts are cut")
            << LoopbackApiServer::envelope(0, {{"wechatOaName", QString(1000, 'n')}, {"wechatOaHint", QString(900, 'h')}})
            << QStringList({"", QString(128, 'n'), QString(500, 'h')}) << QString() << 200;
        // The name has 5,242,880 characters. Unlike the 1000 characters of the row before, which
        // are cut to 128, this body is turned down as a whole.
        QTest::newRow("5 MB name")
            << LoopbackApiServer::envelope(0, {{"wechatOaName", QString(5 * 1024 * 1024, 'n')}}) << unchanged
            << "answer over the size cap" << 200;
        // The body alone would pass as a success, so the unchanged card proves that the status is
        // looked at before the body is used.
        QTest::newRow("redirect with a success body")
            << LoopbackApiServer::envelope(0, {{"wechatOaName", "Elsewhere"}}) << unchanged << "reply refused" << 302;
    }

    void refresh()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, expected);
        QFETCH(QString, warning);
        QFETCH(int, status);
        // A cached QR code without text is not complete: the server is asked.
        WechatOaBrandCache::saveCached({QStringLiteral("https://img.example/old.png"), QString(), QString()});
        // The handler stays in the server after this function returns, so it captures its values
        // by copy. Each row registers the same path again with its own answer.
        m_server.route("/api/v1/front/client_brand", [answer, status](const auto&) {
            LoopbackApiServer::Reply reply;
            reply.body = answer;
            reply.status = status;
            if (status == 302)
                reply.headers = {{"Location", "https://elsewhere.example/client_brand"}};
            return reply;
        });

        ApiClient client;
        QObject context;
        QList<WechatOaBrand> seen;
        // An expected message that never appears fails the test, so this also proves that the
        // warning is given.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
        WechatOaBrandCache::refresh(&client, &context, false, [&](const WechatOaBrand& b) { seen << b; });
        // No event loop has run yet, so this first callback can only come from the cache.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().qrcodeUrl, QStringLiteral("https://img.example/old.png"));
        QTRY_COMPARE(seen.size(), 2);

        const QStringList actual{seen.last().qrcodeUrl, seen.last().name, seen.last().hint};
        QCOMPARE(actual, expected);
        // The card is read back from the settings to show that what was reported is also what was
        // stored.
        const WechatOaBrand cached = WechatOaBrandCache::loadCached();
        QCOMPARE(QStringList({cached.qrcodeUrl, cached.name, cached.hint}), expected);
        // The request body carries the product id and nothing more.
        QCOMPARE(QJsonDocument::fromJson(m_server.requests().last().body).object(), QJsonObject({{"productId", 1}}));
        // The settings file holds no more than the cut texts.
        QVERIFY(QFileInfo(m_root->path() + "/config/screenshot.ini").size() < 8 * 1024);
        QVERIFY(!m_server.requests().last().headers.contains("authorization"));
    }

    // Deletes the context between the arrival of the request and its answer. The forced refresh
    // makes sure that a request is sent.
    void answerAfterTheContextIsGoneIsDropped()
    {
        m_server.route("/api/v1/front/client_brand", [](const auto&) {
            LoopbackApiServer::Reply reply;
            reply.body = LoopbackApiServer::envelope(0, {{"wechatOaName", "Lumaro"}});
            reply.delayMs = 200;
            return reply;
        });
        ApiClient client;
        auto context = std::make_unique<QObject>();
        int calls = 0;
        const auto finished = finishedReplies(client);
        QSignalSpy received(&m_server, &LoopbackApiServer::requestReceived);
        WechatOaBrandCache::refresh(&client, context.get(), true, [&](const WechatOaBrand&) { ++calls; });
        // Waiting for the request first matters: the 200 ms delay then leaves time to delete the
        // context before the answer.
        QVERIFY(received.wait(5000));
        context.reset();
        QVERIFY(finished->wait(5000));
        // Gives handlers still queued behind the finished signal a chance to run before the calls
        // are counted.
        QCoreApplication::processEvents();
        // The single call is the one made at once with the cached card.
        QCOMPARE(calls, 1);
        // The answer went with its context: nothing was written either.
        QCOMPARE(WechatOaBrandCache::loadCached().name, QString());
    }

    // Null pointers are accepted even with a forced refresh: the cached card is reported once,
    // then a warning ends the call.
    void withoutApiClientOnlyTheCacheIsShown()
    {
        int calls = 0;
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] wechat OA brand refresh aborted: api or context is null");
        WechatOaBrandCache::refresh(nullptr, nullptr, true, [&](const WechatOaBrand&) { ++calls; });
        QCOMPARE(calls, 1);
    }

    // Texts are trimmed before the check for emptiness, so a name of three blanks takes the
    // fallback while " Hint " is shown as "Hint". Null labels are skipped.
    void textLabelsFallBack()
    {
        QLabel name;
        QLabel hint;
        WechatOaBrandCache::applyTextLabels(&name, &hint, {QString(), QStringLiteral("   "), QStringLiteral(" Hint ")},
                                            QStringLiteral("Fallback name"), QStringLiteral("Fallback hint"));
        QCOMPARE(name.text(), QStringLiteral("Fallback name"));
        QCOMPARE(hint.text(), QStringLiteral("Hint"));
        WechatOaBrandCache::applyTextLabels(nullptr, nullptr, {}, QString(), QString());
    }

    // A QLabel left at its default format would detect the tags and render them as rich text,
    // including the image reference.
    void serverTextsAreShownAsText()
    {
        QLabel name;
        QLabel hint;
        const QString markup = QStringLiteral("<b>Lumaro</b><img src=\"https://img.example/x.png\">");
        WechatOaBrandCache::applyTextLabels(&name, &hint, {QString(), markup, markup}, QString(), QString());
        for (QLabel* label : {&name, &hint}) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(label->text(), markup);
        }
    }

    void cardStoredWholeIsCutDownOnLoad()
    {
        {
            QSettings settings(m_root->path() + "/config/screenshot.ini", QSettings::IniFormat);
            settings.setValue("wechatOa/name", QString(200000, 'n'));
            settings.setValue("wechatOa/hint", "Follow us");
        }
        const WechatOaBrand brand = WechatOaBrandCache::loadCached();
        QCOMPARE(brand.name, QString(128, 'n'));
        QCOMPARE(brand.hint, QStringLiteral("Follow us"));
        // The file held 200000 characters of name before, so a size below 8 KB shows that loading
        // also wrote the shortened text back.
        QVERIFY(QFileInfo(m_root->path() + "/config/screenshot.ini").size() < 8 * 1024);
        QCOMPARE(WechatOaBrandCache::loadCached().name, QString(128, 'n'));
    }

    void qrImage_data()
    {
        QTest::addColumn<QString>("path"); // empty: no URL at all
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("no URL: the shipped stand-in is too small") << QString() << true;
        QTest::newRow("downloaded image") << "/img/red.png" << false;
        // This image decodes without error, but a single pixel is too small for a QR code and is
        // treated like a failure.
        QTest::newRow("downloaded 1 x 1 image") << "/img/dot.png" << true;
        QTest::newRow("not an image") << "/img/not-an-image" << true;
        // No route is registered for this path.
        QTest::newRow("not found") << "/img/missing.png" << true;
    }

    void qrImage()
    {
        QFETCH(QString, path);
        QFETCH(bool, placeholder);
        ApiClient client;
        QObject context;
        QLabel label;
        label.setText(QStringLiteral("before"));
        // An empty string stands for a card without a QR code URL, which must not turn into the
        // server's own address.
        const QString url = path.isEmpty() ? QString() : m_server.url(path).toString();
        WechatOaBrandCache::applyQrToLabel(&label, url, &client, &context, 120);
        // Size and alignment are set during the call, before any download ends, so the layout does
        // not jump later.
        QCOMPARE(label.size(), QSize(120, 120));
        QCOMPARE(label.alignment(), Qt::AlignCenter);
        // The property appears only when the outcome is settled, which makes it the signal to wait
        // for in both cases.
        QTRY_VERIFY(label.property("aboutQrPlaceholder").isValid());
        QCOMPARE(label.property("aboutQrPlaceholder").toBool(), placeholder);
        if (placeholder) {
            QCOMPARE(label.text(), QStringLiteral("QR"));
        } else {
            // The served image is 8 by 8, so this size shows that it was scaled up to the
            // requested side.
            QCOMPARE(label.pixmap().size(), QSize(120, 120));
            QCOMPARE(centreColour(label), QColor(Qt::red));
        }
    }

    // The red image asked for second arrives first. The blue one follows about 300 ms later and
    // must not replace it, as the label has moved on to another URL.
    void lateAnswerForAnEarlierUrlChangesNothing()
    {
        ApiClient client;
        QObject context;
        QLabel label;
        const auto finished = finishedReplies(client);
        WechatOaBrandCache::applyQrToLabel(&label, m_server.url("/img/slow-blue.png").toString(), &client, &context, 64);
        WechatOaBrandCache::applyQrToLabel(&label, m_server.url("/img/red.png").toString(), &client, &context, 64);
        // Both replies have to be finished before the colour is checked; after the first alone the
        // test would pass without proving anything.
        QTRY_COMPARE_WITH_TIMEOUT(finished->count(), 2, 5000);
        QCoreApplication::processEvents();
        QCOMPARE(centreColour(label), QColor(Qt::red));
    }

    // There is nothing to compare here: the test passes if handling the answer does not touch the
    // deleted label.
    void labelGoneBeforeTheAnswer()
    {
        ApiClient client;
        QObject context;
        auto label = std::make_unique<QLabel>();
        const auto finished = finishedReplies(client);
        QSignalSpy received(&m_server, &LoopbackApiServer::requestReceived);
        WechatOaBrandCache::applyQrToLabel(label.get(), m_server.url("/img/slow-blue.png").toString(), &client,
                                           &context, 64);
        QVERIFY(received.wait(5000));
        label.reset();
        QVERIFY(finished->wait(5000)); // the answer arrives and finds no label
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(tst_WechatOaBrandCache)
#include "tst_WechatOaBrandCache.moc"
