#pragma once

#include "FloorFinding.h"
#include "RunningSpread.h"

#include <opencv2/core.hpp>

#include <array>
#include <optional>

// An object standing on the floor (or a table) measured as a box, on an organised cloud (a point
// per depth pixel, NaN where there is none): free functions, no window involved. Coordinates and
// sizes are the cloud's own units.

// The smallest upright box round what the camera sees of an object: the minimum-area rectangle of
// its footprint on the floor, as high as its top.
struct OrientedBox {
    // The four corners on the floor in order round, then the four above them.
    std::array<cv::Vec3d, 8> corners;
    cv::Vec3d sides;  // length, width (length ≥ width) and height
    double volume = 0.0;
    int points = 0;  // of the object
    FloorPlane floor;
};

// Why no box was measured.
enum class BoxProblem { none, noDepth, noFloor, touchesEdge, tooSmall };

struct BoxFinding {
    std::optional<OrientedBox> box;
    BoxProblem problem = BoxProblem::none;
};

// The box of the object seen at `pixel` of the cloud, whose camera stands at `viewpoint`. The floor
// is the largest plane below the pointed point (RANSAC over a sample of the cloud, refined by least
// squares) on which a whole object stands: the points above it connected to the pointed one, none
// at the image's edge. `millimetresPerUnit` gives the tolerances their size.
BoxFinding measureBox(const cv::Mat& cloud, cv::Point pixel, const cv::Vec3d& viewpoint, double millimetresPerUnit);

// The box with its sides, volume and floor RMS in millimetres, a cloud unit being
// `millimetresPerUnit`; its corners stay in the cloud's units, where it is drawn.
OrientedBox figuresIn(OrientedBox box, double millimetresPerUnit);

// The mean and spread of each side of the boxes measured frame after frame.
class BoxSpread {
public:
    void add(const OrientedBox& box);
    void clear() { *this = BoxSpread(); }
    int frames() const { return sides_[0].count(); }
    cv::Vec3d mean() const { return {sides_[0].mean(), sides_[1].mean(), sides_[2].mean()}; }
    // The standard deviation of each side over the frames: 0 with one.
    cv::Vec3d spread() const { return {sides_[0].spread(), sides_[1].spread(), sides_[2].spread()}; }

private:
    std::array<RunningSpread, 3> sides_;
};
