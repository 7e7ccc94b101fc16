#pragma once

#include "BoxMeasurement.h"
#include "FrameSource.h"
#include "Measuring.h"
#include "SessionView.h"

#include <opencv2/core.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The box key: the object under the pointer measured as a box on the floor it stands on, drawn
// and said, then measured again at the same pixel of the same camera's cloud on every frame after,
// with the spread of each side, until cleared.
class BoxMeasuring {
public:
    // The source tells what one of the clouds' units measures.
    BoxMeasuring(const FrameSource& source, SessionView& view, std::ostream& console);

    bool holding() const { return pixel_.has_value(); }
    // The object under the pointer, in whichever cloud shows the nearest point there.
    void measure(const std::vector<MeasuredCloud>& clouds, const LineOfSight& sight);
    // The held box measured again on the clouds of a new frame.
    void follow(const std::vector<MeasuredCloud>& clouds);
    void clear();
    // What was measured: the box's line with its spread, as the window and a saved cloud's comments say it.
    std::vector<std::string> lines() const;

private:
    // The box at the held pixel of its camera's cloud, or why there is none; nothing without that cloud.
    std::optional<BoxFinding> measureHeld(const std::vector<MeasuredCloud>& clouds);
    void show();

    const FrameSource& source_;
    SessionView& view_;
    std::ostream& console_;
    std::optional<cv::Point> pixel_;
    std::string camera_;              // whose cloud
    cv::Vec3d viewpoint_;             // where that camera stands
    std::optional<OrientedBox> box_;  // the last measured, in the clouds' units
    BoxSpread spread_;                // in millimetres
};
