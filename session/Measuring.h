#pragma once

#include "FrameSource.h"
#include "Measurement.h"
#include "SessionView.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// What the clicks and the region key measured on the cloud on screen: a first point, then its
// distance to a second (the click after that starts again), and a region's plane. Points are
// taken from the cloud shown, so that each is one the camera measured. Said on the console and
// drawn in the window.
class Measuring {
public:
    enum class State { nothing, onePoint, distance };

    // The source tells what one of the cloud's units measures.
    Measuring(const FrameSource& source, SessionView& view, std::ostream& console);

    State state() const { return state_; }
    void pick(const cv::Mat& cloud, const LineOfSight& sight);
    // The point of a pixel of the cloud, as a click on the depth image picks it.
    void pickPixel(const cv::Mat& cloud, cv::Point pixel);
    // `deviation`: the per-pixel depth noise over the frames shown, when it is being followed.
    void measureRegion(const cv::Mat& cloud, const DepthDeviation* deviation);
    void clear();
    // What was measured, a line each: the console's lines, the window's readout, a saved cloud's comments.
    std::vector<std::string> lines() const;

private:
    void take(const std::optional<PickedPoint>& picked);
    void show();
    cv::Vec3d inMillimetres(const cv::Vec3f& point) const;

    const FrameSource& source_;
    SessionView& view_;
    std::ostream& console_;
    State state_ = State::nothing;
    std::vector<PickedPoint> picks_;  // in the cloud's units
    std::optional<RegionFigures> region_;
    std::optional<double> regionNoise_;  // depth units
    int regionNoiseFrames_ = 0;
};
