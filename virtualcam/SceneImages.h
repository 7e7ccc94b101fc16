#pragma once

#include "Settings.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

namespace virtualcam {

// Adds Gaussian noise of the given sigma (in the image's units) to every pixel that has depth,
// the same for the same frame index. A noisy pixel keeps some depth: 0 means nothing was seen.
void addDepthNoise(cv::Mat& depth, double sigmaUnits, int frameIndex);

// Where the pictures come from: the built-in scene, rendered for any size, or a recorded
// sequence loaded once and looped.
class SceneImages {
public:
    // The built-in scene, seen through the given fields of view.
    SceneImages(double hfov, double vfov);

    // Loads frameN-depth.png and frameN-rgb.png from the folder, in order of N. On failure
    // returns nothing and says why in error.
    static std::optional<SceneImages> loadSequence(const std::string& folder, double depthScale, std::string& error);

    // The size of the recorded frames; nothing for the scene, which has no size of its own.
    std::optional<FrameSize> recordedSize() const;

    // Depth as CV_16UC1 in units of 1 / unitsPerMetre metre, 0 where nothing was seen.
    cv::Mat depth(int frameIndex, FrameSize size, double unitsPerMetre) const;

    // Colour as CV_8UC3 in red, green, blue order.
    cv::Mat color(int frameIndex, FrameSize size) const;

private:
    SceneImages() = default;

    bool recorded_ = false;
    double hfov_ = 0.0;
    double vfov_ = 0.0;
    double depthScale_ = 1000.0;
    std::vector<cv::Mat> depthFrames_;  // file units
    std::vector<cv::Mat> colorFrames_;  // RGB
};

}  // namespace virtualcam
