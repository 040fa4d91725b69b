#pragma once

#include <platform/DescriptorReserve.h>

#include <sys/resource.h>

// Lowers this process's soft limit of open files so that just `room` more descriptors can be
// opened, as a process near its limit has, until destroyed. The lowest limit that leaves that
// many is taken: open descriptors need not be numbered without gaps.
class DescriptorRoom
{
public:
    explicit DescriptorRoom(int room)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lower = m_saved;
        for (lower.rlim_cur = 1; lower.rlim_cur <= m_saved.rlim_cur; ++lower.rlim_cur) {
            ::setrlimit(RLIMIT_NOFILE, &lower);
            if (DescriptorReserve::available() >= room)
                return;
        }
    }
    ~DescriptorRoom() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    DescriptorRoom(const DescriptorRoom&) = delete;
    DescriptorRoom& operator=(const DescriptorRoom&) = delete;

private:
    rlimit m_saved{};
};
