#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <cstddef>
#include <string>

// Where the text overlay goes and how large it is, for a depth frame of the given size: window
// pixels from the lower-left corner, so the overlay scales with the frame, not with the window.
struct OverlayGeometry {
    cv::Point position;
    int fontSize = 0;
};
OverlayGeometry overlayGeometry(int frameWidth, int frameHeight);

// The overlay's rows along the left edge, from the bottom up, each line of text in a place of its
// own: the watermark (and at the right end the position in a recording), a camera's status, the
// notice of a key, the view settings, the frame figures (two lines in a narrow window), the noise
// colouring's scale and the value under the pointer.
enum class OverlayRow { bottom, status, notice, settings, frameFigures, noiseScale, pointerValue };
// Where the row's text starts, from the window's lower-left corner, when each row below holds a line.
cv::Point overlayRowPosition(OverlayRow row, const OverlayGeometry& geometry);

constexpr std::size_t overlayRowCount = static_cast<std::size_t>(OverlayRow::pointerValue) + 1;
// A row's text as drawn: wrapped to the window's width, and where it starts.
struct PlacedRow {
    std::string wrapped;  // empty: none
    cv::Point at;
};
// The rows' texts (by OverlayRow, the watermark's bottom row among them) wrapped to a window `width`
// pixels wide, each row as high as its text needs and at least its own height, so that a text
// of more lines moves the rows above it up.
std::array<PlacedRow, overlayRowCount> placeOverlayRows(const std::array<std::string, overlayRowCount>& texts,
                                                        const OverlayGeometry& geometry, int width);

// About how many window pixels wide a line of that many characters of the viewer's font is.
int textWidth(std::size_t characters, int fontSize);

// Lines broken after a comma where they would run past `width` window pixels.
std::string wrapToWidth(const std::string& text, int width, int fontSize);
