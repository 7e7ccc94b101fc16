#pragma once

#include "FrameSource.h"
#include "Measurement.h"
#include "PointCloud.h"
#include "SessionView.h"

#include <string>

// The points coloured by how much each pixel's depth varied over the last frames shown, with the
// scale of those colours in the window; or as the camera or the depth map colours them.
class NoiseColoring {
public:
    enum class State { camera, noise };

    NoiseColoring(const FrameSource& source, SessionView& view);

    State state() const { return state_; }
    void toggle();
    // The deviations so far while the points are coloured by them; nothing otherwise.
    const DepthDeviation* deviation() const { return state_ == State::noise ? &deviation_ : nullptr; }
    // In the noise colouring, the shown frame's colours become its pixels' deviations; `fresh`: a
    // frame not shown before, which adds to them. A decimated cloud keeps its colours.
    void recolor(CloudFrame& shown, const cv::Mat& depth, bool fresh);

private:
    const FrameSource& source_;
    SessionView& view_;
    State state_ = State::camera;
    DepthDeviation deviation_;
    std::string scaleShown_;
};
