#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

// When a frame was taken and its number, as the device gave them.
struct FrameStamp {
    std::uint64_t timestamp = 0;
    int index = 0;
};

// A frame's depth and colour pixels, with pixels of their own.
struct FramePixels {
    cv::Mat depth;
    cv::Mat color;     // blue-green-red; empty without a colour (or infrared) camera
    cv::Mat infrared;  // 16-bit, when the colour is an infrared frame's grey
    FrameStamp stamp;
};
