#pragma once

#include "ImagePane.h"
#include "SessionView.h"

#include <opencv2/viz.hpp>

#include <array>
#include <optional>
#include <vector>

// The window's image panes: the depth image and the second image, laid out as asked, placed
// again whenever the window's size changes.
class PaneSet {
public:
    explicit PaneSet(cv::viz::Viz3d& window);
    PaneSet(const PaneSet&) = delete;
    PaneSet& operator=(const PaneSet&) = delete;

    // The images in the layout (none with the cloud alone); an empty image has no pane.
    void show(PaneLayout layout, const PaneImages& images);
    PaneLayout layout() const { return layout_; }
    // Before each render: placed anew when the window's size is not the one they were placed for.
    void follow();
    // The pane and pixel under a window point (from the lower-left corner).
    std::optional<PanePixel> at(cv::Point windowPoint) const;
    void remove();

private:
    void place();

    cv::viz::Viz3d& window_;
    std::array<ImagePane, 2> panes_;  // depth, second
    std::array<bool, 2> shown_{};
    std::vector<PaneKind> kinds_;  // of the panes in use, in order
    std::vector<cv::Size> sizes_;
    std::vector<cv::Rect> rects_;
    cv::Size placedFor_;
    PaneLayout layout_ = PaneLayout::cloudOnly;
};
