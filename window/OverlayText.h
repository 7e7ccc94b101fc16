#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <string>

// Where the text overlay goes and how large it is, for a depth frame of the given size: window
// pixels from the lower-left corner, so the overlay scales with the frame, not with the window.
struct OverlayGeometry {
    cv::Point position;
    int fontSize = 0;
};
OverlayGeometry overlayGeometry(int frameWidth, int frameHeight);

// About how many window pixels wide a line of that many characters of the viewer's font is.
int textWidth(std::size_t characters, int fontSize);

// Lines broken after a comma where they would run past `width` window pixels.
std::string wrapToWidth(const std::string& text, int width, int fontSize);
