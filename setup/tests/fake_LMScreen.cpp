// Stands in for the main program: appends "started <pid>" to "fake-lmscreen.log" beside its
// own file and "argument <text>" for each argument it was given, then waits until asked to stop, its folder disappears, or a minute has passed.
// On SIGTERM it logs "stopped" and exits; with LM_FAKE_IGNORE_TERM=1 it logs "term ignored"
// and stays, so only SIGKILL ends it.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_term = 0;

void onTerm(int)
{
    g_term = 1;
}

std::string ownFolder()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return ".";
    std::string path(buffer, std::size_t(length));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path.substr(0, path.find_last_of('/'));
}

void logLine(const std::string& folder, const std::string& line)
{
    std::ofstream(folder + "/fake-lmscreen.log", std::ios::app) << line << '\n';
}

bool folderExists(const std::string& folder)
{
    struct stat info {};
    return stat(folder.c_str(), &info) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = ownFolder();
    const char* ignore = std::getenv("LM_FAKE_IGNORE_TERM");
    const bool ignoreTerm = ignore && std::string(ignore) == "1";
    std::signal(SIGTERM, onTerm);
    logLine(folder, "started " + std::to_string(getpid()));
    for (int i = 1; i < argc; ++i)
        logLine(folder, std::string("argument ") + argv[i]);

    bool reportedIgnore = false;
    for (int i = 0; i < 1200 && folderExists(folder); ++i) {
        if (g_term && !ignoreTerm) {
            logLine(folder, "stopped");
            return 0;
        }
        if (g_term && !reportedIgnore) {
            logLine(folder, "term ignored");
            reportedIgnore = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}
