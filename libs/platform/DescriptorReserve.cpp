#include "platform/DescriptorReserve.h"

#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// Touched on the GUI thread only.
std::vector<int>& reserve()
{
    static std::vector<int> descriptors;
    return descriptors;
}

} // namespace

int DescriptorReserve::size()
{
    return 2 + imageWorkThreads() * kPerThread;
}

void DescriptorReserve::hold()
{
    std::vector<int>& descriptors = reserve();
    const int wanted = size();
    while (int(descriptors.size()) < wanted) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        descriptors.push_back(fd);
    }
}

void DescriptorReserve::release()
{
    for (const int fd : reserve())
        ::close(fd);
    reserve().clear();
}

int DescriptorReserve::held()
{
    return int(reserve().size());
}

int DescriptorReserve::available()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > rlim_t(INT_MAX))
        return INT_MAX;
    const long numbers = long(limit.rlim_cur);
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 0;
    // A new descriptor takes the lowest free number below the limit; descriptors numbered
    // above it (inherited, or opened before the limit was lowered) take none of those.
    const int own = ::dirfd(dir);
    long taken = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const long fd = std::strtol(entry->d_name, nullptr, 10);
        if (fd != own && fd < numbers)
            ++taken;
    }
    ::closedir(dir);
    return int(std::max(0L, numbers - taken));
}

bool DescriptorReserve::enoughFor(int descriptors, int threads)
{
    return available() >= descriptors + threads * kPerThread;
}

bool DescriptorReserve::enoughForFileDialog()
{
    // With room to spare: how many the dialog takes depends on the folder it shows.
    return enoughFor(12, 1);
}

int DescriptorReserve::imageWorkThreads()
{
    return std::max(1, QThread::idealThreadCount());
}
