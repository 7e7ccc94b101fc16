#pragma once

#include "CommandLine.h"

#include <string>
#include <vector>

// The program with its window over several cameras or recordings (`devices`, or with `all`
// every device found), each cloud where its camera stands: as `extrinsicsFile` has it, where it
// is given, or where the alignment key finds it. Exit codes as runViewer's.
int runRigViewer(const std::vector<std::string>& devices, bool all, const std::string& extrinsicsFile,
                 const StartOptions& options, const std::string& usage, const ViewOptions& view,
                 const WindowOptions& window);
