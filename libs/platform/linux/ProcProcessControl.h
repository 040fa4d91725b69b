#pragma once

#include "platform/ProcessControl.h"

// Processes read from /proc: only those of our own user, zombies left out (they have ended,
// only their parent has not collected them yet).
class ProcProcessControl : public ProcessControl
{
public:
    // With a non-empty scope root only executables below that folder are listed.
    explicit ProcProcessControl(const QString& scopeRoot = QString());

    std::optional<QList<ProcessEntry>> snapshot() const override;
    qint64 currentProcessId() const override;
    bool stop(qint64 pid, int graceMs, int forceWaitMs) override;
    void pause(int ms) override;

    // Whether the process exists and has not ended (a zombie has ended).
    static bool isAlive(qint64 pid);

private:
    static bool waitUntilGone(qint64 pid, int timeoutMs);

    QString m_scopeRoot;
};
