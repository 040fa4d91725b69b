#pragma once

#include "ScreenDetectTypes.h"

#include <QMutex>

#include <functional>

// A one-slot request mailbox: the newest request replaces one not yet taken, and at most one
// drain is scheduled at a time. `schedule` arranges one later drain on the owner's thread
// (a queued call or a zero-delay timer); it is called with the mailbox's lock held and must
// not block.
class ScreenDetectMailbox
{
public:
    explicit ScreenDetectMailbox(std::function<void()> schedule);

    // Any thread.
    void post(const ScreenDetectRequest& request);
    // Owner's thread: hands the newest request to `handler`, then schedules another drain
    // if a newer request arrived meanwhile. Does nothing when empty or already draining.
    void drain(const std::function<void(const ScreenDetectRequest&)>& handler);
    void clear();

private:
    std::function<void()> m_schedule;
    QMutex m_mutex;
    ScreenDetectRequest m_pending;
    bool m_hasPending = false;
    bool m_running = false;
    bool m_scheduled = false;
};
