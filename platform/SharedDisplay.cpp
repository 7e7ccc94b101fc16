/*
 * Opens one X connection and hands the same pointer to later callers. Only success is remembered:
 * after a failure the next call tries again.
 */
#include "SharedDisplay.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

_XDisplay* sharedXDisplay()
{
    static Display* display = nullptr;
    if (display != nullptr || displayName().empty()) {
        return display;
    }
    // 20 tries with 19 pauses between them: about 1.9 s of waiting before null is returned.
    for (int attempt = 0; display == nullptr && attempt < 20; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        display = XOpenDisplay(nullptr);
    }
    return display;
}

std::string displayName()
{
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}
