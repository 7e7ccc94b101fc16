#pragma once

#include <string>

struct _XDisplay;

// The process's one connection to the X display that its windows use, opened on first use. A
// busy X server now and then turns a connection away for a moment (XOpenDisplay gives null with
// errno EAGAIN, and a try a tenth of a second later gets through), so it is tried patiently.
// Null when DISPLAY is not set or nothing answers. It is never closed: it goes with the process.
_XDisplay* sharedXDisplay();

// The DISPLAY the connection is made to, as the environment names it.
std::string displayName();
