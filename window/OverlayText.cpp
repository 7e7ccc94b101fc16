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

std::array<PlacedRow, overlayRowCount> placeOverlayRows(const std::array<std::string, overlayRowCount>& texts,
                                                        const OverlayGeometry& geometry, int width)
{
    std::array<PlacedRow, overlayRowCount> rows;
    const int lineHeight = geometry.fontSize + geometry.fontSize / 3;
    int grown = 0;  // how far the rows so far grew beyond their own heights
    for (std::size_t i = 0; i < overlayRowCount; ++i) {
        const auto row = static_cast<OverlayRow>(i);
        const cv::Point own = overlayRowPosition(row, geometry);
        rows[i].at = cv::Point(own.x, own.y + grown);
        if (texts[i].empty()) {
            continue;
        }
        rows[i].wrapped = wrapToWidth(texts[i], width - 2 * geometry.position.x, geometry.fontSize);
        const int lines = static_cast<int>(std::count(rows[i].wrapped.begin(), rows[i].wrapped.end(), '\n')) + 1;
        const int height = overlayRowPosition(static_cast<OverlayRow>(i + 1), geometry).y - own.y;
        grown += std::max(0, lines * lineHeight + geometry.fontSize / 3 - height);
    }
    return rows;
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
    std::size_t afterComma = std::string::npos;  // the space after the line's last comma
    std::size_t space = std::string::npos;       // the line's last space
    for (std::size_t i = 0; i < text.size(); ++i) {
        wrapped += text[i];
        if (text[i] == '\n') {
            lineStart = wrapped.size();
            afterComma = space = std::string::npos;
            continue;
        }
        if (text[i] == ' ' && wrapped.size() - 1 > lineStart) {
            space = wrapped.size() - 1;
            if (text[i - 1] == ',') {
                afterComma = space;
            }
        }
        // After a comma where the line has one, else at its last space: that space becomes the
        // line's break and an indent.
        const std::size_t at = afterComma != std::string::npos ? afterComma : space;
        if (wrapped.size() - lineStart > columns && at != std::string::npos) {
            wrapped.replace(at, 1, "\n ");
            lineStart = at + 1;
            afterComma = space = std::string::npos;
            // What followed the break is on the new line: its spaces count for the next break.
            for (std::size_t j = lineStart + 1; j < wrapped.size(); ++j) {
                if (wrapped[j] == ' ') {
                    space = j;
                    afterComma = wrapped[j - 1] == ',' ? j : afterComma;
                }
            }
        }
    }
    return wrapped;
}
