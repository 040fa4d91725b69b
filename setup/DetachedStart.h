#pragma once

#include <QStringList>

namespace lmScreenSetup {

// Starts a program that outlives the installer. Its standard streams go to the null device:
// inherited pipes close when whoever started the installer goes away, and the first write to
// a closed pipe would end the program (SIGPIPE).
bool startDetachedProcess(const QString& program, const QStringList& arguments, const QString& workingDirectory);

} // namespace lmScreenSetup
