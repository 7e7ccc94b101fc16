#pragma once

#include "BoxMeasuring.h"
#include "Measuring.h"

#include <optional>
#include <ostream>
#include <vector>

// What the measuring keys measure on the clouds on screen: points, distances and a region, and a box.
struct MeasuringParts {
    MeasuringParts(const FrameSource& source, SessionView& view, std::ostream& console,
                   std::optional<double> targetMillimetres)
        : points(source, view, console, targetMillimetres), box(source, view, console)
    {
    }

    // What they hold measured again on the clouds of a new frame.
    bool following() const { return box.holding() || points.following(); }
    void follow(const std::vector<MeasuredCloud>& clouds)
    {
        points.follow(clouds);
        box.follow(clouds);
    }

    ::Measuring points;
    BoxMeasuring box;
};
