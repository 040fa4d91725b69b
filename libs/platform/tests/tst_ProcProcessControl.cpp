/*
 * Runs the listing and stopping of processes against real children, most of them a sleep of 30
 * seconds started through QProcess. The tests cover the name shown for a child, the limit to
 * programs below one folder, a stop that is obeyed, one that has to be forced, and the refusal to
 * stop the caller. A child's pid is used only after waitForStarted(), and waitForFinished()
 * collects the child at the end.
 */
#include "linux/ProcProcessControl.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A snapshot that can't be taken counts as not listed, and name is written only when the pid is
// found.
bool listed(const ProcessControl& control, qint64 pid, QString* name = nullptr)
{
    const auto entries = control.snapshot();
    if (!entries)
        return false;
    for (const ProcessEntry& entry : *entries) {
        if (entry.pid == pid) {
            if (name)
                *name = entry.executableName;
            return true;
        }
    }
    return false;
}

} // namespace

class tst_ProcProcessControl : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void listsOwnChildWithItsExecutableName()
    {
        QProcess child;
        child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(child.waitForStarted());
        ProcProcessControl control;
        QString name;
        QVERIFY(listed(control, child.processId(), &name));
        QCOMPARE(name, QStringLiteral("sleep"));
        QVERIFY(listed(control, control.currentProcessId()));
        child.kill();
        child.waitForFinished();
    }

    void scopeRootHidesProgramsOutsideIt()
    {
        // The copy keeps its permissions and so can run. It gives a program inside the folder
        // whose name differs from sleep, so the name must come from the copied file.
        const QString copy = m_dir.filePath(QStringLiteral("LMScreen"));
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), copy));
        QProcess inside;
        inside.start(copy, {QStringLiteral("30")});
        QVERIFY(inside.waitForStarted());
        QProcess outside;
        outside.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(outside.waitForStarted());

        ProcProcessControl scoped(m_dir.path());
        QString name;
        QVERIFY(listed(scoped, inside.processId(), &name));
        QCOMPARE(name, QStringLiteral("LMScreen"));
        // The outside child is still running, so only the folder limit can hide it.
        QVERIFY(!listed(scoped, outside.processId()));

        inside.kill();
        outside.kill();
        inside.waitForFinished();
        outside.waitForFinished();
    }

    void politeStopEndsAProcessThatListens()
    {
        QProcess child;
        child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(child.waitForStarted());
        ProcProcessControl control;
        QVERIFY(control.stop(child.processId(), 3000, 3000));
        // Ended but not yet collected by us: no longer listed.
        QVERIFY(!listed(control, child.processId()));
        QVERIFY(child.waitForFinished());
        // QProcess reports CrashExit for a process ended by a signal; a sleep that ran out would
        // give NormalExit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }

    void processIgnoringTheRequestIsForcedAfterTheGrace()
    {
        // An ignored signal stays ignored across exec, so sleep itself ignores SIGTERM.
        QProcess child;
        // exec keeps the pid, so processId() names sleep itself once the shell has been replaced.
        child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec sleep 30")});
        QVERIFY(child.waitForStarted());
        ProcProcessControl control;
        // Let the shell reach exec before asking.
        QTRY_COMPARE_WITH_TIMEOUT(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(child.processId()))
                                      .endsWith(QLatin1String("sleep")),
                                  true, 10000);
        // SIGTERM does nothing here, so the grace of 300 is sure to run out, and success means
        // that stop() went on to force the end.
        QVERIFY(control.stop(child.processId(), 300, 3000));
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }

    void neverStopsItself()
    {
        ProcProcessControl control;
        // Must be refused before a signal is sent, or the test program would end itself here.
        QVERIFY(!control.stop(control.currentProcessId(), 0, 0));
    }
};

QTEST_GUILESS_MAIN(tst_ProcProcessControl)
#include "tst_ProcProcessControl.moc"
