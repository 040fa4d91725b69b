/*
 * Checks the JSON text form of a detection result in both directions. The writer's payload is
 * matched against literal text, then fed back to the reader and compared field by field with the
 * result it came from. A second group hands the reader broken or odd text and expects default
 * values instead of a failure. The cases share no state, so their order does not matter.
 */
#include "ScreenDetectJson.h"

#include <QTest>

namespace {
// Takes an int so that a stage value outside the named ones can be built as well.
ScreenDetectResult sampleResult(int stage)
{
    ScreenDetectResult r;
    // The largest quint64, 2^64 - 1. A double would round it to 2^64, so the id survives only if
    // it travels as a string.
    r.sessionId = 18446744073709551615ull;
    r.generation = 42;
    r.scenePos = QPointF(350.5, 260);
    r.stage = ScreenDetectResultStage(stage);
    ScreenDetectCandidate a;
    a.sceneRect = QRectF(100, 80, 600, 400);
    a.source = QStringLiteral("TopLevel");
    a.score = 60.74074074074074;
    a.topLevelFallback = true;
    a.nativeWindow = 66;
    ScreenDetectCandidate b;
    b.sceneRect = QRectF(-10.25, 3.5, 0.5, 7);
    b.source = QStringLiteral("UIA");
    // Tiny but not zero: QCOMPARE compares doubles relatively, so a writer that turned this into 0
    // would fail.
    b.score = -1e-300;
    b.depth = 3;
    b.nativeWindow = 0xFFFFFFFFFFFFull;
    r.candidates = {a, b};
    return r;
}
} // namespace

