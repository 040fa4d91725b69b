/*
 * Tests the reply helpers on literal input, without a network. One table feeds whole bodies to the
 * envelope parser and checks the result, the failure kind, the message and the data together. The
 * other passes single JSON values through screenNetText to check conversion and the length cap. A
 * last test covers the null reply.
 */
#include "ScreenNetReply.h"

#include <QJsonValue>
#include <QTest>

class tst_ScreenNetReply : public QObject
{
    Q_OBJECT
private slots:
    void envelope_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("businessFailure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("dataValue");
        // Success must not write to the message, so these rows expect the caller's starting text
        // back.
        const QString keep = "untouched";
        const QString format = "Service response format error. Please try again later.";
        QTest::newRow("success with data") << QByteArray(R"({"code":0,"data":{"v":"1.0.6"}})") << true << false << keep << "1.0.6";
        QTest::newRow("success without data") << QByteArray(R"({"code":0})") << true << false << keep << "";
        // A payload of the wrong type is dropped, not treated as a failure: code 0 alone decides
        // success.
        QTest::newRow("data not an object") << QByteArray(R"({"code":0,"data":[1]})") << true << false << keep << "";
        QTest::newRow("refusal with message") << QByteArray(R"({"code":7,"message":"busy"})") << false << true << "busy" << "";
        QTest::newRow("refusal without message") << QByteArray(R"({"code":7})") << false << true
                                                 << "Service request failed. Please try again later." << "";
        // Valid JSON without a code is reported as a refusal by the service, not as a format
        // error.
        QTest::newRow("missing code") << QByteArray(R"({"data":{}})") << false << true
                                      << "Service request failed. Please try again later." << "";
        // The text "0" is not converted to a number, so it does not pass for success.
        QTest::newRow("code as text") << QByteArray(R"({"code":"0"})") << false << true
                                      << "Service request failed. Please try again later." << "";
        // Well-formed JSON, but an envelope must be an object, so it gets the same format error as
        // broken text.
        QTest::newRow("array") << QByteArray("[1,2]") << false << false << format << "";
        QTest::newRow("html error page") << QByteArray("<html>502</html>") << false << false << format << "";
        QTest::newRow("empty body") << QByteArray() << false << false << format << "";
        // 4000 characters go in and kScreenNetMaxMessageChars, 500, come out.
        const QByteArray longMessage = "{\"code\":7,\"message\":\"" + QByteArray(4000, 'm') + "\"}";
        QTest::newRow("long message is cut") << longMessage << false << true << QString(500, 'm') << "";
    }

    void envelope()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(bool, businessFailure);
        QFETCH(QString, message);
        QFETCH(QString, dataValue);
        // Each output starts with a value the parser must visibly replace or leave alone. Starting
        // gotBusiness at true proves that success and format errors reset it; on success the stale
        // "v" must go, even when the reply has no data.
        QJsonObject data{{"v", "stale"}};
        QString gotMessage = "untouched";
        bool gotBusiness = true;
        QCOMPARE(screenNetReadJsonResponse(body, data, gotMessage, gotBusiness), ok);
        QCOMPARE(gotBusiness, businessFailure);
        QCOMPARE(gotMessage, message);
        if (ok)
            QCOMPARE(data.value("v").toString(), dataValue);
        else
            QCOMPARE(data.value("v").toString(), QStringLiteral("stale")); // failures leave data alone
    }

    void serverTextIsCapped_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short text") << QJsonValue("Mia") << 8 << "Mia";
        QTest::newRow("text at the cap") << QJsonValue("12345678") << 8 << "12345678";
        QTest::newRow("text past the cap") << QJsonValue("123456789") << 8 << "12345678";
        // A character outside the basic plane is kept whole or dropped whole.
        QTest::newRow("pair across the cap") << QJsonValue(QString("1234567") + QChar(0xD83D) + QChar(0xDE00))
                                             << 8 << "1234567";
        QTest::newRow("number") << QJsonValue(4242) << 8 << "4242";
        QTest::newRow("bool") << QJsonValue(true) << 8 << "true";
        // Objects have no text form here and give an empty string, as a missing field does.
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << 8 << "";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 8 << "";
    }

    void serverTextIsCapped()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, maxChars);
        QFETCH(QString, expected);
        QJsonObject data;
        // An undefined value stands for a missing field, so nothing is inserted.
        if (!value.isUndefined())
            data.insert("field", value);
        QCOMPARE(screenNetText(data, "field", maxChars), expected);
    }

    void nullReplyGivesEmptyBody()
    {
        // The null case must be logged as well as survived: the test fails if this warning does
        // not appear.
        QTest::ignoreMessage(QtWarningMsg, "[Recorder] screenNetReplyBody aborted: reply is null");
        QCOMPARE(screenNetReplyBody(nullptr), QByteArray());
    }
};

QTEST_GUILESS_MAIN(tst_ScreenNetReply)
#include "tst_ScreenNetReply.moc"
