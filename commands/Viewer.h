#pragma once

#include "CommandLine.h"
#include "DepthCamera.h"

#include <string>

// The whole program with its window: start-up, the viewing session until the user stops the
// window, and teardown. `device` is a device URI or a .oni recording; empty: the first device.
// `options`: the camera's settings and how recordings store colour. `frameReport`: a file that
// gets, at the end, how many frames the camera sent and the window showed, and how old the shown
// ones were.
// Returns the exit code: 0 after a normal stop, 1 after a fatal failure (its message printed),
// 2 for a setting the device cannot take (with `usage` on standard error), 128 + the signal's
// number after a stop signal. `view`: what the window shows at first; `window`: who draws the
// cloud, where the eye starts and the images beside the cloud.
int runViewer(const std::string& device = {}, const StartOptions& options = {}, const std::string& usage = {},
              const std::string& frameReport = {}, const ViewOptions& view = {}, const WindowOptions& window = {});
