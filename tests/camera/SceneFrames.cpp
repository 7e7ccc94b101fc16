/*
 * Finds which frame of the scene an image shows by rendering the frames of one sphere period in
 * turn, at the image's own size, and returning the first with no differing value. The same file
 * reads whole numbers out of a text.
 */
#include "SceneFrames.h"

#include "NominalCamera.h"
#include "SyntheticScene.h"

#include <cstdint>
#include <sstream>

int sceneFrameOf(const cv::Mat& depth)
{
    std::vector<uint16_t> rendered(depth.total());
    for (int frame = 0; frame < virtualcam::scene::spherePeriodFrames; ++frame) {
        virtualcam::renderSceneDepth(depth.cols, depth.rows, nominalHfov, nominalVfov, frame, rendered.data());
        if (cv::norm(cv::Mat(depth.rows, depth.cols, CV_16UC1, rendered.data()), depth, cv::NORM_INF) == 0.0) {
            return frame;
        }
    }
    return -1;
}

int sceneColorFrameOf(const cv::Mat& rgb)
{
    std::vector<uint8_t> rendered(rgb.total() * 3);
    for (int frame = 0; frame < virtualcam::scene::spherePeriodFrames; ++frame) {
        virtualcam::renderSceneColor(rgb.cols, rgb.rows, nominalHfov, nominalVfov, frame, rendered.data());
        if (cv::norm(cv::Mat(rgb.rows, rgb.cols, CV_8UC3, rendered.data()), rgb, cv::NORM_INF) == 0.0) {
            return frame;
        }
    }
    return -1;
}

std::vector<int> numbersIn(const std::string& text)
{
    std::vector<int> numbers;
    std::istringstream in(text);
    // Extraction ends at the first token that is not a whole number: "3 -1 7 " gives three
    // numbers, "4 x 5" just the 4.
    for (int number = 0; in >> number;) {
        numbers.push_back(number);
    }
    return numbers;
}
