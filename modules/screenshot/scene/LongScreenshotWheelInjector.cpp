/*
 * Keeps one wheel injector for the whole program in a function-local static: instance() creates
 * the XTest one when the slot is empty, and install() swaps or empties it.
 */
#include "LongScreenshotWheelInjector.h"

#include "LongScreenshotWheelInjector_x11.h"

namespace {

std::shared_ptr<LongScreenshotWheelInjector>& current()
{
    static std::shared_ptr<LongScreenshotWheelInjector> injector;
    return injector;
}

} // namespace

std::shared_ptr<LongScreenshotWheelInjector> LongScreenshotWheelInjector::instance()
{
    if (!current())
        current() = std::make_shared<XTestLongScreenshotWheelInjector>();
    return current();
}

void LongScreenshotWheelInjector::install(std::shared_ptr<LongScreenshotWheelInjector> injector)
{
    current() = std::move(injector);
}
