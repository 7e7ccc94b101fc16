#include "FrameLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace virtualcam {

namespace {

constexpr int rowPadding = 64;
// Frames beyond this are not sent: a mode that large is a test of the reader, not of memory.
constexpr std::int64_t largestFrame = 256LL * 1024 * 1024;

int bytesPerPixel(OniPixelFormat format)
{
    switch (format) {
    case ONI_PIXEL_FORMAT_RGB888:
    case ONI_PIXEL_FORMAT_JPEG:
        return 3;
    case ONI_PIXEL_FORMAT_YUV422:
    case ONI_PIXEL_FORMAT_YUYV:
        return 2;
    case ONI_PIXEL_FORMAT_GRAY8:
        return 1;
    default:
        return 2;  // every depth format
    }
}

std::uint8_t clampByte(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

FrameLayout layoutFor(const OniVideoMode& mode, FrameShape shape)
{
    FrameLayout layout;
    layout.width = mode.resolutionX;
    layout.height = mode.resolutionY;
    if (mode.resolutionX <= 0 || mode.resolutionY <= 0) {
        return layout;
    }
    const std::int64_t rowBytes = static_cast<std::int64_t>(mode.resolutionX) * bytesPerPixel(mode.pixelFormat);
    const bool padded = shape == FrameShape::padded && mode.pixelFormat != ONI_PIXEL_FORMAT_JPEG;
    const std::int64_t stride = rowBytes + (padded ? rowPadding : 0);
    // Checked before multiplying: the product of two large sizes overflows even 64 bits.
    if (stride > largestFrame / mode.resolutionY) {
        return layout;
    }
    std::int64_t imageBytes = stride * mode.resolutionY;
    if (mode.pixelFormat == ONI_PIXEL_FORMAT_JPEG) {
        imageBytes += 64 * 1024;  // headers, and images that compress badly
    }
    if (imageBytes > largestFrame) {
        return layout;
    }
    layout.rowBytes = static_cast<int>(rowBytes);
    layout.stride = static_cast<int>(stride);
    layout.imageBytes = static_cast<int>(imageBytes);
    layout.sendsFrames = true;
    return layout;
}

// BT.601 studio range, the inverse of what cv::cvtColor(COLOR_YUV2RGB_UYVY / _YUYV) decodes.
// Two neighbouring pixels share the chroma of their mean colour.
void encodeYuv(const cv::Mat& rgb, std::uint8_t* out, int stride, bool uyvy)
{
    const auto luma = [](const cv::Vec3b& p) {
        return 16.0 + (65.481 * p[0] + 128.553 * p[1] + 24.966 * p[2]) / 255.0;
    };
    for (int v = 0; v < rgb.rows; ++v) {
        const auto* row = rgb.ptr<cv::Vec3b>(v);
        std::uint8_t* target = out + static_cast<std::ptrdiff_t>(v) * stride;
        for (int u = 0; u < rgb.cols; u += 2) {
            const cv::Vec3b& first = row[u];
            const cv::Vec3b& second = row[std::min(u + 1, rgb.cols - 1)];
            const double r = (first[0] + second[0]) / 2.0;
            const double g = (first[1] + second[1]) / 2.0;
            const double b = (first[2] + second[2]) / 2.0;
            const std::uint8_t y1 = clampByte(luma(first));
            const std::uint8_t y2 = clampByte(luma(second));
            const std::uint8_t cb = clampByte(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0);
            const std::uint8_t cr = clampByte(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0);
            const std::uint8_t pair[4] = {uyvy ? cb : y1, uyvy ? y1 : cb, uyvy ? cr : y2, uyvy ? y2 : cr};
            // An odd last pixel gets half a pair: its row holds two bytes per pixel, no more.
            const int bytes = std::min(4, 2 * (rgb.cols - u));
            std::memcpy(target + 2 * u, pair, static_cast<std::size_t>(bytes));
        }
    }
}

void copyRows(const cv::Mat& image, std::uint8_t* out, int stride)
{
    const auto rowBytes = image.cols * image.elemSize();
    for (int v = 0; v < image.rows; ++v) {
        std::memcpy(out + static_cast<std::ptrdiff_t>(v) * stride, image.ptr(v), rowBytes);
    }
}

}  // namespace virtualcam
