#pragma once

#include <string>

// The whole program with its window: start-up, the viewing session until the user stops the
// window, and teardown. `device` is a device URI or a .oni recording; empty: the first device.
// `compressColor`: recordings store colour compressed. `frameReport`: a file that gets, at the
// end, how many frames the camera sent and the window showed, and how old the shown ones were.
// Returns the exit code: 0 after a normal stop, 1 after a fatal failure (its message printed),
// 128 + the signal's number after a stop signal.
int runViewer(const std::string& device = {}, bool compressColor = false, const std::string& frameReport = {});
