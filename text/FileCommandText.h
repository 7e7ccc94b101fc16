#pragma once

#include <string>

// What the commands that write files print: --save-ply (its progress, the settings file it uses,
// a stop by signal) and --repair.
namespace message {
std::string cameraNeedsFrames();
std::string cannotWriteTo(const std::string& folder, const std::string& reason);
std::string noFrameCame(int seconds, int written, int total);
std::string cannotTellFrames();
std::string progress(int frame, int total);
std::string stoppedBySignal(int signal, int written, int total, const std::string& folder);
std::string settingsApplied(const std::string& file);
std::string settingsUnreadable(const std::string& file, const std::string& reason);

std::string repaired(const std::string& file, int frames, const std::string& copy);
std::string nothingToRepair(const std::string& file, int frames);
std::string cannotRepair(const std::string& copy, const std::string& reason);
}  // namespace message
