#pragma once

#include <functional>

class QProcess;

// Processes a test starts (X servers, window managers, the program under test) end with the
// test process, also when it is killed or aborts: an orphan keeps the test's output open and
// ctest waits on it for ever.
class ChildProcessLifetime
{
public:
    // Sets the child's modifier; `more` runs in the child too, between fork and exec.
    static void endWithTest(QProcess& process, std::function<void()> more = {});
};
