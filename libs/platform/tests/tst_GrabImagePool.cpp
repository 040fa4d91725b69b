// Frame memory kept between grabs: reused while within the bound, given back above it, and
// never pulled from under an image still in use.

#include "platform/GrabImagePool.h"

#include <support/ThreadStartFailure.h>

#include <QTest>

#include <thread>
#include <vector>

// The tests follow idleBytes(), the memory the pool holds that no image is using. A buffer comes
// back when the last QImage sharing it is dropped, so assigning an empty QImage is how the tests
// hand a frame back.
class tst_GrabImagePool : public QObject
{
    Q_OBJECT

private slots:
    void keepsOneBufferWithinTheBound_data()
    {
        QTest::addColumn<QSize>("first");
        QTest::addColumn<QSize>("second");
        QTest::addColumn<qsizetype>("keptBytes");
        QTest::addColumn<qsizetype>("idleAfterFirst");
        QTest::addColumn<qsizetype>("idleWhileSecondOut");
        QTest::addColumn<qsizetype>("idleAtEnd");
        // RGB32 takes 4 bytes a pixel, so big is 8192 bytes and small is 400.
        const qsizetype big = 64 * 32 * 4, small = 10 * 10 * 4;
        QTest::newRow("same size") << QSize(64, 32) << QSize(64, 32) << big << big << qsizetype(0) << big;
        // The 400-byte frame takes the whole 8192-byte buffer, so the idle count falls to 0 while
        // it is out and returns to the full 8192 afterwards.
        QTest::newRow("smaller frame uses the larger buffer")
            << QSize(64, 32) << QSize(10, 10) << qsizetype(1 << 20) << big << qsizetype(0) << big;
        // The idle 400 bytes are too few for the second frame and stay idle while it is out. When
        // its 8192 bytes come back, only the larger buffer is kept.
        QTest::newRow("larger frame gets new memory, then replaces the idle buffer")
            << QSize(10, 10) << QSize(64, 32) << qsizetype(1 << 20) << small << small << big;
        // The bound is 8191, one byte less than the frame needs, so the buffer is freed as soon as
        // the image is dropped.
        QTest::newRow("above the bound nothing is kept")
            << QSize(64, 32) << QSize(64, 32) << big - 1 << qsizetype(0) << qsizetype(0) << qsizetype(0);
        QTest::newRow("no bound") << QSize(8, 8) << QSize(8, 8) << qsizetype(0) << qsizetype(0) << qsizetype(0)
                                  << qsizetype(0);
    }

    void keepsOneBufferWithinTheBound()
    {
        QFETCH(QSize, first);
        QFETCH(QSize, second);
        QFETCH(qsizetype, keptBytes);
        QFETCH(qsizetype, idleAfterFirst);
        QFETCH(qsizetype, idleWhileSecondOut);
        QFETCH(qsizetype, idleAtEnd);

        GrabImagePool pool(keptBytes);
        QCOMPARE(pool.idleBytes(), qsizetype(0));
        QImage a = pool.take(first);
        QCOMPARE(a.size(), first);
        QCOMPARE(a.format(), QImage::Format_RGB32);
        a.fill(Qt::red);
        // constBits does not detach, so this is the address of the pool's buffer. It is only
        // compared later, never read through.
        const uchar* firstMemory = a.constBits();
        a = QImage();
        QCOMPARE(pool.idleBytes(), idleAfterFirst);

        QImage b = pool.take(second);
        QCOMPARE(b.size(), second);
        QCOMPARE(pool.idleBytes(), idleWhileSecondOut);
        // Idle memory that went to 0 must have been handed out again, so the address has to be the
        // same. In the row with the larger second frame the old buffer stays idle and there is
        // nothing to compare.
        if (idleAfterFirst > 0 && idleWhileSecondOut == 0)
            QCOMPARE(b.constBits(), firstMemory);
        // Every pixel can be written and read back, whatever buffer it came from.
        b.fill(Qt::blue);
        QCOMPARE(b.pixel(second.width() - 1, second.height() - 1), qRgb(0, 0, 255));
        b = QImage();
        QCOMPARE(pool.idleBytes(), idleAtEnd);
        pool.release();
        QCOMPARE(pool.idleBytes(), qsizetype(0));
    }

    // Memory made ready ahead serves the next frame of that size or smaller; above the bound,
    // nothing is made.
    void reservedMemoryServesTheNextFrame_data()
    {
        QTest::addColumn<QSize>("reserved");
        QTest::addColumn<QSize>("taken");
        QTest::addColumn<qsizetype>("keptBytes");
        QTest::addColumn<qsizetype>("idleAfterReserve");
        QTest::newRow("same size") << QSize(64, 32) << QSize(64, 32) << qsizetype(1 << 20) << qsizetype(64 * 32 * 4);
        // The reserved buffer goes out whole, without leaving the unused rest behind as idle
        // memory.
        QTest::newRow("smaller frame") << QSize(64, 32) << QSize(10, 10) << qsizetype(1 << 20) << qsizetype(64 * 32 * 4);
        QTest::newRow("above the bound") << QSize(64, 32) << QSize(64, 32) << qsizetype(64 * 32 * 4 - 1) << qsizetype(0);
        // A default QSize is invalid, -1 by -1; reserving it must do nothing and leave the next
        // take working.
        QTest::newRow("empty size") << QSize() << QSize(8, 8) << qsizetype(1 << 20) << qsizetype(0);
    }

