// Temporal smoothing on the virtual camera's noisy depth: on the still parts of the scene it
// lowers the noise to √(α / (2 − α)) of what it was, 0.5 for the default α = 0.4.
#include "DepthCamera.h"
#include "DepthFilters.h"
#include "NominalCamera.h"
#include "SyntheticScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

cv::Mat sceneDepth(int width, int height, int frameIndex)
{
    cv::Mat depth(height, width, CV_16UC1);
    virtualcam::renderSceneDepth(width, height, nominalHfov, nominalVfov, frameIndex,
                                 reinterpret_cast<std::uint16_t*>(depth.data));
    return depth;
}

TEST(TemporalNoise, FallsByTheExpectedFactorOnStillPixels)
{
    const double sigmaMm = 4.0;
    unsetenv("VIRTUALCAM_SEQUENCE");
    setenv("VIRTUALCAM_DEPTH_SIZE", "160x120", 1);
    setenv("VIRTUALCAM_FPS", "0", 1);
    setenv("VIRTUALCAM_DEPTH_NOISE", "4", 1);
    DepthCamera camera;
    const bool started = camera.start().started;
    unsetenv("VIRTUALCAM_DEPTH_NOISE");
    ASSERT_TRUE(started);

    const TemporalSmoothing smoothing;  // α 0.4, 20 mm: five σ, so noise alone seldom passes it
    const double expectedFactor = std::sqrt(smoothing.alpha / (2.0 - smoothing.alpha));
    TemporalState state;
    const int warmUp = 15;
    double rawSquares = 0.0;
    double smoothedSquares = 0.0;
    double samples = 0.0;
    cv::Mat still;  // the pixels whose true depth has not changed since the first frame
    cv::Mat first;
    for (int read = 0; read < warmUp + 40;) {
        auto frame = camera.readDepth();
        if (!frame)
            continue;
        ++read;
        const cv::Mat truth = sceneDepth(frame->image.cols, frame->image.rows, frame->frameIndex);
        if (first.empty())
            first = truth.clone();
        still = still.empty() ? (truth == first) : (still & (truth == first));
        const cv::Mat smoothed = smoothDepth(frame->image, smoothing, 1.0, state);
        if (read <= warmUp)
            continue;
        for (int v = 0; v < truth.rows; ++v)
            for (int u = 0; u < truth.cols; ++u) {
                if (!still.at<uint8_t>(v, u) || truth.at<uint16_t>(v, u) == 0)
                    continue;
                const double rawError = frame->image.at<uint16_t>(v, u) - truth.at<uint16_t>(v, u);
                const double smoothedError = smoothed.at<uint16_t>(v, u) - truth.at<uint16_t>(v, u);
                rawSquares += rawError * rawError;
                smoothedSquares += smoothedError * smoothedError;
                ++samples;
            }
    }
    camera.close();
    ASSERT_GT(samples, 100000.0);
    const double raw = std::sqrt(rawSquares / samples);
    const double smoothedNoise = std::sqrt(smoothedSquares / samples);
    EXPECT_NEAR(raw, sigmaMm, 0.2) << "not the noise asked of the camera";
    // Rounding to whole millimetres adds about 0.3 mm of its own.
    EXPECT_NEAR(smoothedNoise / raw, expectedFactor, 0.05) << smoothedNoise << " mm left of " << raw << " mm";
}

}  // namespace
