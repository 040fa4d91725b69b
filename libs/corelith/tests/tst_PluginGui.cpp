/*
 * Covers direct and cross-thread deletion, using QPointers that turn null to show that the object
 * is gone.
 */
#include <corelith/PluginGui.h>

#include <QPointer>
#include <QTest>
#include <QThread>

class tst_PluginGui : public QObject
{
    Q_OBJECT
private slots:
    void deletesAtOnceOnTheGuiThread()
    {
        QPointer<QObject> object = new QObject;
        opalyn::core::PluginGui::deleteQObjectOnApplicationThread(object);
        QVERIFY(object.isNull());
        // Has to be set before the call and match the warning's full text.
        QTest::ignoreMessage(QtWarningMsg, "GuiApplicationThreadDelete: object 为空，跳过销毁");
        opalyn::core::PluginGui::deleteQObjectOnApplicationThread(nullptr);
    }

    void workerBlocksUntilTheGuiThreadDeleted()
    {
        QPointer<QObject> object = new QObject;
        bool goneWhenCallReturned = false;
        QThread* worker = QThread::create([&] {
            opalyn::core::PluginGui::deleteQObjectOnApplicationThread(object.data());
            goneWhenCallReturned = object.isNull();
        });
        worker->start();
        // Keeps this thread's event loop running, which the worker's blocking call needs; going
        // straight to wait() would deadlock.
        QTRY_VERIFY(worker->isFinished());
        worker->wait();
        delete worker;
        QVERIFY(goneWhenCallReturned);
    }
};

QTEST_GUILESS_MAIN(tst_PluginGui)
#include "tst_PluginGui.moc"
