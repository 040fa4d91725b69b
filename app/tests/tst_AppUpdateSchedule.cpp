/*
 * Runs AppUpdateChecker with a fixed clock and a fixed "drawn" time of day, so that the next check
 * can be worked out to the millisecond. A loopback server answers the check and counts the
 * requests; the schedule lives in an ini file under a new root for each test or row. A test
 * prepares that file, sets clock and draw, starts the checker, then compares requests, stored
 * values and the daily timer. The root must be set before the checker is made, and clock and draw
 * before it starts.
 */
#include "AppUpdateChecker.h"

#include <ApiClient.h>

#include "support/LoopbackApiServer.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString kCheckPath = QStringLiteral("/api/v1/front/app/check_update");
const QDateTime kNow(QDate(2024, 5, 14), QTime(12, 0));

} // namespace

class tst_AppUpdateSchedule : public QObject
{
    Q_OBJECT

    LoopbackApiServer m_server;
    QTemporaryDir m_roots;
    int m_rootCount = 0;

    // Each test gets its own schedule file.
    QString freshScheduleFile()
    {
        // Only the path is made up here, nothing is created on disk, so a test that writes nothing
        // starts without a schedule.
        const QString root = m_roots.filePath(QString::number(++m_rootCount));
        qputenv("OPALYN_CI_TEST_APP_ROOT", root.toUtf8());
        return root + "/config/appupdate.ini";
    }

    // Counts since the server started, over all tests, so callers compare with a count taken
    // before their own start.
    int checkRequests() const
    {
        int count = 0;
        for (const LoopbackApiServer::Request& request : m_server.requests())
            count += request.target == kCheckPath.toUtf8() ? 1 : 0;
        return count;
    }

    static QTimer* dailyTimer(const AppUpdateChecker& checker)
    {
        // Anything but exactly one timer gives null, so a checker that adds a second timer on a
        // later start fails the test.
        const QList<QTimer*> timers = checker.findChildren<QTimer*>("dailyTimer");
        return timers.size() == 1 ? timers.first() : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        // The server offers the same version that is set for the application below, so no answer
        // announces a newer one.
        m_server.routeEnvelope(kCheckPath, 0, {{"app", QJsonObject{{"latestVersion", "1.0.5"}}}});
        // The address is known only once the server listens.
        qputenv("OPALYN_API_BASE", m_server.apiBase().toUtf8());
        QCoreApplication::setApplicationVersion("1.0.5");
    }

    void startPlansTheNextCheck_data()
    {
        QTest::addColumn<QString>("lastCheckDate");
        QTest::addColumn<QVariant>("nextCheckAt");
        QTest::addColumn<QTime>("drawn");
        QTest::addColumn<bool>("checksNow");
        QTest::addColumn<QDateTime>("plannedAt");

        const QString today = kNow.date().toString(Qt::ISODate);
        const QString yesterday = kNow.date().addDays(-1).toString(Qt::ISODate);
        const QDateTime tomorrow8(kNow.date().addDays(1), QTime(8, 0));
        // 08:00 has passed at noon and no check is on record, so one runs now and the next is 20
        // hours away.
        QTest::newRow("no file, drawn time passed") << QString() << QVariant() << QTime(8, 0) << true << tomorrow8;
        // With no record either, but a drawn time still to come, the first check waits for 18:30
        // and no date is stored yet.
        QTest::newRow("no file, drawn time later today")
            << QString() << QVariant() << QTime(18, 30) << false << QDateTime(kNow.date(), QTime(18, 30));
        // The drawn 08:00 would lead to tomorrow, so a plan for 14:00 today proves that the stored
        // time was kept.
        QTest::newRow("planned time two hours ahead survives a restart")
            << today << QVariant(kNow.addSecs(7200)) << QTime(8, 0) << false << kNow.addSecs(7200);
        // The plan for 11:00 was missed, but today's check is already done: nothing runs now, only
        // a new time is drawn.
        QTest::newRow("planned time passed, drawn time passed") << today << QVariant(kNow.addSecs(-3600))
                                                                << QTime(9, 0) << false
                                                                << QDateTime(kNow.date().addDays(1), QTime(9, 0));
        QTest::newRow("planned time passed, drawn time later today")
            << today << QVariant(kNow.addSecs(-3600)) << QTime(15, 0) << false << QDateTime(kNow.date(), QTime(15, 0));
        QTest::newRow("checked yesterday, checks today")
            << yesterday << QVariant(kNow.addSecs(-7200)) << QTime(8, 0) << true << tomorrow8;
        // The missed day is made up for at once, yet the stored 14:00 stays, so two checks can
        // fall on one day.
        QTest::newRow("checked yesterday, checks today and keeps a time planned later today")
            << yesterday << QVariant(kNow.addSecs(7200)) << QTime(8, 0) << true << kNow.addSecs(7200);
        QTest::newRow("planned time years ahead is drawn anew")
            << today << QVariant(QDateTime(QDate(2100, 1, 1), QTime(0, 0))) << QTime(15, 0) << false
            << QDateTime(kNow.date(), QTime(15, 0));
        // 25 hours ahead is 13:00 tomorrow. A stored time is kept only within a day, so a wrong
        // clock or file cannot put checks off for long.
        QTest::newRow("planned time more than a day ahead is drawn anew")
            << today << QVariant(kNow.addSecs(25 * 3600)) << QTime(8, 0) << false << tomorrow8;
        QTest::newRow("unreadable planned time") << today << QVariant(QStringLiteral("soon")) << QTime(13, 0) << false
                                                 << QDateTime(kNow.date(), QTime(13, 0));
        // Text without a time zone is read as local time, so it equals the 14:00 built from kNow.
        QTest::newRow("planned time written by hand")
            << today << QVariant(QStringLiteral("2024-05-14T14:00:00")) << QTime(8, 0) << false
            << QDateTime(kNow.date(), QTime(14, 0));
    }

