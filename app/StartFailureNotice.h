#pragma once

#include <QString>

// A start that cannot go on: the reason, in the UI language, in a message box and the log.
// The program then ends with a non-zero code; the box closes itself after a while, so an
// unattended start (autostart with nobody there, a test) never hangs.
class StartFailureNotice
{
public:
    // Shows the text until the user closes it or the time runs out; returns the exit code.
    static int show(const QString& text);
};
