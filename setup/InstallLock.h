#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace lmScreenSetup {

// One installer at a time per user: installs and uninstalls hold this lock in the user's runtime
// folder while they change anything. A lock left by a process that is gone is taken over.
class InstallLock
{
public:
    InstallLock();
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

    // Waits up to `waitMs` for another holder to finish; true when this object holds the lock.
    bool acquire(int waitMs);
    bool isHeld() const;

    static QString lockFilePath();
    // How long an install or uninstall waits for another one before it refuses.
    static int defaultWaitMs();

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace lmScreenSetup
