#pragma once

#include "VideoMode.h"

#include <optional>
#include <string>

// A video mode as the command line takes it and --list shows it: WIDTHxHEIGHT@FPS, then
// optionally a colon and the pixel format's name, for example 320x240@60 or 640x480@30:1mm.
std::string modeText(const VideoMode& mode);
std::optional<ModeRequest> parseModeText(const std::string& text);
// The names of the pixel formats OpenNI2 defines, as they follow the colon.
std::string pixelFormatNames();
// A whole number of at least 1, in digits only.
std::optional<int> parsePositive(const std::string& text);
