/*
 * Runs one work function at a time on a fresh thread and brings its result back to the thread that
 * owns the object. The queued lambda clears m_running before it emits finished, so a receiver may
 * start the next work from its slot.
 */
#include "SetupWorkThread.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>

namespace lmScreenSetup {

SetupWorkThread::SetupWorkThread(QObject* parent) : QObject(parent) {}

SetupWorkThread::~SetupWorkThread()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool SetupWorkThread::start(Work work)
{
    if (m_running || !work)
        return false;
    // The old thread may still be returning after its result was delivered, and a QThread must not
    // be deleted while it runs.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_thread = QThread::create([this, work = std::move(work)] {
        // Signals of this object, emitted here, reach receivers on its own thread queued.
        const InstallProgress report = [this](int step, int total, const QString& text) {
            emit progress(step, total, text);
        };
        const InstallResult result = work(report);
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                m_running = false;
                emit finished(result);
            },
            Qt::QueuedConnection);
    });
    if (!m_thread) {
        qWarning() << "[setup] work thread was not created";
        return false;
    }
    m_running = true;
    m_thread->start();
    return true;
}

} // namespace lmScreenSetup
