#pragma once

#include "FrameSource.h"

#include <OniCAPI.h>
#include <opencv2/core.hpp>

#include <cstddef>
#include <optional>

// An image header over the frame's pixels, or nothing when the frame's data cannot hold the
// rows it claims. Rows padded beyond their pixels keep the frame's stride as the image's step.
std::optional<cv::Mat> pixelView(const OniFrame& frame, int type);

// A truncated JPEG still decodes (with its missing rows grey), so only whole images are accepted:
// start-of-image first, and an end-of-image marker, which entropy-coded data never contains.
bool isWholeJpeg(const unsigned char* bytes, std::size_t size);

// A depth frame's 16-bit pixels, over the frame's own data.
std::optional<FrameImage> depthImageOf(const OniFrame& frame);

// An infrared frame's 16-bit pixels, over the frame's own data; nothing for any other format.
std::optional<FrameImage> infraredImageOf(const OniFrame& frame);

// Colour frames as red-green-blue images, 8 bits per channel: over the frame's own pixels where
// they are that already, otherwise converted into a buffer of the decoder's.
class ColorDecoder {
public:
    // Nothing when the frame does not hold the picture it claims, or has a format of no colour
    // camera (RGB888, YUV422, YUYV, GRAY8 and JPEG are). A converted image is valid until the next.
    std::optional<FrameImage> imageOf(const OniFrame& frame);

private:
    std::optional<FrameImage> converted(const OniFrame& frame, int sourceType, int conversion);
    std::optional<FrameImage> decodedJpeg(const OniFrame& frame);

    cv::Mat converted_;
};
