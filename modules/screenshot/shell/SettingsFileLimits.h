#pragma once

#include <QString>

// What the program accepts of the settings file, which a user may edit by hand or replace.
class SettingsFileLimits
{
public:
    SettingsFileLimits() = delete;

    // An array size read from the file, cut to what the program ever writes: a hand-edited
    // size such as 2147483647 must not make a reader walk that many entries.
    static int boundedArraySize(int storedSize);
    // Empty when the file is absent or a regular file (or a link to one); otherwise why it
    // cannot be used. A pipe or device there would block every reader for ever.
    static QString problem(const QString& path);
};
