#pragma once

#include "CommandLine.h"

// The whole program with its window: start-up, the viewing session until the user stops the
// window, and teardown, over the command's devices (URIs or .oni recordings; none: the first
// device; with --all every device found), each cloud where its camera stands: as the extrinsics
// file has it, where it is given, or where the alignment key finds it. A frame report file gets,
// at the end, how many frames the (first) camera sent and the window showed, and how old the
// shown ones were.
// Returns the exit code: 0 after a normal stop, 1 after a fatal failure (its message printed),
// 2 for a setting a device cannot take (with the usage on standard error), 128 + the signal's
// number after a stop signal.
int runViewer(const CommandLine& command);
