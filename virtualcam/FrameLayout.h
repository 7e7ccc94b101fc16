#pragma once

#include "OniDriver.h"
#include "Settings.h"

#include <opencv2/core.hpp>

#include <cstdint>

namespace virtualcam {

// How one stream's frames are laid out in memory, fixed by its video mode and settings.
struct FrameLayout {
    int width = 0;
    int height = 0;
    int rowBytes = 0;    // the packed pixels of one row
    int stride = 0;      // from one row to the next
    int imageBytes = 0;  // a well-formed frame's data size; JPEG: the most an image may take
    bool sendsFrames = false;
};

FrameLayout layoutFor(const OniVideoMode& mode, FrameShape shape);

// The pixels of an RGB image as YUV 4:2:2 rows (UYVY or YUYV order) of `stride` bytes.
void encodeYuv(const cv::Mat& rgb, std::uint8_t* out, int stride, bool uyvy);
// The image's rows, `stride` bytes apart.
void copyRows(const cv::Mat& image, std::uint8_t* out, int stride);

}  // namespace virtualcam
