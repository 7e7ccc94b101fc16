#pragma once

#include "SessionView.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

// Where the image panes go in a window of a size, in window pixels from the lower-left corner as
// the text overlay counts them: insets along the top edge, in order and ending at its right end,
// a fifth of the window's width each, or the images side by side filling the window, each kept
// in its shape.
std::vector<cv::Rect> paneRects(PaneLayout layout, cv::Size window, const std::vector<cv::Size>& images);
// The same for rows of images, one under another from the top edge, each row's in order: with the
// images alone, each row an equal share of the window's height.
std::vector<cv::Rect> paneRects(PaneLayout layout, cv::Size window, const std::vector<std::vector<cv::Size>>& rows);

// The pane and its image's pixel (from the image's top-left corner) under a window point (from
// the lower-left corner); nothing over no pane.
std::optional<PanePixel> paneAt(cv::Point windowPoint, const std::vector<cv::Rect>& rects,
                                const std::vector<cv::Size>& images);
