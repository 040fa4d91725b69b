#include "AppComposition.h"

#include "AppUpdateChecker.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class tst_AppComposition : public QObject
{
    Q_OBJECT

    QTemporaryDir m_appRoot;

private slots:
    void initTestCase()
    {
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_appRoot.path().toUtf8());
    }

    void startsOnceAndStopsCleanly()
    {
        AppComposition composition;
        QVERIFY(!composition.eventBus());
        QVERIFY(composition.start([] {}));
        AppEventBus* bus = composition.eventBus();
        QVERIFY(bus);
        QVERIFY(composition.screenDetect());
        QVERIFY(composition.start([] {}));
        QCOMPARE(composition.eventBus(), bus); // nothing created the second time

        // The update checker runs its daily schedule from the start.
        AppUpdateChecker* checker = composition.appUpdateChecker();
        QVERIFY(checker);
        QVERIFY(QFileInfo::exists(m_appRoot.filePath("config/appupdate.ini")));

        composition.stop();
        QVERIFY(!composition.eventBus());
        QVERIFY(!composition.appUpdateChecker());
        QVERIFY(!composition.screenDetect());
        QVERIFY(!composition.isStarted());
        composition.stop();
        QVERIFY(composition.start([] {})); // may start again after a stop
    }
};

QTEST_MAIN(tst_AppComposition)
#include "tst_AppComposition.moc"
