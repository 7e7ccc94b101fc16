#pragma once

#include "ChildProcess.h"
#include "XWindow.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Xvfb here sometimes refuses a connection when several clients connect at once. A run that
// died before its window appeared, saying that its X connection failed, may be started once
// more; nothing else is ever retried, so a crash of the program itself still fails the test.

// True when `stderrText` shows that the X server refused or lost the connection at start-up.
bool showsXRefusal(const std::string& stderrText);

struct WindowedRun {
    std::unique_ptr<ChildProcess> process;
    std::optional<WindowId> window;  // empty when no window appeared
};

// Starts a run through `start` and waits for its window. When the run died before showing
// it with an X refusal, notes that on std::cerr and as the test property "x_refusal_retry",
// then starts it once more.
WindowedRun startWindowedRun(const std::function<std::unique_ptr<ChildProcess>()>& start,
                             const std::string& namePattern, std::chrono::milliseconds timeout);
