#pragma once

#include <QStringList>

// Starts a program that outlives the one starting it. Its standard streams go to the null
// device: inherited pipes close when the starter goes away, and the first write to a closed
// pipe would end the program (SIGPIPE).
bool startDetachedProcess(const QString& program, const QStringList& arguments, const QString& workingDirectory);
