#pragma once

#include "BoxDrawing.h"
#include "OverlayText.h"
#include "SessionView.h"

#include <opencv2/core/affine.hpp>
#include <opencv2/viz.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

// What was measured, in the window: the picked points, their line and the region's plane, the
// box, and the readouts of the measurements and the box at the top left, one under the other.
class MeasuredDrawing {
public:
    explicit MeasuredDrawing(cv::viz::Viz3d& window) : window_(window) {}

    // `cloudPose` places the cloud's coordinates in the window's; the region's extent follows
    // from the share of the depth image (of `frameSize`, seen over `depthFov`) it covers.
    void showMarks(const MeasurementMarks& marks, const cv::Affine3d& cloudPose, cv::Vec2d depthFov,
                   cv::Size frameSize);
    void showBox(const std::optional<BoxMarks>& box, const cv::Affine3d& cloudPose);
    // The measurements' or the box's readout (`readout` is one of those), for frames of the
    // overlay's `geometry`; an empty text hides it.
    void showReadout(Readout readout, const std::string& text, const OverlayGeometry& overlay);
    void removeAll();

private:
    void removeMarks();

    cv::viz::Viz3d& window_;
    std::vector<std::string> marksShown_;
    BoxDrawing box_;
    std::map<Readout, std::string> texts_;  // in the order they are shown
};
