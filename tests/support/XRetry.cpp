#include "XRetry.h"

#include <gtest/gtest.h>

#include <iostream>

bool showsXRefusal(const std::string& stderrText) {
    // VTK's words when XOpenDisplay fails, and Xlib's when the server turns a client away.
    for (const char* sign :
         {"bad X server connection", "invalid setup", "refused by server", "Maximum number of clients"}) {
        if (stderrText.find(sign) != std::string::npos) {
            return true;
        }
    }
    return false;
}

WindowedRun startWindowedRun(const std::function<std::unique_ptr<ChildProcess>()>& start,
                             const std::string& namePattern, std::chrono::milliseconds timeout) {
    WindowedRun run{start(), std::nullopt};
    run.window = waitForWindow(namePattern, timeout, *run.process);
    if (run.window || !run.process->hasExited() || !showsXRefusal(run.process->err())) {
        return run;
    }
    const std::string note = "the X server refused the first run (exit " +
                             std::to_string(run.process->exitCode()) + "), started once more; its stderr: " +
                             run.process->err();
    std::cerr << "startWindowedRun: " << note << '\n';
    ::testing::Test::RecordProperty("x_refusal_retry", note);
    run.process = start();
    run.window = waitForWindow(namePattern, timeout, *run.process);
    return run;
}
