#pragma once

#include "VideoMode.h"

#include <optional>
#include <string_view>

// The numbers and video modes the command line takes.

// A whole number of at least 1, in digits only.
std::optional<int> parsePositive(std::string_view text);
// A video mode as --list shows it (see modeText): WIDTHxHEIGHT@FPS, then optionally a colon and
// the pixel format's name or OpenNI2's number of it, for example 320x240@60 or 640x480@30:1mm.
std::optional<ModeRequest> parseModeText(std::string_view text);
