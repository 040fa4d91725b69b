#pragma once

#include "InstallEngine.h"

#include <QObject>

#include <functional>

class QThread;

namespace lmScreenSetup {

// Runs one piece of installer work (install, uninstall, ending the running program) on a thread
// of its own, so that the window stays responsive and only shows progress. The work gets its own
// copies of what it needs; progress and the result come back as queued signals on the thread
// that owns this object. The destructor waits for the work: it never outlives its receiver.
class SetupWorkThread : public QObject
{
    Q_OBJECT

public:
    using Work = std::function<InstallResult(const InstallProgress& progress)>;

    explicit SetupWorkThread(QObject* parent = nullptr);
    ~SetupWorkThread() override;

    // False when work is running already or no thread could be made.
    bool start(Work work);
    bool isRunning() const { return m_running; }

signals:
    void progress(int step, int total, const QString& text);
    void finished(const lmScreenSetup::InstallResult& result);

private:
    QThread* m_thread = nullptr;
    bool m_running = false;
};

} // namespace lmScreenSetup
