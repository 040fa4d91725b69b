#pragma once

#include "platform/AutoStartRegistration.h"

// Auto-start held in memory. `commandLine` is the stored value's data, `sessionProgram` what
// the session would start; `failWrites` makes enable and disable fail without changing them.
class FakeAutoStartRegistration : public AutoStartRegistration
{
public:
    QString storedCommandLine() const override { return commandLine; }
    QString sessionStartProgram() const override { return sessionProgram; }
    bool enable(const QString& programPath) override;
    bool disable() override;

    QString commandLine;
    QString sessionProgram;
    bool failWrites = false;
};