    void startPlansTheNextCheck()
    {
        QFETCH(QString, lastCheckDate);
        QFETCH(QVariant, nextCheckAt);
        QFETCH(QTime, drawn);
        QFETCH(bool, checksNow);
        QFETCH(QDateTime, plannedAt);

        const QString file = freshScheduleFile();
        {
            // The inner block ends the life of this QSettings, which writes the file before the
            // checker reads it.
            QSettings settings(file, QSettings::IniFormat);
            // An empty row value leaves the key out altogether, which is not the same as storing
            // an empty text.
            if (!lastCheckDate.isEmpty())
                settings.setValue("check/lastCheckDate", lastCheckDate);
            if (nextCheckAt.isValid())
                settings.setValue("check/nextCheckAt", nextCheckAt);
        }

        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        QCOMPARE(checker.dailySettingsPath(), file);
        checker.setClock([] { return kNow; });
        checker.setTimeOfDayDraw([drawn] { return drawn; });
        // The spy is connected before the start, so that no signal can be missed.
        QSignalSpy completed(&checker, &AppUpdateChecker::checkCompleted);
        const int before = checkRequests();

        checker.startDailyChecker();

        if (checksNow)
            QVERIFY(completed.wait(10000));
        QCOMPARE(checkRequests() - before, checksNow ? 1 : 0);
        const QSettings settings(file, QSettings::IniFormat);
        // Without a check the stored date must stay as it was, also when it was absent.
        QCOMPARE(settings.value("check/lastCheckDate").toString(),
                 checksNow ? kNow.date().toString(Qt::ISODate) : lastCheckDate);
        QCOMPARE(settings.value("check/nextCheckAt").toDateTime(), plannedAt);
        QTimer* timer = dailyTimer(checker);
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QVERIFY(timer->isSingleShot());
        // For tomorrow at 08:00 this is 20 hours, 72,000,000 ms, which still fits the timer's int.
        QCOMPARE(qint64(timer->interval()), kNow.msecsTo(plannedAt));
    }

    void plannedCheckRunsAndPlansTheNext()
    {
        freshScheduleFile();
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        // Clock and drawn time are captured by reference, so the assignments further down move the
        // checker's time as well.
        QDateTime clock = kNow;
        QTime drawn(14, 0);
        checker.setClock([&clock] { return clock; });
        checker.setTimeOfDayDraw([&drawn] { return drawn; });
        checker.startDailyChecker();
        checker.startDailyChecker(); // schedules again, with the same timer
        QTimer* timer = dailyTimer(checker);
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 2 * 3600 * 1000);

        // The timer fires at 14:00; the time drawn next (10:00) has passed, so tomorrow.
        clock = QDateTime(kNow.date(), QTime(14, 0));
        // Both values must change before the timer fires, as the next plan is made from them.
        drawn = QTime(10, 0);
        const int before = checkRequests();
        QSignalSpy completed(&checker, &AppUpdateChecker::checkCompleted);
        // Fires the timer by name instead of waiting two hours; the signal is private to QTimer
        // and cannot be emitted from here.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QVERIFY(completed.wait(10000));
        QCOMPARE(checkRequests(), before + 1);
        QCOMPARE(completed.first(), (QList<QVariant>{true, QString()}));
        QCOMPARE(dailyTimer(checker), timer);
        // From 14:00 today to 10:00 tomorrow: 20 hours, counted from the moved clock and not from
        // kNow.
        QCOMPARE(qint64(timer->interval()), clock.msecsTo(QDateTime(kNow.date().addDays(1), QTime(10, 0))));
    }

    void unwritableScheduleChecksOnceAndWaitsForTomorrow()
    {
        // A file we cannot write must not turn into a check loop.
        const QString file = freshScheduleFile();
        QVERIFY(QDir().mkpath(file)); // a folder where the file should be
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        checker.setClock([] { return kNow; });
        checker.setTimeOfDayDraw([] { return QTime(8, 0); });
        QSignalSpy completed(&checker, &AppUpdateChecker::checkCompleted);
        const int before = checkRequests();
        checker.startDailyChecker();
        QVERIFY(completed.wait(10000));
        QCOMPARE(checkRequests(), before + 1);
        QTimer* timer = dailyTimer(checker);
        QVERIFY(timer && timer->isActive());
        // The plan cannot be stored, so the timer alone carries it to tomorrow.
        QCOMPARE(qint64(timer->interval()), kNow.msecsTo(QDateTime(kNow.date().addDays(1), QTime(8, 0))));
    }
};

QTEST_MAIN(tst_AppUpdateSchedule)
#include "tst_AppUpdateSchedule.moc"
