#pragma once

#include <memory>

class ScreenGrabber;

// Chooses the screen grabber once per process: the X server named by DISPLAY when one answers,
// else a backend that grabs nothing. Tests install a fake before first use.
class ScreenGrabberFactory
{
public:
    static std::shared_ptr<ScreenGrabber> instance();
    // Replaces the choice (null returns to choosing on the next instance()).
    static void install(std::shared_ptr<ScreenGrabber> grabber);
};
