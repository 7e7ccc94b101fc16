#pragma once

#include <string>

// The whole program: start-up, the viewing loop until the user stops the window, and teardown.
// `device` is a device URI or a .oni recording; empty: the first device.
// Returns the exit code: 0 after a normal stop, 1 after a fatal failure (its message printed).
int runViewer(const std::string& device = {});

// One line per device OpenNI2 reaches, or a line saying there is none. Exit code 0, or 1 when
// the library cannot start.
int listDevices();

// The viewer's own keys, beside those of the viewer window.
namespace viewerKeys {
constexpr char pause = ' ';
constexpr char record = 'v';       // viz's own 'o' switches the projection
constexpr char stepForward = '.';  // on a paused recording
constexpr char stepBack = ',';
constexpr char saveCloud = 'x';
}  // namespace viewerKeys