    void reservedMemoryServesTheNextFrame()
    {
        QFETCH(QSize, reserved);
        QFETCH(QSize, taken);
        QFETCH(qsizetype, keptBytes);
        QFETCH(qsizetype, idleAfterReserve);
        GrabImagePool pool(keptBytes);
        pool.reserve(reserved);
        QCOMPARE(pool.idleBytes(), idleAfterReserve);
        QImage frame = pool.take(taken);
        QCOMPARE(frame.size(), taken);
        // Zero in every row: either the reserved buffer is now in use, or none was made and the
        // frame got new memory.
        QCOMPARE(pool.idleBytes(), qsizetype(0));
        frame.fill(Qt::blue);
        QCOMPARE(frame.pixel(taken.width() - 1, taken.height() - 1), qRgb(0, 0, 255));
    }

    // A full-screen frame's memory is mapped by helper threads; when the system gives none, the
    // frame is still made, whole and writable, instead of the program ending.
    void framesComeWithoutHelperThreads_data()
    {
        QTest::addColumn<bool>("reserveFirst");
        QTest::newRow("taken") << false;
        QTest::newRow("reserved, then taken") << true;
    }

    void framesComeWithoutHelperThreads()
    {
        QFETCH(bool, reserveFirst);
        const QSize screen(1920, 1080);
        // The bound is 64 MiB and the frame needs 1920 * 1080 * 4 = 8294400 bytes, so the reserved
        // buffer is not turned away for its size.
        GrabImagePool pool(qsizetype(64) << 20);
        QImage frame;
        {
            // Lives for this block only, so that reserve and take both run under it while the
            // frame is checked after it has gone.
            ThreadStartFailure noThreads;
            if (reserveFirst)
                pool.reserve(screen);
            frame = pool.take(screen);
            // One core maps alone and asks for no helper.
            QVERIFY(ThreadStartFailure::refusedStarts() > 0 || std::thread::hardware_concurrency() < 2);
        }
        QCOMPARE(frame.size(), screen);
        frame.fill(Qt::blue);
        // The last pixel lies at the far end of the memory, so it shows that the frame is there in
        // full.
        QCOMPARE(frame.pixel(screen.width() - 1, screen.height() - 1), qRgb(0, 0, 255));
    }

    void imageInUseKeepsItsMemory()
    {
        GrabImagePool pool(1 << 20);
        QImage frame = pool.take(QSize(32, 32));
        frame.fill(Qt::green);
        QImage copy = frame; // shares the memory, as the pixmap and the detection do
        // The copy still holds the buffer, so dropping the first image gives nothing back, and the
        // next take has to find other memory.
        frame = QImage();
        QCOMPARE(pool.idleBytes(), qsizetype(0));
        QImage other = pool.take(QSize(32, 32));
        QVERIFY(other.constBits() != copy.constBits());
        other.fill(Qt::black);
        QCOMPARE(copy.pixel(31, 31), qRgb(0, 255, 0));
        copy = QImage();
        other = QImage();
        // Two buffers of 4096 bytes have come back, but only one is kept.
        QCOMPARE(pool.idleBytes(), qsizetype(32 * 32 * 4));
    }

    void imagesOutliveThePool()
    {
        // Declared outside the block so that the pool is destroyed first, while the image still
        // uses a buffer from it.
        QImage frame;
        {
            GrabImagePool pool(1 << 20);
            frame = pool.take(QSize(16, 16));
            frame.fill(Qt::white);
        }
        QCOMPARE(frame.pixel(15, 15), qRgb(255, 255, 255));
        frame = QImage(); // frees the buffer; the sanitizers and valgrind see no leak
    }

    void imagesGoBackFromOtherThreads()
    {
        GrabImagePool pool(1 << 20);
        std::vector<QImage> frames;
        // All eight frames are out at once, so each has its own buffer. Their widths run from 16
        // to 23.
        for (int i = 0; i < 8; ++i)
            frames.push_back(pool.take(QSize(16 + i, 16)));
        std::vector<std::thread> threads;
        // The image is moved, not copied, so the thread holds the last reference and the buffer
        // goes back to the pool on that thread.
        for (QImage& frame : frames)
            threads.emplace_back([image = std::move(frame)]() mutable { image = QImage(); });
        // Joined before the count is read, as until then buffers may still be on their way back.
        // The largest is 23 * 16 * 4 = 1472 bytes, whichever thread finishes last.
        for (std::thread& t : threads)
            t.join();
        // The largest buffer stays.
        QCOMPARE(pool.idleBytes(), qsizetype(23 * 16 * 4));
    }
};

QTEST_GUILESS_MAIN(tst_GrabImagePool)
#include "tst_GrabImagePool.moc"
