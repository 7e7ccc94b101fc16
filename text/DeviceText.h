#pragma once

#include "DeviceList.h"

#include <string>
#include <vector>

// What --list prints.
namespace message {
std::string noDevice();
std::string deviceLine(const DeviceEntry& device);
// The lines under a device's line: one per video mode, or why none could be read.
std::vector<std::string> modeLines(const DeviceEntry& device);
}  // namespace message
