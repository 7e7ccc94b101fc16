#pragma once

#include "ImagePane.h"
#include "SessionView.h"

#include <opencv2/viz.hpp>

#include <memory>
#include <optional>
#include <vector>

// The window's image panes: a row for each camera's depth image and second image, laid out as
// asked, placed again whenever the window's size changes.
class PaneSet {
public:
    explicit PaneSet(cv::viz::Viz3d& window);
    PaneSet(const PaneSet&) = delete;
    PaneSet& operator=(const PaneSet&) = delete;

    // The images in the layout (none with the cloud alone); an empty image has no pane.
    void show(PaneLayout layout, const std::vector<PaneImages>& rows);
    PaneLayout layout() const { return layout_; }
    // Before each render: placed anew when the window's size is not the one they were placed for.
    void follow();
    // The pane and pixel under a window point (from the lower-left corner).
    std::optional<PanePixel> at(cv::Point windowPoint) const;
    void remove();

private:
    // A pane in use: its row and kind, and its place among the panes (two to a row).
    struct Slot {
        std::size_t row = 0;
        PaneKind kind = PaneKind::depth;
        std::size_t pane = 0;
    };
    void showPane(std::size_t pane, const cv::Mat* image);
    void place();

    cv::viz::Viz3d& window_;
    std::vector<std::unique_ptr<ImagePane>> panes_;
    std::vector<bool> shown_;
    std::vector<Slot> slots_;  // in use, row by row
    std::vector<std::vector<cv::Size>> sizes_;
    std::vector<cv::Rect> rects_;
    cv::Size placedFor_;
    PaneLayout layout_ = PaneLayout::cloudOnly;
};
