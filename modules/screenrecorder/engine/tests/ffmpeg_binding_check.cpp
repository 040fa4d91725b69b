// Runs the FFmpeg binding in a fresh process, so that a test can try broken library folders
// without leaving their libraries loaded in its own process. Asks twice: a failure is retried.
#include "RecorderFfmpegApi.h"
#include "RecorderFfmpegRuntime.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << "directory=" << RecorderFfmpegRuntime::bundledDllDirectory() << '\n';
    out << "inUse=" << RecorderFfmpegRuntime::bundleDirectoryInUse() << '\n';
    out.flush();
    const bool first = RecorderFfmpegApi::instance()->ensureReady();
    const bool second = RecorderFfmpegRuntime::isBundleLoaded();
    out << "ready=" << int(first) << int(second) << '\n';
    return first ? 0 : 1;
}
