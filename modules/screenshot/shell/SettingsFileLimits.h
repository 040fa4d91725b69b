#pragma once

// What the program accepts of the settings file, which a user may edit by hand or replace.
class SettingsFileLimits
{
public:
    SettingsFileLimits() = delete;

    // An array size read from the file, cut to what the program ever writes: a hand-edited
    // size such as 2147483647 must not make a reader walk that many entries.
    static int boundedArraySize(int storedSize);
};
