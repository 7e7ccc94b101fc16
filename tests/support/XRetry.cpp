/*
 * Starts a windowed program and starts it again when its stderr blames the X connection for its
 * death. The verdict on the text is separate from the loop that acts on it, and the last run is
 * returned whether or not it showed a window.
 */
#include "XRetry.h"

#include "XDisplay.h"

#include <gtest/gtest.h>

#include <iostream>

bool showsXRefusal(const std::string& stderrText)
{
    // VTK's words when XOpenDisplay fails, and Xlib's when the server turns a client away.
    for (const char* sign :
         {"bad X server connection", "invalid setup", "refused by server", "Maximum number of clients"}) {
        if (stderrText.find(sign) != std::string::npos) {
            return true;
        }
    }
    const auto has = [&](const char* text) { return stderrText.find(text) != std::string::npos; };
    // All three must appear: a crash in XSync reached from elsewhere is the program's own failure.
    return has("SEGV") && has(" in XSync") && has("vtkXRenderWindowInteractor::Initialize");
}

WindowedRun startWindowedRun(const std::function<std::unique_ptr<ChildProcess>()>& start,
                             const std::string& namePattern, std::chrono::milliseconds timeout)
{
    WindowedRun run{start(), std::nullopt};
    run.window = waitForWindow(namePattern, timeout, *run.process);
    for (int retry = 1; retry <= xRefusalRetries; ++retry) {
        // A run that is still alive without a window after the timeout is not started again
        // either.
        if (run.window || !run.process->hasExited() || !showsXRefusal(run.process->err())) {
            break;
        }
        // Marks the log as kept, so that the path quoted in the note still exists after this
        // process ends.
        const std::string logPath = keepXServerLog();
        const std::string note =
            "the X server refused run " + std::to_string(retry) + " (exit " + std::to_string(run.process->exitCode())
            + "), started again; its stderr:\n" + run.process->err()
            + (logPath.empty() ? std::string() : "the X server's log " + logPath + " ends:\n" + xServerLogTail(30));
        std::cerr << "startWindowedRun: " << note << '\n';
        ::testing::Test::RecordProperty("x_refusal_retry_" + std::to_string(retry), note);
        // This replaces the dead process, so the note above must have taken its exit code and
        // stderr first.
        run.process = start();
        run.window = waitForWindow(namePattern, timeout, *run.process);
    }
    return run;
}
