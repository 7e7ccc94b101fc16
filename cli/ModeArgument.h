#pragma once

#include "VideoMode.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

// The numbers and video modes the command line takes.

// A whole number of at least 1, in digits only.
std::optional<int> parsePositive(std::string_view text);
// "U,V": an image's pixel, two whole numbers from 0.
std::optional<cv::Point> parsePixel(std::string_view text);

// Where in a recording a part of it begins or ends: the place of a depth frame (0 for the first),
// or a time from the first depth frame.
struct SpanPoint {
    enum class Kind { frame, time };
    Kind kind = Kind::frame;
    std::int64_t value = 0;  // the frame's place, or microseconds
};
// A frame's place in digits (0, 125), or a time as MM:SS, MM:SS.mmm or H:MM:SS (1:30, 0:02.5).
std::optional<SpanPoint> parseSpanPoint(std::string_view text);
// The part of a recording --from and --to name; each end is the first or the last frame when not given.
struct FrameSpan {
    std::optional<SpanPoint> from;
    std::optional<SpanPoint> to;
};
// A video mode as --list shows it (see modeText): WIDTHxHEIGHT@FPS, then optionally a colon and
// the pixel format's name or OpenNI2's number of it, for example 320x240@60 or 640x480@30:1mm.
std::optional<ModeRequest> parseModeText(std::string_view text);
