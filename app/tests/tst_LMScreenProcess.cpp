// The real program, started twice as two processes.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class tst_LMScreenProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    QTemporaryDir m_home;

    QProcess* startProgram()
    {
        auto* process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("HOME", m_home.path());
        env.insert("OPALYN_CI_TEST_APP_ROOT", m_home.filePath("app"));
        env.insert("OPALYN_RECORDER_HEADLESS_CI", "1");
        env.insert("QT_LOGGING_RULES", "*.debug=true");
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(qEnvironmentVariable("LM_BUILD_BIN_DIR") + "/LMScreen", {});
        return process;
    }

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
        QVERIFY2(timer.elapsed() < 3000, "the second start took too long");
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(second->readAll().contains("已有实例在运行"));

        QVERIFY2(waitForOutput(first, "已向 AppEventBus 发布 alreadyRunning", firstOutput, 5000), firstOutput.constData());
        QCOMPARE(first->state(), QProcess::Running);

        ::kill(pid_t(first->processId()), SIGTERM);
        QVERIFY(first->waitForFinished(10000));
        firstOutput += first->readAll();
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
        QVERIFY2(firstOutput.contains("[ScreenNet] module stopped"), firstOutput.constData());
    }
};

QTEST_GUILESS_MAIN(tst_LMScreenProcess)
#include "tst_LMScreenProcess.moc"
