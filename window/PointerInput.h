#pragma once

#include "PaneSet.h"
#include "SessionView.h"
#include "Timeline.h"

#include <opencv2/viz.hpp>

#include <optional>

// What the mouse did in the window: where the pointer is, a click (a press and release of the
// left button close together, without a modifier) on the cloud or on an image pane, and a press
// or drag on the timeline, which viz never sees (it would turn the view). Window points count
// from the lower-left corner, as viz gives them.
class PointerInput {
public:
    // `cloudPose`: where the cloud is drawn, for taking a line of sight into its coordinates.
    PointerInput(cv::viz::Viz3d& window, const Timeline& timeline, const PaneSet& panes, const cv::Affine3f& cloudPose);

    // Before viz sees the event: true for the timeline's, which viz is not to see.
    bool filter(const cv::viz::MouseEvent& event);
    // The events viz saw.
    void handle(const cv::viz::MouseEvent& event);

    // Each once, nothing when there was none since.
    std::optional<LineOfSight> takeClick();
    std::optional<PanePixel> takePaneClick();
    std::optional<double> takeTimelinePick();
    // Under the pointer now; nothing when it was never over the window.
    std::optional<LineOfSight> pointerSight() const;
    std::optional<PanePixel> pointerPane() const;

private:
    std::optional<LineOfSight> sightAt(cv::Point windowPoint) const;

    cv::viz::Viz3d& window_;
    const Timeline& timeline_;
    const PaneSet& panes_;
    const cv::Affine3f& cloudPose_;
    std::optional<cv::Point> pressedAt_;  // the left button's, without a modifier
    std::optional<cv::Point> pointer_;
    std::optional<LineOfSight> click_;
    std::optional<PanePixel> paneClick_;
    bool draggingTimeline_ = false;
    std::optional<double> timelinePick_;
};
