/*
 * Exercises SingleInstanceGuard from both sides within one process: the lock that makes one guard
 * primary, and the local socket over which a later start reaches it. All tests share one private
 * runtime folder set up at the start, so a lock or socket left by one test is met by the next. A
 * guard has to become primary before its server is started, and its answers depend on the event
 * loop, which is why the tests wait instead of checking at once. Later tests load the server with
 * idle clients, then close it and expect it to listen again.
 */
#include "SingleInstanceGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

int openDescriptors()
{
    // QDir::System is needed because sockets and pipes are not regular files. The descriptor that
    // lists the folder may be counted too, so compare two results rather than trust one.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// Sets the soft limit of open files; returns the previous one.
rlim_t setOpenFileLimit(rlim_t soft)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t previous = limit.rlim_cur;
    // The soft limit cannot go above the hard one, so a larger request is cut down to it.
    limit.rlim_cur = qMin(soft, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
    return previous;
}

// Idle clients: they connect and never send anything.
std::vector<std::unique_ptr<QLocalSocket>> connectIdleClients(int count)
{
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<QLocalSocket>());
        // The connection is not awaited here; callers run the event loop and watch the states. The
        // clients stay connected only as long as the returned vector lives.
        clients.back()->connectToServer(SingleInstanceGuard::serverName());
    }
    return clients;
}

