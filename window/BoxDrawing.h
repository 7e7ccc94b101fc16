#pragma once

#include "SessionView.h"

#include <opencv2/core/affine.hpp>
#include <opencv2/viz.hpp>

#include <optional>
#include <string>
#include <vector>

// A measured box in the window: its twelve edges and the length of three of them written beside them.
class BoxDrawing {
public:
    // Replaces the box drawn before; `pose` places the cloud's coordinates in the window's.
    void show(cv::viz::Viz3d& window, const std::optional<BoxMarks>& box, const cv::Affine3d& pose);
    void remove(cv::viz::Viz3d& window);

private:
    std::vector<std::string> shown_;
};
