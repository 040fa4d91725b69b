/*
 * Keeps the latest request and its flags under one mutex. Both post and the end of drain ask for a
 * drain only when none is scheduled or running, so a burst of posts collapses into one run with
 * the newest request.
 */
#include "ScreenDetectMailbox.h"

#include <QMutexLocker>

#include <utility>

ScreenDetectMailbox::ScreenDetectMailbox(std::function<void()> schedule) : m_schedule(std::move(schedule)) {}

void ScreenDetectMailbox::post(const ScreenDetectRequest& request)
{
    QMutexLocker lock(&m_mutex);
    m_pending = request;
    m_hasPending = true;
    if (!m_running && !m_scheduled) {
        m_scheduled = true;
        m_schedule();
    }
}

void ScreenDetectMailbox::drain(const std::function<void(const ScreenDetectRequest&)>& handler)
{
    ScreenDetectRequest request;
    {
        QMutexLocker lock(&m_mutex);
        // Reset before the empty check, so a drain that finds the slot emptied by clear() still
        // lets the next post schedule.
        m_scheduled = false;
        if (!m_hasPending || m_running)
            return;
        request = std::exchange(m_pending, ScreenDetectRequest{});
        m_hasPending = false;
        m_running = true;
    }
    handler(request);
    QMutexLocker lock(&m_mutex);
    m_running = false;
    if (m_hasPending && !m_scheduled) {
        m_scheduled = true;
        m_schedule();
    }
}

void ScreenDetectMailbox::clear()
{
    QMutexLocker lock(&m_mutex);
    m_pending = ScreenDetectRequest{};
    m_hasPending = false;
}
