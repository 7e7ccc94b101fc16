#pragma once

// A depth frame of the virtual camera's built-in scene, read through DepthCamera, and the scene
// frame it renders: what the cloud tests hold their clouds against.

#include "DepthCamera.h"
#include "NominalCamera.h"
#include "SyntheticScene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

// The frame index at which the scene, seen with the nominal lens, renders exactly this depth
// image, or -1.
inline int sceneFrameOf(const cv::Mat& depth)
{
    std::vector<std::uint16_t> rendered(depth.total());
    for (int frame = 0; frame < virtualcam::scene::spherePeriodFrames; ++frame) {
        virtualcam::renderSceneDepth(depth.cols, depth.rows, nominalHfov, nominalVfov, frame, rendered.data());
        if (cv::norm(cv::Mat(depth.rows, depth.cols, CV_16UC1, rendered.data()), depth, cv::NORM_INF) == 0.0)
            return frame;
    }
    return -1;
}

// The camera started on the built-in scene at 320 × 240, its first depth frame, and that frame's
// index in the scene.
class SceneFrame : public testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("VIRTUALCAM_SEQUENCE");
        setenv("VIRTUALCAM_DEPTH_SIZE", "320x240", 1);
        setenv("VIRTUALCAM_FPS", "0", 1);
        ASSERT_TRUE(camera.start().started);
        for (int attempt = 0; attempt < 50 && depthImage.empty(); ++attempt)
            if (auto depth = camera.readDepth())
                depthImage = depth->image.clone();
        ASSERT_FALSE(depthImage.empty()) << "the virtual camera delivered no depth frame";
        frame = sceneFrameOf(depthImage);
        ASSERT_GE(frame, 0) << "the depth frame is not a rendering of the scene";
    }

    void TearDown() override { camera.close(); }

    DepthCamera camera;
    cv::Mat depthImage;
    int frame = -1;
};
