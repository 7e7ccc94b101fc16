#pragma once

#include "FrameTracking.h"
#include "ModelRaycast.h"
#include "ScanVolume.h"

#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>

#include <cstdint>
#include <vector>

// A scan: each frame tracked against the model built so far and fused into it. The model's
// coordinates are the first frame's camera's (millimetres, X right, Y up, Z away).

struct ScanFrame {
    cv::Mat cloud;                 // organised, camera coordinates, millimetres, NaN where no depth
    cv::Mat color;                 // blue-green-red, the cloud's size; empty: none
    PinholeIntrinsics intrinsics;  // of the cloud's pixels
    std::uint64_t timestampUs = 0;
};

struct ScanPose {
    double seconds = 0.0;  // the frame's timestamp
    cv::Affine3f cameraToModel;
};

// What became of a frame.
enum class ScanStep {
    fused,     // lined up with the model and fused into it
    lost,      // it did not line up, or had too little depth: nothing fused, the next is tried from the last good pose
    found,     // lined up again after frames that did not, and fused
    tooSmall,  // too small an image to track
};

class Scan {
public:
    explicit Scan(VolumeSettings settings = {});

    ScanStep add(const ScanFrame& frame);

    const ScanVolume& volume() const { return volume_; }
    // The pose of every frame fused, in order.
    const std::vector<ScanPose>& trajectory() const { return trajectory_; }
    // How the last frame lined up; its pose is where the camera was tracked to.
    const Tracking& lastTracking() const { return last_; }
    bool lost() const { return lost_; }
    int framesFused() const { return static_cast<int>(trajectory_.size()); }

private:
    ScanVolume volume_;
    std::vector<ScanPose> trajectory_;
    ModelView model_;                                 // as seen from the last pose fused
    cv::Affine3f motion_ = cv::Affine3f::Identity();  // from the pose before it, guessed to go on
    Tracking last_;
    bool lost_ = false;
};
