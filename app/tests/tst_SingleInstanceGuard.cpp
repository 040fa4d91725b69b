#include "SingleInstanceGuard.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class tst_SingleInstanceGuard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;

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
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }

    void onlyOneGuardBecomesPrimary()
    {
        QVERIFY(SingleInstanceGuard::lockFilePath().startsWith(m_runtime.path()));
        SingleInstanceGuard first;
        QVERIFY(first.tryBecomePrimary());
        QVERIFY(first.tryBecomePrimary()); // already ours, no second lock
        SingleInstanceGuard second;
        QVERIFY(!second.tryBecomePrimary());
        QVERIFY(!second.notifyPrimaryInstance()); // nobody listens yet
    }

    void lockIsReleasedWithTheGuard()
    {
        {
            SingleInstanceGuard first;
            QVERIFY(first.tryBecomePrimary());
        }
        SingleInstanceGuard next;
        QVERIFY(next.tryBecomePrimary());
    }

    void leftoverOfAnotherUserInTheSharedTempFolderDoesNotMatter()
    {
        QTemporaryDir sharedTemp;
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
        QVERIFY(spy.wait(2000));
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstanceGuard)
#include "tst_SingleInstanceGuard.moc"
