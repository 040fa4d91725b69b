/*
 * Keeps the stored command line and the session's program in step: enable sets both from one
 * absolute path, disable clears both, and a refused call touches neither.
 */
#include "FakeAutoStartRegistration.h"

#include <QFileInfo>

bool FakeAutoStartRegistration::enable(const QString& programPath)
{
    if (failWrites || programPath.isEmpty())
        return false;
    const QString program = QFileInfo(programPath).absoluteFilePath();
    commandLine = commandLineFor(program);
    sessionProgram = program;
    return true;
}

bool FakeAutoStartRegistration::disable()
{
    if (failWrites)
        return false;
    commandLine.clear();
    sessionProgram.clear();
    return true;
}
