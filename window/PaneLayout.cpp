#include "PaneLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int margin = 8;

// The largest rectangle of the image's shape within `room`, centred in it.
cv::Rect fitted(cv::Size image, cv::Rect room)
{
    if (image.area() <= 0 || room.area() <= 0) {
        return {};
    }
    const double scale =
        std::min(static_cast<double>(room.width) / image.width, static_cast<double>(room.height) / image.height);
    const int width = std::max(1, static_cast<int>(std::lround(image.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(image.height * scale)));
    return {room.x + (room.width - width) / 2, room.y + (room.height - height) / 2, width, height};
}

}  // namespace

std::vector<cv::Rect> paneRects(PaneLayout layout, cv::Size window, const std::vector<cv::Size>& images)
{
    return paneRects(layout, window, std::vector<std::vector<cv::Size>>{images});
}

std::vector<cv::Rect> paneRects(PaneLayout layout, cv::Size window, const std::vector<std::vector<cv::Size>>& rows)
{
    std::vector<cv::Rect> rects;
    // A row without an image takes no room.
    const int rowCount = static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const std::vector<cv::Size>& row) { return !row.empty(); }));
    if (layout == PaneLayout::cloudOnly || rowCount == 0 || window.area() <= 0) {
        return rects;
    }
    // From the top edge down, a row after another.
    int top = window.height;
    for (const std::vector<cv::Size>& images : rows) {
        const int count = static_cast<int>(images.size());
        if (count == 0) {
            continue;
        }
        if (layout == PaneLayout::imagesOnly) {
            const int width = window.width / count;
            const int height = window.height / rowCount;
            for (int i = 0; i < count; ++i) {
                rects.push_back(fitted(images[static_cast<std::size_t>(i)], {i * width, top - height, width, height}));
            }
            top -= height;
            continue;
        }
        // Insets in the images' order, ending at the top edge's right end, each a fifth of its width.
        std::vector<cv::Rect> row(images.size());
        int right = window.width - margin;
        int lowest = top;
        for (int i = count - 1; i >= 0; --i) {
            const int width = std::max(1, window.width / 5);
            const cv::Rect room(right - width, 0, width, window.height / 3);
            cv::Rect rect = fitted(images[static_cast<std::size_t>(i)], room);
            rect.x = right - rect.width;
            rect.y = top - margin - rect.height;
            row[static_cast<std::size_t>(i)] = rect;
            right = rect.x - margin;
            lowest = std::min(lowest, rect.y);
        }
        rects.insert(rects.end(), row.begin(), row.end());
        top = lowest;
    }
    return rects;
}

std::optional<PanePixel> paneAt(cv::Point windowPoint, const std::vector<cv::Rect>& rects,
                                const std::vector<cv::Size>& images)
{
    for (std::size_t i = 0; i < rects.size() && i < images.size(); ++i) {
        const cv::Rect& rect = rects[i];
        if (!rect.contains(windowPoint)) {
            continue;
        }
        // The pixel the texture shows there, nearest to the window pixel's centre, its first row
        // at the top.
        // In whole numbers: halves of window pixels, so that a centre on an edge falls one way.
        const cv::Size image = images[i];
        const long across = 2L * (windowPoint.x - rect.x) + 1;
        const long down = 2L * (rect.y + rect.height - windowPoint.y) - 1;
        const int u = static_cast<int>(across * image.width / (2L * rect.width));
        const int v = static_cast<int>(down * image.height / (2L * rect.height));
        return PanePixel{static_cast<PaneKind>(i),
                         cv::Point(std::min(u, image.width - 1), std::min(v, image.height - 1))};
    }
    return std::nullopt;
}