class tst_ScreenDetectJson : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("stageText");
        QTest::newRow("fast") << 0 << "Fast";
        QTest::newRow("fine") << 1 << "Fine";
        QTest::newRow("stage 7 reads as fine") << 7 << "Fine";
    }
    void roundTrip()
    {
        QFETCH(int, stage);
        const ScreenDetectResult in = sampleResult(stage);
        const QString payload = ScreenDetectJson::resultToPayload(in);
        // Pins the compact form. The check works because neither source text contains a blank.
        QVERIFY(!payload.contains(QLatin1Char(' ')) && !payload.contains(QLatin1Char('\n')));
        QVERIFY(payload.contains(QStringLiteral("\"sessionId\":\"18446744073709551615\"")));
        QFETCH(QString, stageText);
        QVERIFY(payload.contains(QStringLiteral("\"stage\":\"%1\"").arg(stageText)));
        const ScreenDetectResult out = ScreenDetectJson::resultFromPayload(payload);
        QCOMPARE(out.sessionId, in.sessionId);
        QCOMPARE(out.generation, in.generation);
        QCOMPARE(out.scenePos, in.scenePos);
        // Not compared with in.stage: the row with stage 7 is written as Fine and comes back as
        // Fine.
        QCOMPARE(out.stage, stage == 0 ? ScreenDetectResultStage::Fast : ScreenDetectResultStage::Fine);
        // The sizes come first because a failed QCOMPARE leaves the function, which keeps at(i)
        // below in range.
        QCOMPARE(out.candidates.size(), in.candidates.size());
        for (int i = 0; i < in.candidates.size(); ++i) {
            const ScreenDetectCandidate& a = in.candidates.at(i);
            const ScreenDetectCandidate& b = out.candidates.at(i);
            QCOMPARE(b.sceneRect, a.sceneRect);
            QCOMPARE(b.source, a.source);
            QCOMPARE(b.score, a.score);
            QCOMPARE(b.depth, a.depth);
            QCOMPARE(b.topLevelFallback, a.topLevelFallback);
            QCOMPARE(b.nativeWindow, a.nativeWindow);
        }
    }

    void writesTheDocumentedExample()
    {
        ScreenDetectResult r;
        r.sessionId = 1;
        r.generation = 42;
        r.scenePos = QPointF(350.5, 260);
        r.stage = ScreenDetectResultStage::Fast;
        ScreenDetectCandidate c;
        c.sceneRect = QRectF(100, 80, 600, 400);
        c.source = QStringLiteral("TopLevel");
        // 600 x 400 = 240000 of 2073600 square units, times 80, is 9.259; 70 less that gives the
        // 60.74074074074074 in the text below.
        c.score = 70 - 80.0 * 240000 / (1920 * 1080);
        c.topLevelFallback = true;
        c.nativeWindow = 66;
        r.candidates = {c};
        // The literal match also pins the alphabetical key order, the quoted ids and the unset
        // depth, which is written as 0.
        QCOMPARE(ScreenDetectJson::resultToPayload(r),
                 QStringLiteral("{\"candidates\":[{\"depth\":0,\"nativeWindow\":\"66\",\"sceneRect\":{\"h\":400,\"w\":600,"
                                "\"x\":100,\"y\":80},\"score\":60.74074074074074,\"source\":\"TopLevel\","
                                "\"topLevelFallback\":true}],\"generation\":\"42\",\"scenePosX\":350.5,"
                                "\"scenePosY\":260,\"sessionId\":\"1\",\"stage\":\"Fast\"}"));
    }

    void malformed_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<quint64>("sessionId");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("candidates");
        // Text that yields no JSON object gives ids of 0, stage 1 (Fine) and no candidates.
        QTest::newRow("empty") << "" << quint64(0) << 1 << 0;
        QTest::newRow("not json") << "{sessionId:" << quint64(0) << 1 << 0;
        QTest::newRow("array") << "[1,2]" << quint64(0) << 1 << 0;
        QTest::newRow("null") << "null" << quint64(0) << 1 << 0;
        // An id is taken from a string, so the number 5 reads as 0. The stage beside it is still
        // read: one bad field does not spoil the others.
        QTest::newRow("number id") << "{\"sessionId\":5,\"stage\":\"Fast\"}" << quint64(0) << 0 << 0;
        QTest::newRow("negative id") << "{\"sessionId\":\"-1\"}" << quint64(0) << 1 << 0;
        QTest::newRow("signed id") << "{\"sessionId\":\"+7\"}" << quint64(0) << 1 << 0;
        // 2^64 is one more than quint64 can hold; it reads as 0, not as the largest value.
        QTest::newRow("overflowing id") << "{\"sessionId\":\"18446744073709551616\"}" << quint64(0) << 1 << 0;
        QTest::newRow("lower-case stage") << "{\"sessionId\":\"9\",\"stage\":\"fast\"}" << quint64(9) << 1 << 0;
        QTest::newRow("candidates not array") << "{\"candidates\":{}}" << quint64(0) << 1 << 0;
        // The number is dropped and the object kept, so one candidate is left. Its missing fields
        // must have the defaults that malformed() checks.
        QTest::newRow("mixed candidates") << "{\"candidates\":[1,{\"source\":\"UIA\"}]}" << quint64(0) << 1 << 1;
    }
    void malformed()
    {
        QFETCH(QString, payload);
        const ScreenDetectResult r = ScreenDetectJson::resultFromPayload(payload);
        QFETCH(quint64, sessionId);
        QCOMPARE(r.sessionId, sessionId);
        QFETCH(int, stage);
        QCOMPARE(int(r.stage), stage);
        QFETCH(int, candidates);
        QCOMPARE(r.candidates.size(), candidates);
        QCOMPARE(r.generation, quint64(0));
        for (const ScreenDetectCandidate& c : r.candidates) {
            QCOMPARE(c.source, QStringLiteral("UIA"));
            QCOMPARE(c.sceneRect, QRectF(0, 0, 0, 0));
            QCOMPARE(c.score, 0.0);
            QCOMPARE(c.depth, 0);
            QCOMPARE(c.topLevelFallback, false);
            QCOMPARE(c.nativeWindow, quint64(0));
        }
    }

    // Outside text reaches the reader through the bus: it must take any bytes.
    void readerTakesArbitraryText()
    {
        // Tries each proper prefix of a valid payload, then the payload with one character turned
        // into a quote, which moves the places where strings begin and end. The results are
        // ignored: the case passes if the reader returns.
        const QString base = ScreenDetectJson::resultToPayload(sampleResult(1));
        for (int cut = 0; cut < base.size(); ++cut) {
            ScreenDetectJson::resultFromPayload(base.left(cut));
            QString flipped = base;
            flipped[cut] = QChar(u'"');
            ScreenDetectJson::resultFromPayload(flipped);
        }
    }
};

// Creates no application object; these cases need no event loop.
QTEST_APPLESS_MAIN(tst_ScreenDetectJson)
#include "tst_ScreenDetectJson.moc"
