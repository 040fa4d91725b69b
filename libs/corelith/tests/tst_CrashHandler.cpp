/*
 * Checks that a fatal signal leaves a crash report and still ends the process with that signal,
 * using a forked child so that the test process survives to inspect both.
 */
#include <corelith/CrashHandler.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class tst_CrashHandler : public QObject
{
    Q_OBJECT
private slots:
    void fatalSignalWritesReportAndStillKillsTheProcess()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const pid_t child = ::fork();
        if (child == 0) {
            opalyn::core::installCrashHandler({dir.path(), false});
            opalyn::core::notifyCrashHandlerReady("LMScreen", "1.0.5");
            ::raise(SIGSEGV);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // If raise() returned, the child would leave through _exit(0) and this check would fail.
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGSEGV);

        // The file name carries the child's process id; waitpid() has returned by now, so the
        // child can no longer be writing the report.
        QFile report(dir.filePath(QStringLiteral("crash-%1.txt").arg(child)));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray text = report.readAll();
        QVERIFY(text.contains("program: LMScreen\nversion: 1.0.5\n"));
        QVERIFY(text.contains("signal: 11\n"));
        QVERIFY(text.contains("backtrace:"));
    }
};

QTEST_GUILESS_MAIN(tst_CrashHandler)
#include "tst_CrashHandler.moc"
