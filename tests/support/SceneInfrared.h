#pragma once

// What the virtual camera's infrared sensor sends of the built-in scene, for the tests to hold
// frames and files against.

#include "InfraredScene.h"
#include "NominalCamera.h"
#include "SyntheticScene.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

// The scene's infrared frame of an index at a size, with the projector's pattern or without.
inline cv::Mat sceneInfrared(cv::Size size, int index, bool emitterOn = true)
{
    cv::Mat rgb(size, CV_8UC3);
    virtualcam::renderSceneColor(size.width, size.height, nominalHfov, nominalVfov, index, rgb.ptr<std::uint8_t>());
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    cv::Mat infrared(size, CV_16UC1);
    for (int v = 0; v < size.height; ++v) {
        for (int u = 0; u < size.width; ++u) {
            infrared.at<std::uint16_t>(v, u) =
                virtualcam::infraredValue(grey.at<std::uint8_t>(v, u), emitterOn && virtualcam::isSpeckle(u, v));
        }
    }
    return infrared;
}
