#include "ScreenNetReply.h"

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
        const QString keep = "untouched";
        const QString format = "Service response format error. Please try again later.";
        QTest::newRow("success with data") << QByteArray(R"({"code":0,"data":{"v":"1.0.6"}})") << true << false << keep << "1.0.6";
        QTest::newRow("success without data") << QByteArray(R"({"code":0})") << true << false << keep << "";
        QTest::newRow("data not an object") << QByteArray(R"({"code":0,"data":[1]})") << true << false << keep << "";
        QTest::newRow("refusal with message") << QByteArray(R"({"code":7,"message":"busy"})") << false << true << "busy" << "";
        QTest::newRow("refusal without message") << QByteArray(R"({"code":7})") << false << true
                                                 << "Service request failed. Please try again later." << "";
        QTest::newRow("missing code") << QByteArray(R"({"data":{}})") << false << true
                                      << "Service request failed. Please try again later." << "";
        QTest::newRow("code as text") << QByteArray(R"({"code":"0"})") << false << true
                                      << "Service request failed. Please try again later." << "";
        QTest::newRow("array") << QByteArray("[1,2]") << false << false << format << "";
        QTest::newRow("html error page") << QByteArray("<html>502</html>") << false << false << format << "";
        QTest::newRow("empty body") << QByteArray() << false << false << format << "";
    }

    void envelope()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(bool, businessFailure);
        QFETCH(QString, message);
        QFETCH(QString, dataValue);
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

    void nullReplyGivesEmptyBody()
    {
        QTest::ignoreMessage(QtWarningMsg, "[Recorder] screenNetReplyBody aborted: reply is null");
        QCOMPARE(screenNetReplyBody(nullptr), QByteArray());
    }
};

QTEST_GUILESS_MAIN(tst_ScreenNetReply)
#include "tst_ScreenNetReply.moc"
