#pragma once

#include <QString>

// Starting a program when the user signs in. Two records are kept together: the value
// "LMKTOpalyn" under the current user's Run key in the registry store (what the installer and
// the settings dialog read and write, data: the quoted program path), and the desktop
// session's own mechanism, which is what actually starts the program.
class AutoStartRegistration
{
public:
    virtual ~AutoStartRegistration() = default;

    // The data of the auto-start value as stored; empty when the value is absent.
    virtual QString storedCommandLine() const = 0;
    // The program the session starts at sign-in for our entry (a bare name found on PATH is
    // made absolute); empty when there is no entry, or it is switched off or unreadable.
    virtual QString sessionStartProgram() const = 0;
    // Registers programPath in both places. False when either could not be written; a failure
    // never leaves the session starting a program that the stored value does not name.
    virtual bool enable(const QString& programPath) = 0;
    // Removes both. False when something could not be removed.
    virtual bool disable() = 0;

    // "Software\\Microsoft\\Windows\\CurrentVersion\\Run" in the current user's hive.
    static QString runKey();
    // "LMKTOpalyn".
    static QString valueName();
    // The value's data for a program: its native path in double quotes, nothing after it.
    static QString commandLineFor(const QString& programPath);
    // The program a stored command line names: the text between the first two double quotes
    // when it starts with one (all of it when the closing quote is missing), else the text
    // before the first blank.
    static QString programPathFromCommandLine(const QString& commandLine);

    // The registration everybody uses: the XDG one unless a test installed another.
    static AutoStartRegistration& current();
    // Borrowed; nullptr returns to the default.
    static void setCurrent(AutoStartRegistration* registration);
};
