#pragma once

#include "VideoMode.h"

#include <optional>
#include <string>

// A video mode as --list shows it and the command line takes it: WIDTHxHEIGHT@FPS, then a colon
// and the pixel format's name, for example 640x480@30:1mm.
std::string modeText(const VideoMode& mode);
// The names of the pixel formats OpenNI2 defines, as they follow the colon.
std::string pixelFormatNames();
// The format of one of those names.
std::optional<PixelFormat> pixelFormatNamed(const std::string& name);
// The name of a format; empty for one without a name here.
std::string pixelFormatName(PixelFormat format);
// What one step of a depth format measures, as the video-mode line writes it: "1mm", "100um";
// empty for a format that is not depth in a unit.
std::string depthUnitName(PixelFormat format);
