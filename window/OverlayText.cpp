#include "OverlayText.h"

#include <algorithm>

namespace {

// A character of the viewer's font is about this share of the font size wide.
constexpr double characterWidth = 0.65;

}  // namespace

OverlayGeometry overlayGeometry(int frameWidth, int frameHeight)
{
    const double width = frameWidth;
    const double height = frameHeight;
    OverlayGeometry geometry;
    geometry.position = cv::Point(static_cast<int>(width * 0.03125), static_cast<int>(height / 24.0));
    geometry.fontSize = static_cast<int>(width * 15.0 / 640.0);
    return geometry;
}

cv::Point overlayRowPosition(OverlayRow row, const OverlayGeometry& geometry)
{
    // Each row's height in font sizes, from the bottom up.
    constexpr int heights[] = {2, 2, 2, 2, 3, 2, 2};
    int below = 0;
    for (int i = 0; i < static_cast<int>(row); ++i) {
        below += heights[i];
    }
    return {geometry.position.x, geometry.position.y + below * geometry.fontSize};
}

int textWidth(std::size_t characters, int fontSize)
{
    return static_cast<int>(characterWidth * fontSize * static_cast<double>(characters));
}

std::string wrapToWidth(const std::string& text, int width, int fontSize)
{
    const std::size_t columns =
        static_cast<std::size_t>(std::max(20.0, width / (characterWidth * std::max(fontSize, 1))));
    std::string wrapped;
    std::size_t lineStart = 0;
    std::size_t lastBreak = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        wrapped += text[i];
        if (text[i] == '\n') {
            lineStart = wrapped.size();
            lastBreak = std::string::npos;
            continue;
        }
        if (text[i] == ',' && i + 1 < text.size() && text[i + 1] == ' ') {
            lastBreak = wrapped.size();
        }
        if (wrapped.size() - lineStart > columns && lastBreak != std::string::npos) {
            // The space after the comma becomes the line's break and an indent.
            wrapped.replace(lastBreak, 1, "\n ");
            lineStart = lastBreak + 1;
            lastBreak = std::string::npos;
        }
    }
    return wrapped;
}
