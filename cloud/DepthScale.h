#pragma once

#include <opencv2/core.hpp>

// A depth image in another unit, for the tools that read depth images in theirs: each depth of
// `millimetresPerUnit` millimetres a step becomes the nearest whole number of steps of
// 1 / `stepsPerMetre` metres (1000: millimetres; 5000: the TUM benchmark's). 0 stays 0 (no depth),
// and so does a depth the 16 bits cannot hold in the new unit, rather than a wrong one.
cv::Mat depthInSteps(const cv::Mat& depthImage, double millimetresPerUnit, double stepsPerMetre);
