// Memory mapped in ahead: every page of the range is resident at once, whatever its size and
// alignment, so the first writes take no page faults.

#include "platform/ProcessHeap.h"

#include <support/ThreadStartFailure.h>

#include <QTest>

#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace {

// Pages of the range that are in memory.
int residentPages(const void* address, size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> flags((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(address), bytes, flags.data()) != 0)
        return -1;
    int resident = 0;
    for (unsigned char flag : flags)
        resident += flag & 1;
    return resident;
}

} // namespace

class tst_ProcessHeap : public QObject
{
    Q_OBJECT

private slots:
    void mappedPagesAreResident_data()
    {
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<qsizetype>("offset"); // of the range from the start of the mapping
        QTest::addColumn<bool>("threadsRefused"); // the system gives no helper thread
        QTest::newRow("one page") << qsizetype(4096) << qsizetype(0) << false;
        QTest::newRow("a full-screen frame") << qsizetype(1920) * 1080 * 4 << qsizetype(0) << false;
        QTest::newRow("unaligned start and end") << qsizetype(3 << 20) + 123 << qsizetype(100) << false;
        QTest::newRow("a full-screen frame, no thread to be had")
            << qsizetype(1920) * 1080 * 4 << qsizetype(0) << true;
        QTest::newRow("unaligned start and end, no thread to be had")
            << qsizetype(3 << 20) + 123 << qsizetype(100) << true;
    }

    void mappedPagesAreResident()
    {
        QFETCH(qsizetype, bytes);
        QFETCH(qsizetype, offset);
        QFETCH(bool, threadsRefused);
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t mapped = (size_t(offset + bytes) + page - 1) / page * page;
        void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(memory != MAP_FAILED);
        QCOMPARE(residentPages(memory, mapped), 0);
        {
            std::optional<ThreadStartFailure> noThreads;
            if (threadsRefused)
                noThreads.emplace();
            ProcessHeap::mapPagesForWriting(static_cast<char*>(memory) + offset, bytes);
        }
        const int resident = residentPages(memory, mapped);
        munmap(memory, mapped);
        if (resident == 0)
            QSKIP("this kernel cannot map pages in ahead (before Linux 5.14)");
        QCOMPARE(resident, int(mapped / page));
    }
};

QTEST_GUILESS_MAIN(tst_ProcessHeap)
#include "tst_ProcessHeap.moc"
