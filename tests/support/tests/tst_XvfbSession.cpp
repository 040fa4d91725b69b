#include "support/XvfbSession.h"

#include <QProcess>
#include <QTest>

class tst_XvfbSession : public QObject
{
    Q_OBJECT
private slots:
    void startsAPrivateServerWithAWindowManager()
    {
        const QByteArray before = qgetenv("DISPLAY");
        {
            XvfbSession x;
            QVERIFY2(x.start(), qPrintable(x.errorString()));
            QCOMPARE(qgetenv("DISPLAY"), x.display().toLatin1());
            QProcess probe;
            probe.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            QVERIFY(probe.waitForFinished(5000));
            QVERIFY(probe.readAllStandardOutput().contains("window id"));
        }
        QCOMPARE(qgetenv("DISPLAY"), before);
    }
};

QTEST_GUILESS_MAIN(tst_XvfbSession)
#include "tst_XvfbSession.moc"
