#pragma once

#include <memory>

class NativeWindowSystem;

// Chooses the native window system once per process: the X server named by DISPLAY when one
// answers, else a backend that finds no windows. Tests install a fake before first use.
class NativeWindowSystemFactory
{
public:
    static std::shared_ptr<NativeWindowSystem> instance();
    // Replaces the choice (null returns to choosing on the next instance()).
    static void install(std::shared_ptr<NativeWindowSystem> system);
};
