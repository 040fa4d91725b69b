/*
 * Sets up a local QProcess and starts it detached, so destroying that object on return does not
 * end the program; false means it could not be started.
 */
#include "DetachedStart.h"

#include <QProcess>

bool startDetachedProcess(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}
