#include "platform/ProcessControl.h"

#include "linux/ProcProcessControl.h"

namespace {

ProcessControl* g_installed = nullptr;

} // namespace

ProcessControl& ProcessControl::current()
{
    if (g_installed)
        return *g_installed;
    // Under a CI test root only programs inside that root are ours to end: a test run must
    // never stop the developer's own copy of the program.
    static ProcProcessControl fallback(qEnvironmentVariable("OPALYN_CI_TEST_ROOT"));
    return fallback;
}

void ProcessControl::setCurrent(ProcessControl* control)
{
    g_installed = control;
}
