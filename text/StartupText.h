#pragma once

#include "StartReport.h"
#include "VideoMode.h"

#include <ostream>
#include <string>

// What the start-up reports, and the errors that end a run outside the camera's own steps.

// What the start-up found, in order: the video-mode line and each note that has a message.
void printStartReport(std::ostream& out, const StartReport& report, const VideoMode& depthMode);

// The start-up's usage error (a setting the device cannot take), when it found one: on `err`,
// followed by `usage`. True when there was one.
bool printStartUsageError(std::ostream& err, const StartReport& report, const std::string& usage);

namespace message {
std::string startNote(const StartNote& note, const VideoMode& depthMode, const std::string& device);
std::string endsEarly(const std::string& file, int frames);
std::string noDisplay(const std::string& displayName);
std::string unexpected(const std::string& what);  // an exception of the image library or its viewer
}  // namespace message
