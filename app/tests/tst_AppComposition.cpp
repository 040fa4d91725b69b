#include "AppComposition.h"

#include <QApplication>
#include <QTest>

class tst_AppComposition : public QObject
{
    Q_OBJECT
private slots:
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

        composition.stop();
        QVERIFY(!composition.eventBus());
        QVERIFY(!composition.screenDetect());
        QVERIFY(!composition.isStarted());
        composition.stop();
        QVERIFY(composition.start([] {})); // may start again after a stop
    }
};

QTEST_MAIN(tst_AppComposition)
#include "tst_AppComposition.moc"
