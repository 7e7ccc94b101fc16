#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// Which frame of the virtual camera's built-in scene (160 × 120 and any other size, seen with the
// nominal fields of view) an image is, to the byte; -1 when none.
int sceneFrameOf(const cv::Mat& depth);
int sceneColorFrameOf(const cv::Mat& rgb);  // red-green-blue

// The whole numbers in a text, in order.
std::vector<int> numbersIn(const std::string& text);
