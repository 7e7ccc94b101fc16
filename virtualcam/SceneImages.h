#pragma once

#include "Settings.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

namespace virtualcam {

// Adds Gaussian noise of the given sigma (in the image's units) to every pixel that has depth,
// the same for the same frame index of the same device. A noisy pixel keeps some depth: 0 means
// nothing was seen.
void addDepthNoise(cv::Mat& depth, double sigmaUnits, int frameIndex, int device = 0);

// Where the pictures come from: the built-in scene, rendered for any size, or a recorded
// sequence loaded once and looped.
class SceneImages {
public:
    // The built-in scene, seen through the given fields of view from `pose`.
    SceneImages(double hfov, double vfov, const ScenePose& pose = {});

    // Loads the folder's frames (see sequenceLayoutOf), their depth files in `depthScale` units per
    // metre or, when that is not given, the layout's. On failure returns nothing and says why in error.
    static std::optional<SceneImages> loadSequence(const std::string& folder, std::optional<double> depthScale,
                                                   std::string& error);

    // The fields of view (radians) the sequence's intrinsics give; nothing when it has none.
    std::optional<cv::Vec2d> recordedFieldOfView() const { return recordedFov_; }

    // The size of the recorded frames; nothing for the scene, which has no size of its own.
    std::optional<FrameSize> recordedSize() const;

    // Where the camera stands in the built-in scene when nothing moves it.
    const ScenePose& pose() const { return pose_; }

    // Depth as CV_16UC1 in units of 1 / unitsPerMetre metre, 0 where nothing was seen; the
    // built-in scene as seen from `pose`.
    cv::Mat depth(int frameIndex, FrameSize size, double unitsPerMetre, const ScenePose& pose) const;

    // Colour as CV_8UC3 in red, green, blue order.
    cv::Mat color(int frameIndex, FrameSize size, const ScenePose& pose) const;

    // Infrared as CV_16UC1 (InfraredScene.h): the colour's grey as reflectance, with the
    // projector's pattern on it while the emitter is on.
    cv::Mat infrared(int frameIndex, FrameSize size, bool emitterOn, const ScenePose& pose) const;

private:
    SceneImages() = default;

    bool recorded_ = false;
    double hfov_ = 0.0;
    double vfov_ = 0.0;
    ScenePose pose_;
    double depthScale_ = 1000.0;
    std::optional<cv::Vec2d> recordedFov_;
    std::vector<cv::Mat> depthFrames_;  // file units
    std::vector<cv::Mat> colorFrames_;  // RGB
};

}  // namespace virtualcam
