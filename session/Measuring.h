#pragma once

#include "FrameSource.h"
#include "Measurement.h"
#include "RunningSpread.h"
#include "SessionView.h"

#include <opencv2/core/affine.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The depth error of a region against a flat target's known distance, frame after frame:
// its mean over the frames and its spread.
class TargetError {
public:
    explicit TargetError(double millimetres) : target_(millimetres) {}
    void restart() { *this = TargetError(target_); }
    // The region's mean depth in millimetres on one more frame.
    void add(double depthMillimetres);
    // ", depth error +1.2 mm (+0.13 % of 900 mm) ± 0.4 mm over 30 frames"
    std::string line() const;

private:
    double target_;
    RunningSpread errors_;  // millimetres
};

// A camera's cloud on screen as the clicks measure it.
struct MeasuredCloud {
    cv::Mat cloud;                                 // organised, in the scene's coordinates and units
    cv::Affine3d pose = cv::Affine3d::Identity();  // of its camera in the scene, in the cloud's units
    cv::Vec2d fov{1.0, 0.75};                      // of its camera, radians
    std::string camera;                            // named in the lines; empty: a camera alone
    const DepthDeviation* deviation = nullptr;     // its pixels' depth noise, when it is followed
    double deviationMillimetresPerUnit = 1.0;      // of those deviations: its camera's depth step
};

// The point under the pointer of whichever cloud shows the nearest there (the clouds' front surfaces
// nearest the eye hide the others), and which of the clouds it is of; nothing over none.
struct PointedPoint {
    PickedPoint picked;
    std::size_t cloud = 0;
};
std::optional<PointedPoint> pointedIn(const std::vector<MeasuredCloud>& clouds, const LineOfSight& sight);

// What the clicks and the region key measured on the clouds on screen: a first point, then its
// distance to a second (the click after that starts again), and a region's plane. Points are
// taken from the clouds shown, so that each is one a camera measured. Said on the console and
// drawn in the window.
class Measuring {
public:
    enum class State { nothing, onePoint, distance };

    // The source tells what one of the clouds' units measures. With a target's distance (in
    // millimetres, of a flat target square on to the camera) the region is measured again on every
    // frame after, and its readout adds the depth error against the target and the error's spread.
    Measuring(const FrameSource& source, SessionView& view, std::ostream& console,
              std::optional<double> targetMillimetres = std::nullopt);

    State state() const { return state_; }
    // The point under the pointer of whichever cloud shows the nearest there.
    void pick(const std::vector<MeasuredCloud>& clouds, const LineOfSight& sight);
    // The point of a pixel of the cloud, as a click on the depth image picks it.
    void pickPixel(const MeasuredCloud& cloud, cv::Point pixel);
    // The plane of the region of the cloud under the pointer, through the points of every cloud
    // that its camera sees in that region, about as deep as its own.
    void measureRegion(const std::vector<MeasuredCloud>& clouds);
    // With a target's distance: the region measured again on the clouds of a new frame.
    bool following() const { return target_ && region_; }
    void follow(const std::vector<MeasuredCloud>& clouds);
    void clear();
    // What was measured, a line each: the console's lines, the window's readout, a saved cloud's comments.
    std::vector<std::string> lines() const;

private:
    struct Pick {
        PickedPoint picked;  // in the clouds' units
        std::string camera;
    };
    // The point under the pointer, and the cloud it is of.
    std::optional<Pick> pointed(const std::vector<MeasuredCloud>& clouds, const LineOfSight& sight,
                                std::size_t& cloud) const;
    void take(const std::optional<Pick>& pick);
    // The region's plane through its own points and those the other clouds have in it, with how
    // many came from each camera.
    RegionFigures acrossClouds(const std::vector<MeasuredCloud>& clouds, std::size_t under, const RegionFigures& own);
    // The region's plane on the clouds, of the `under`th's rectangle; its noise and its depth error taken.
    bool fitRegion(const std::vector<MeasuredCloud>& clouds, std::size_t under, cv::Rect region);
    void show();
    cv::Vec3d inMillimetres(const cv::Vec3f& point) const;

    const FrameSource& source_;
    SessionView& view_;
    std::ostream& console_;
    State state_ = State::nothing;
    std::vector<Pick> picks_;
    std::optional<RegionFigures> region_;
    std::string regionCamera_;   // whose image the region is of
    std::string regionCameras_;  // how many of its points came from each camera, with several
    struct Noise {
        std::optional<double> millimetres;
        int frames = 0;
    } regionNoise_;
    std::optional<TargetError> target_;
};
