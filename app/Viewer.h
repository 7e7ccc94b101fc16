#pragma once

// The whole program: start-up, the viewing loop until the user stops the window, and teardown.
// Returns the exit code: 0 after a normal stop, 1 after a fatal failure (its message printed).
int runViewer();