int countInState(const std::vector<std::unique_ptr<QLocalSocket>>& clients, QLocalSocket::LocalSocketState state)
{
    int count = 0;
    for (const auto& client : clients)
        count += client->state() == state ? 1 : 0;
    return count;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure. The bytes reach the disk when the QFile is destroyed on
    // return.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class tst_SingleInstanceGuard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;

    // Sends the chunks over one connection. The result is false only when connecting failed, and
    // the waits run the event loop so that a guard in this same process can read.
    static bool send(const QList<QByteArray>& chunks)
    {
        QLocalSocket socket;
        socket.connectToServer(SingleInstanceGuard::serverName());
        if (!socket.waitForConnected(1000))
            return false;
        for (const QByteArray& chunk : chunks) {
            socket.write(chunk);
            socket.waitForBytesWritten(1000);
            QTest::qWait(100); // let each chunk arrive as its own read
        }
        socket.disconnectFromServer();
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        // The XDG specification wants the runtime folder open to its owner alone, mode 0700.
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        // The flood below holds over a thousand client sockets in this process.
        rlimit limit{};
        // The limit is only ever raised here; one that is already 4096 or more is kept.
        getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_cur < 4096)
            setOpenFileLimit(4096);
    }

    void onlyOneGuardBecomesPrimary()
    {
        QVERIFY(SingleInstanceGuard::lockFilePath().startsWith(m_runtime.path()));
        SingleInstanceGuard first;
        QVERIFY(first.tryBecomePrimary());
        QVERIFY(first.tryBecomePrimary()); // already ours, no second lock
        SingleInstanceGuard second;
        QVERIFY(!second.tryBecomePrimary());
        // The first guard holds the lock but startIpcServer was not called, so there is no server
        // to connect to.
        QVERIFY(!second.notifyPrimaryInstance()); // nobody listens yet
    }

    void lockIsReleasedWithTheGuard()
    {
        {
            // The inner scope destroys the first guard before the next one tries.
            SingleInstanceGuard first;
            QVERIFY(first.tryBecomePrimary());
        }
        SingleInstanceGuard next;
        QVERIFY(next.tryBecomePrimary());
    }

    void leftoverOfAnotherUserInTheSharedTempFolderDoesNotMatter()
    {
        QTemporaryDir sharedTemp;
        // TMPDIR points the temporary folder at one holding a foreign lock file; the guard must
        // become primary regardless of it.
        qputenv("TMPDIR", sharedTemp.path().toUtf8());
        QFile foreign(sharedTemp.filePath("lmscreen-lmkt.singleinstance.lock"));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write("1\nLMScreen\nother-host\n");
        foreign.close();
        SingleInstanceGuard guard;
        QVERIFY(guard.tryBecomePrimary());
        qunsetenv("TMPDIR");
    }

    void messagesRaiseTheSignal_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<int>("expected");
        // The expected number counts reads that contain the message, not messages: two in one
        // chunk raise one signal, two chunks sent 100 ms apart raise two.
        QTest::newRow("the client's message") << QList<QByteArray>{"already-running\n"} << 1;
        QTest::newRow("inside other text") << QList<QByteArray>{"xx already-running yy"} << 1;
        QTest::newRow("two in one read") << QList<QByteArray>{"already-running\nalready-running\n"} << 1;
        QTest::newRow("two reads") << QList<QByteArray>{"already-running\n", "already-running\n"} << 2;
        QTest::newRow("anything else") << QList<QByteArray>{"hello"} << 0;
    }

    void messagesRaiseTheSignal()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(int, expected);
        SingleInstanceGuard guard;
        QVERIFY(guard.tryBecomePrimary());
        guard.startIpcServer();
        QSignalSpy spy(&guard, &SingleInstanceGuard::secondInstanceDetected);
        QVERIFY(send(chunks));
        // Leaves time for a surplus signal, without which the row expecting 0 would prove little.
        QTest::qWait(200);
        QCOMPARE(spy.size(), expected);
    }

    void notifyReachesAListeningPrimaryAndLeftoverServersAreCleared()
    {
        {
            // A crashed process leaves its socket file behind.
            QLocalServer stale;
            QVERIFY(stale.listen(SingleInstanceGuard::serverName()));
        }
        SingleInstanceGuard primary;
        QVERIFY(primary.tryBecomePrimary());
        primary.startIpcServer();
        QSignalSpy spy(&primary, &SingleInstanceGuard::secondInstanceDetected);
        SingleInstanceGuard second;
        QVERIFY(second.notifyPrimaryInstance());
        // wait() counts only signals raised after it starts, so the message has to be handled in
        // this event loop run.
        QVERIFY(spy.wait(2000));
    }

    void leftoverLocksAreRecovered_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("ageSeconds"); // negative: modified in the future
        QTest::addColumn<bool>("readOnly");
        const QByteArray processName = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
        QTest::newRow("empty, just written") << QByteArray() << 0 << false;
        QTest::newRow("empty, old") << QByteArray() << 3600 << false;
        QTest::newRow("5 MB of garbage") << QByteArray(5 * 1024 * 1024, '\xff') << 0 << false;
        QTest::newRow("a dead process") << QByteArray("999999999\nLMScreen\n" + host + "\n") << 0 << false;
        // The process id, name, host and boot all match a running process, so the content alone
        // cannot show that the lock is stale; only the missing hold on the file can.
        QTest::newRow("names a live process of ours that does not hold it")
            << QByteArray(ownPid + "\n" + processName + "\n" + host + "\n" + QSysInfo::machineUniqueId() + "\n"
                          + QSysInfo::bootUniqueId() + "\n")
            << 0 << false;
        QTest::newRow("another host, fresh") << QByteArray("42\nLMScreen\nelsewhere\n") << 0 << false;
        QTest::newRow("modified a day ahead") << QByteArray("1\n") << -86400 << false;
        QTest::newRow("read-only") << QByteArray("7\n") << 0 << true;
    }

    void leftoverLocksAreRecovered()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, ageSeconds);
        QFETCH(bool, readOnly);
        const QString path = SingleInstanceGuard::lockFilePath();
        QVERIFY(writeFile(path, content));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The sign is turned round: 3600 gives an hour ago, -86400 gives this time tomorrow.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        file.close();
        // Write permission goes last, because setting the time needs the file open for writing.
        if (readOnly)
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));

        SingleInstanceGuard guard;
        QVERIFY(guard.tryBecomePrimary());
        QVERIFY(!guard.lockUnavailable());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first line must now be this process's id, as a lock file written by the guard has
        // it.
        QVERIFY(file.readLine().startsWith(QByteArray(QByteArray::number(QCoreApplication::applicationPid()) + "\n")));
    }

    void aLockHeldByARunningInstanceIsLeftAlone()
    {
        QLockFile running(SingleInstanceGuard::lockFilePath());
        QVERIFY(running.tryLock(0));
        SingleInstanceGuard guard;
        QVERIFY(!guard.tryBecomePrimary());
        // Held by another and impossible to take are different answers; lockUnavailable() stands
        // for the second alone.
        QVERIFY(!guard.lockUnavailable());
        QVERIFY(running.isLocked());
        QVERIFY(QFileInfo::exists(SingleInstanceGuard::lockFilePath()));
    }

    void pathsThatCannotHoldALockAreReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a named pipe") << "fifo";
        QTest::newRow("a symbolic link") << "symlink";
    }

    void pathsThatCannotHoldALockAreReported()
    {
        QFETCH(QString, kind);
        const QString path = SingleInstanceGuard::lockFilePath();
        if (kind == "folder")
            QVERIFY(QDir().mkpath(path + "/inside"));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(m_runtime.filePath("elsewhere"), path));
        // Runs even when a check returns early, since the next test uses the same path. The first
        // call clears the folder with its content, the second the pipe or the link.
        const auto cleanup = qScopeGuard([path] {
            QDir(path).removeRecursively();
            QFile::remove(path);
        });

        // The test fails if this message does not come. The path is escaped because it stands
        // inside a pattern.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^\\[应用\\] 无法获取单实例锁，请移除该路径后重新启动： \"" +
                                                QRegularExpression::escape(path) + "\" \".+\"$"));
        SingleInstanceGuard guard;
        QVERIFY(!guard.tryBecomePrimary());
        QVERIFY(guard.lockUnavailable());
        // exists() follows links and the link's target was never made, so the link needs its own
        // check.
        QVERIFY(QFileInfo::exists(path) || QFileInfo(path).isSymLink());
    }

    void idleConnectionsAreClosed()
    {
        SingleInstanceGuard guard;
        QVERIFY(guard.tryBecomePrimary());
        guard.setConnectionTimeoutMs(200);
        guard.startIpcServer();
        const auto clients = connectIdleClients(3);
        QTRY_COMPARE_WITH_TIMEOUT(countInState(clients, QLocalSocket::UnconnectedState), 3, 10000);
    }

    void aFloodKeepsOnlyTheNewestConnections()
    {
        SingleInstanceGuard guard;
        QVERIFY(guard.tryBecomePrimary());
        // Ten minutes is far beyond the test's length, so a closed connection can only be due to
        // the limit on their number.
        guard.setConnectionTimeoutMs(600000);
        guard.startIpcServer();
        const int extra = 20;
        const auto clients = connectIdleClients(SingleInstanceGuard::maxConnections() + extra);
        QTRY_COMPARE_WITH_TIMEOUT(countInState(clients, QLocalSocket::UnconnectedState), extra, 10000);
        // A further pause shows that closing stops at 20 and does not go on past it.
        QTest::qWait(100);
        QCOMPARE(countInState(clients, QLocalSocket::UnconnectedState), extra);
        // Clients are stored in the order they connected, so the first 20 are the oldest.
        for (int i = 0; i < extra; ++i)
            QCOMPARE(clients[i]->state(), QLocalSocket::UnconnectedState);
    }

    void aSecondStartReachesThePrimaryAfterAFlood()
    {
        SingleInstanceGuard primary;
        QVERIFY(primary.tryBecomePrimary());
        primary.setConnectionTimeoutMs(600000);
        primary.startIpcServer();
        QSignalSpy spy(&primary, &SingleInstanceGuard::secondInstanceDetected);

        // Taken with the server already listening, so the difference covers the connections and
        // little else.
        const int before = openDescriptors();
        const auto clients = connectIdleClients(1100);
        // First no client may still be connecting; otherwise the connected count could match in
        // passing while more were on their way.
        QTRY_COMPARE_WITH_TIMEOUT(countInState(clients, QLocalSocket::ConnectingState), 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(countInState(clients, QLocalSocket::ConnectedState),
                                  SingleInstanceGuard::maxConnections(), 30000);
        // Two descriptors per connection still open (ours and the client's), nothing more.
        QVERIFY2(openDescriptors() <= before + 2 * SingleInstanceGuard::maxConnections() + 8,
                 qPrintable(QString::number(openDescriptors() - before)));

        // One attempt is enough: the second start does not have to wait for anything.
        SingleInstanceGuard second;
        QVERIFY(second.notifyPrimaryInstance());
        QVERIFY(spy.wait(5000));
    }

    void theServerListensAgainAfterItClosed_data()
    {
        QTest::addColumn<bool>("exhaustDescriptors");
        QTest::newRow("socket file removed") << false;
        QTest::newRow("accepting failed, no descriptors left") << true;
    }

    void theServerListensAgainAfterItClosed()
    {
        QFETCH(bool, exhaustDescriptors);
        SingleInstanceGuard primary;
        QVERIFY(primary.tryBecomePrimary());
        primary.startIpcServer();
        QSignalSpy spy(&primary, &SingleInstanceGuard::secondInstanceDetected);

        // Both rows must produce this warning, whichever way the server was lost.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[应用\\] SingleInstanceGuard: local server closed, listening again:"));
        if (exhaustDescriptors) {
            // Clients fill every descriptor left, so the server cannot accept them.
            const rlim_t previous = setOpenFileLimit(rlim_t(openDescriptors() + 8));
            auto clients = connectIdleClients(40);
            // Runs the event loop so that the server tries to accept and fails.
            QTest::qWait(1500);
            // Closing the clients gives their descriptors back before the second start needs one.
            clients.clear();
            setOpenFileLimit(previous);
        } else {
            // The server name is used as a file path here. Without the file new clients cannot
            // connect, even though the old socket is still open.
            QVERIFY(QFile::remove(SingleInstanceGuard::serverName()));
        }

        SingleInstanceGuard second;
        // Listening again takes a moment, so the attempt is repeated for up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(second.notifyPrimaryInstance(), 5000);
        QVERIFY(spy.wait(5000));
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstanceGuard)
#include "tst_SingleInstanceGuard.moc"
