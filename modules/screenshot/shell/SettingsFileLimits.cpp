#include "SettingsFileLimits.h"

#include <algorithm>

int SettingsFileLimits::boundedArraySize(int storedSize)
{
    // Far above any list the program writes (two hotkey rows, a short e-mail history).
    constexpr int kMaxEntries = 256;
    return std::clamp(storedSize, 0, kMaxEntries);
}
