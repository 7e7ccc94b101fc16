#pragma once

#include "ChildProcess.h"
#include "XWindow.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Xvfb here now and then turns a client's connection away. A run that died before its window
// appeared, showing that its X connection failed, may be started again; nothing else is ever
// retried, and nothing after the window is up, so a crash of the program itself still fails.

// True when `stderrText` shows that the X server refused or lost the connection at start-up:
// Xlib's and VTK's words for it, or the crash that follows in VTK 9.1's X interactor, which
// calls XSync on the display it failed to open (seen with AddressSanitizer's report only).
bool showsXRefusal(const std::string& stderrText);

struct WindowedRun {
    std::unique_ptr<ChildProcess> process;
    std::optional<WindowId> window;  // empty when no window appeared
};

// How often a run refused by the X server is started again.
constexpr int xRefusalRetries = 2;

// Starts a run through `start` and waits for its window. While a run dies before showing it
// with an X refusal, notes that (with the X server's log) on std::cerr and as the test property
// "x_refusal_retry", then starts it again, at most xRefusalRetries times.
WindowedRun startWindowedRun(const std::function<std::unique_ptr<ChildProcess>()>& start,
                             const std::string& namePattern, std::chrono::milliseconds timeout);
