// The real program, started twice as two processes.
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

// The tests share one runtime folder and one home, and with them the lock and the local socket. An
// instance left running by one test would therefore answer for the next, so each test has to see
// its processes end.
class tst_LMScreenProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    QTemporaryDir m_home;

    // openFileLimit > 0 starts the program with that soft limit of open files.
    QProcess* startProgram(rlim_t openFileLimit = 0, const QString& language = QString())
    {
        // Owned by the test object, not by the caller: it lives until the end of the run, and its
        // destructor kills a process that is still running.
        auto* process = new QProcess(this);
        if (openFileLimit > 0) {
            // Runs in the child between fork and exec, so the limit binds the program and not this
            // test. Only async-signal-safe calls belong here.
            process->setChildProcessModifier([openFileLimit] {
                rlimit limit{};
                getrlimit(RLIMIT_NOFILE, &limit);
                // A soft limit above the hard one would make setrlimit fail, so the smaller of the
                // two is used.
                limit.rlim_cur = openFileLimit < limit.rlim_max ? openFileLimit : limit.rlim_max;
                setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The same folder for each start lets two instances find each other, and keeps them apart
        // from one the user has running.
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("HOME", m_home.path());
        env.insert("OPALYN_CI_TEST_APP_ROOT", m_home.filePath("app"));
        env.insert("OPALYN_RECORDER_HEADLESS_CI", "1");
        // The tests follow the program by its log lines, so debug output has to be on.
        env.insert("QT_LOGGING_RULES", "*.debug=true");
        if (!language.isEmpty()) {
            // LC_ALL goes before LANG and the other LC_ variables; setting both keeps the system's
            // own language out.
            env.insert("LANG", language);
            env.insert("LC_ALL", language);
        }
        process->setProcessEnvironment(env);
        // Log lines and plain output arrive in one stream, which readAll() then returns.
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(qEnvironmentVariable("LM_BUILD_BIN_DIR") + "/LMScreen", {});
        return process;
    }

    // Adds to what the caller has already seen and searches all of it, so text that came earlier
    // or was split between two reads is found. The caller must pass the same buffer again for the
    // same process.
    static bool waitForOutput(QProcess* process, const QByteArray& text, QByteArray& seen, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!seen.contains(text) && timer.elapsed() < ms) {
            process->waitForReadyRead(100);
            seen += process->readAll();
        }
        return seen.contains(text);
    }

private slots:
    void initTestCase()
    {
        // A runtime folder is expected to be open to its owner alone.
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void secondStartHandsOverAndSigtermQuitsCleanly()
    {
        QProcess* first = startProgram();
        QVERIFY(first->waitForStarted(5000));
        QByteArray firstOutput;
        QVERIFY2(waitForOutput(first, "[ScreenNet] module started", firstOutput, 20000), firstOutput.constData());
        QTest::qWait(300); // the local server opens right after the composition

        QProcess* second = startProgram();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(second->waitForFinished(5000));
        // The wait above allows 5 seconds, so a start of 3 to 5 seconds is reported as slow and
        // not as hanging.
        QVERIFY2(timer.elapsed() < 3000, "the second start took too long");
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(second->readAll().contains("已有实例在运行"));

        // The second start's own output only shows that it gave up; this line shows that its
        // message reached the first.
        QVERIFY2(waitForOutput(first, "已向 AppEventBus 发布 alreadyRunning", firstOutput, 5000), firstOutput.constData());
        QCOMPARE(first->state(), QProcess::Running);

        ::kill(pid_t(first->processId()), SIGTERM);
        QVERIFY(first->waitForFinished(10000));
        firstOutput += first->readAll();
        // A process that a signal ends counts as CrashExit, so this proves that SIGTERM was
        // handled.
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
        QVERIFY2(firstOutput.contains("[ScreenNet] module stopped"), firstOutput.constData());
    }

    void aFloodOfIdleConnectionsDoesNotSilenceTheFirstInstance()
    {
        // The first instance has the common limit of 1024 open files; the flood is larger.
        QProcess* first = startProgram(1024);
        // A failed check returns from the test at once; without this guard the first instance
        // would keep the lock for later tests. The test for a positive id matters, since kill with
        // 0 would signal this test's own process group.
        const auto stopFirst = qScopeGuard([first] {
            if (first->state() != QProcess::NotRunning && first->processId() > 0) {
                ::kill(pid_t(first->processId()), SIGTERM);
                first->waitForFinished(10000);
            }
        });
        QVERIFY(first->waitForStarted(5000));
        QByteArray firstOutput;
        QVERIFY2(waitForOutput(first, "[ScreenNet] module started", firstOutput, 20000), firstOutput.constData());
        QTest::qWait(300);

        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        // This test holds one descriptor per socket of the flood, so it needs more than the usual
        // 1024 itself. The hard limit is the ceiling.
        if (limit.rlim_cur < 4096) {
            limit.rlim_cur = qMin(rlim_t(4096), limit.rlim_max);
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        std::vector<std::unique_ptr<QLocalSocket>> flood;
        // 1100 connections are 76 more than the first instance may have files open, even before
        // its own are counted.
        for (int i = 0; i < 1100; ++i) {
            flood.push_back(std::make_unique<QLocalSocket>());
            flood.back()->connectToServer(m_runtime.filePath("lmscreen-single-instance"));
        }
        // Counts sockets still waiting for an answer. One that was refused no longer counts, so 0
        // means settled, not that all are connected.
        auto connecting = [&flood] {
            int count = 0;
            for (const auto& socket : flood)
                count += socket->state() == QLocalSocket::ConnectingState ? 1 : 0;
            return count;
        };
        // The macro runs the event loop while it waits, which the pending sockets need to get on.
        QTRY_COMPARE_WITH_TIMEOUT(connecting(), 0, 30000);

        QProcess* second = startProgram();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(second->waitForFinished(10000));
        const QByteArray secondOutput = second->readAll();
        qInfo() << "second start after the flood ended after" << timer.elapsed() << "ms";
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(!secondOutput.contains("通知主实例失败"), secondOutput.constData());
        QVERIFY2(waitForOutput(first, "已向 AppEventBus 发布 alreadyRunning", firstOutput, 5000), firstOutput.constData());

        flood.clear();
        ::kill(pid_t(first->processId()), SIGTERM);
        // Once this has succeeded, the guard above finds the process ended and does nothing.
        QVERIFY(first->waitForFinished(10000));
        QCOMPARE(first->exitCode(), 0);
        firstOutput += first->readAll();
        QVERIFY2(!firstOutput.contains("local server closed"), firstOutput.constData());
    }

    void aFolderWhereTheLockBelongsIsReported()
    {
        const QString lock = m_runtime.filePath("lmscreen-lmkt.singleinstance.lock");
        // An earlier instance may have left its lock file, and mkpath cannot make a folder where a
        // file is.
        QFile::remove(lock);
        QVERIFY(QDir().mkpath(lock));
        QProcess* program = startProgram(0, "de_DE.UTF-8");
        QVERIFY(program->waitForFinished(40000));
        const QByteArray output = program->readAll();
        // Removed before the first comparison, so that a failure below does not leave the folder
        // in the way of the next test.
        QDir(lock).removeRecursively();
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 1);
        QVERIFY2(output.contains("无法获取单实例锁"), output.constData());
        QVERIFY2(output.contains(lock.toUtf8()), output.constData());
        // Told in the UI language (here the system's, German), not only in a Chinese log line.
        QVERIFY2(output.contains("Das Programm kann nicht starten: Die Instanzsperre"), output.constData());
    }

    void aLockNobodyAnswersForEndsWithAnError()
    {
        // Held by a live process that is no instance of ours: nobody listens.
        QLockFile holder(m_runtime.filePath("lmscreen-lmkt.singleinstance.lock"));
        // With 0 it does not wait. The lock names this test's live process, so the program cannot
        // take it for a leftover; it is released when the test returns, also after a failed check.
        QVERIFY(holder.tryLock(0));
        QProcess* program = startProgram(0, "en_US.UTF-8");
        QVERIFY(program->waitForFinished(60000));
        const QByteArray output = program->readAll();
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 1);
        QVERIFY2(output.contains("seems to be running already but does not answer"), output.constData());
    }

    // A pipe at the settings path is read as defaults: the start neither waits on it nor ends.
    void aPipeAtTheSettingsPathStartsWithDefaults()
    {
        // "app" under the home is the root given to the program in startProgram().
        const QString config = m_home.filePath("app/config");
        QVERIFY(QDir().mkpath(config));
        const QByteArray fifo = QFile::encodeName(config + "/screenshot.ini");
        // mkfifo fails if anything already exists at the path, such as settings saved by an
        // earlier start.
        QFile::remove(QString::fromLocal8Bit(fifo));
        // Opening a pipe to read normally blocks until someone opens it to write, and here nobody
        // does.
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        const auto remove = qScopeGuard([&] { QFile::remove(QString::fromLocal8Bit(fifo)); });
        QProcess* program = startProgram(0, "fr_FR.UTF-8");
        QVERIFY(program->waitForStarted(5000));
        QByteArray output;
        // The last module to start; headless, it makes no windows.
        QVERIFY2(waitForOutput(program, "[Screenshot] headless CI session", output, 40000), output.constData());
        QVERIFY2(output.contains("file not read, defaults used"), output.constData());
        QTest::qWait(1000); // SIGTERM is watched once the local server is open, right after
        ::kill(pid_t(program->processId()), SIGTERM);
        QVERIFY(program->waitForFinished(10000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        struct stat planted{};
        QCOMPARE(::lstat(fifo.constData(), &planted), 0);
        // The pipe must still be there: the program has neither deleted it nor put a saved file in
        // its place. lstat looks at the entry itself and follows no link.
        QVERIFY(S_ISFIFO(planted.st_mode));
    }
};

QTEST_GUILESS_MAIN(tst_LMScreenProcess)
#include "tst_LMScreenProcess.moc"
