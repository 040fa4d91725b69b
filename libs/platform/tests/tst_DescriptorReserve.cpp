#include "platform/DescriptorReserve.h"
#include "platform/WorkThread.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// The count of descriptors the process may still open, and the reserve held back for the message
// that says they have run out, against the real limit of this process.
class tst_DescriptorReserve : public QObject
{
    Q_OBJECT

    rlimit m_limit{};

    // Lowers the soft limit to leave `room` descriptors free (the lowest limit that does: the
    // open descriptors need not be numbered without gaps).
    void leaveRoom(int room)
    {
        rlimit lower = m_limit;
        for (lower.rlim_cur = 1; lower.rlim_cur <= m_limit.rlim_cur; ++lower.rlim_cur) {
            QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lower), 0);
            if (DescriptorReserve::available() >= room)
                return;
        }
    }

private slots:
    void init()
    {
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &m_limit), 0);
        QVERIFY(m_limit.rlim_cur != RLIM_INFINITY);
    }
    void cleanup()
    {
        DescriptorReserve::release();
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
    }

    // Work a window starts (a recognition, the finishing of a recording) is refused a few
    // descriptors short, so that its caller says why, instead of failing somewhere inside.
    void workStartsOnlyWithDescriptorsToSpare()
    {
        QSemaphore ran;
        leaveRoom(2);
        QVERIFY(!WorkThread::start([&ran] { ran.release(); }));
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
        QVERIFY(WorkThread::start([&ran] { ran.release(); }));
        QVERIFY(ran.tryAcquire(1, 10000));
        QCOMPARE(ran.available(), 0);
    }

    void eachOpenFileCounts()
    {
        const int before = DescriptorReserve::available();
        QVERIFY(before > 10);
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QCOMPARE(DescriptorReserve::available(), before - 1);
        ::close(fd);
        QCOMPARE(DescriptorReserve::available(), before);
    }

    void theReserveIsHeldOnceAndGivenBack()
    {
        const int before = DescriptorReserve::available();
        DescriptorReserve::hold();
        DescriptorReserve::hold();
        QCOMPARE(DescriptorReserve::held(), DescriptorReserve::size());
        QCOMPARE(DescriptorReserve::available(), before - DescriptorReserve::size());
        DescriptorReserve::release();
        QCOMPARE(DescriptorReserve::held(), 0);
        QCOMPARE(DescriptorReserve::available(), before);
    }

    // What a running Qt thread with its event loop holds is what the checks count for it.
    void aNewThreadTakesItsShare()
    {
        const int before = DescriptorReserve::available();
        QThread thread;
        QSemaphore running;
        QObject::connect(&thread, &QThread::started, &thread, [&running] { running.release(); }, Qt::DirectConnection);
        thread.start();
        QVERIFY(running.tryAcquire(1, 10000));
        const int taken = before - DescriptorReserve::available();
        thread.quit();
        QVERIFY(thread.wait(10000));
        QVERIFY2(taken >= 1 && taken <= DescriptorReserve::kPerThread, qPrintable(QString::number(taken)));
        QCOMPARE(DescriptorReserve::available(), before);
    }

    // With room for some threads and not for more, the check says so.
    void enoughForCountsThreads()
    {
        leaveRoom(3 + 2 * DescriptorReserve::kPerThread);
        QVERIFY(DescriptorReserve::enoughFor(3, 2));
        QVERIFY(!DescriptorReserve::enoughFor(3, 3));
        QVERIFY(!DescriptorReserve::enoughFor(4 + 2 * DescriptorReserve::kPerThread, 0));
    }

    // Near the limit the reserve takes what there is; at the limit nothing more can be counted.
    void atTheLimit()
    {
        leaveRoom(1);
        QCOMPARE(DescriptorReserve::available(), 1);
        DescriptorReserve::hold();
        QCOMPARE(DescriptorReserve::held(), 1);
        QCOMPARE(DescriptorReserve::available(), 0);
        DescriptorReserve::release();
        QCOMPARE(DescriptorReserve::available(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_DescriptorReserve)
#include "tst_DescriptorReserve.moc"
