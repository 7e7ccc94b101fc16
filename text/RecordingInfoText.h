#pragma once

#include "RecordingInfo.h"

#include <optional>
#include <string>
#include <vector>

// What --info prints of a recording: a line for the file, one per stream, one for the settings
// file beside it (`settingsFile`, when there is one).
namespace message {
std::vector<std::string> recordingInfo(const std::string& file, const RecordingInfo& info,
                                       const std::optional<std::string>& settingsFile);
// A time in microseconds as minutes, seconds and milliseconds: "01:02.345".
std::string minutesAndSeconds(std::uint64_t microseconds);
}  // namespace message
