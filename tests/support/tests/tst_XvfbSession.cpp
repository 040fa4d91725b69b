/*
 * Starts X servers through XvfbSession and asks them, with xprop and xdpyinfo as child processes,
 * what they offer. The probes are given no display, so they inherit the DISPLAY that the session
 * sets in this process; they must run while the session object lives.
 */
#include "support/XvfbSession.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

class tst_XvfbSession : public QObject
{
    Q_OBJECT
private slots:
    void startsAPrivateServerWithAWindowManager()
    {
        // Read before the inner scope, whose end destroys the session and must put DISPLAY back.
        const QByteArray before = qgetenv("DISPLAY");
        {
            XvfbSession x;
            QVERIFY2(x.start(), qPrintable(x.errorString()));
            QCOMPARE(qgetenv("DISPLAY"), x.display().toLatin1());
            QProcess probe;
            probe.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            QVERIFY(probe.waitForFinished(5000));
            // An EWMH window manager sets this root property to a window; without one xprop
            // reports no window id.
            QVERIFY(probe.readAllStandardOutput().contains("window id"));
        }
        QCOMPARE(qgetenv("DISPLAY"), before);
    }

    void screenLayouts_data()
    {
        QTest::addColumn<QList<QSize>>("screens");
        QTest::addColumn<QStringList>("heads");
        QTest::newRow("one screen") << QList<QSize>{QSize(1024, 768)} << QStringList{"head #0: 1024x768 @ 0,0"};
        QTest::newRow("two monitors of different sizes, side by side")
            << QList<QSize>{QSize(1280, 800), QSize(1024, 768)}
            << QStringList{"head #0: 1280x800 @ 0,0", "head #1: 1024x768 @ 1280,0"};
    }

    void screenLayouts()
    {
        QFETCH(QList<QSize>, screens);
        QFETCH(QStringList, heads);
        XvfbSession x(screens);
        QVERIFY2(x.start(false), qPrintable(x.errorString()));
        QProcess probe;
        probe.start("xdpyinfo", {"-ext", "XINERAMA"});
        QVERIFY(probe.waitForFinished(5000));
        const QString info = QString::fromLocal8Bit(probe.readAllStandardOutput());
        QSize desktop(0, 0);
        // Widths add up and the tallest screen sets the height: 1280x800 beside 1024x768 gives
        // 2304x800.
        for (const QSize& size : screens)
            desktop = QSize(desktop.width() + size.width(), std::max(desktop.height(), size.height()));
        QVERIFY2(info.contains(QString("dimensions:    %1x%2 pixels").arg(desktop.width()).arg(desktop.height())),
                 qPrintable(info));
        QStringList shown;
        const QRegularExpression head("head #\\d+: \\d+x\\d+ @ \\d+,\\d+");
        for (auto it = head.globalMatch(info); it.hasNext();)
            shown << it.next().captured(0);
        // Comparing whole lists makes an extra, missing or reordered head fail too.
        QCOMPARE(shown, heads);
    }
};

QTEST_GUILESS_MAIN(tst_XvfbSession)
#include "tst_XvfbSession.moc"
