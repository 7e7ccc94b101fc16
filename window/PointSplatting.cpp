#include "PointSplatting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Red goes into the lowest byte, so on a little-endian machine the bytes lie in memory as R, G, B,
// A. Blue 10, green 20, red 30 gives 0xff0a141e.
std::uint32_t rgbaOf(const cv::Vec3b& bgr)
{
    return static_cast<std::uint32_t>(bgr[2]) | static_cast<std::uint32_t>(bgr[1]) << 8
           | static_cast<std::uint32_t>(bgr[0]) << 16 | 0xff000000u;
}

// Window depths are never negative, and the bits of non-negative floats order as the floats do.
// Of points at the same depth OpenGL keeps the one drawn last (the depth test passes on equal),
// so the later point has the smaller key.
std::uint64_t keyOf(float windowDepth, std::uint32_t index)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &windowDepth, sizeof bits);
    // At depth 0.5 (bits 0x3f000000) point 0 gets the low half 0xffffffff and point 7 gets
    // 0xfffffff8, so point 7 wins the tie.
    return static_cast<std::uint64_t>(bits) << 32 | (~std::uint32_t{0} - index);
}

std::uint32_t indexOf(std::uint64_t key)
{
    // The cast drops the depth half; subtracting from all ones again undoes keyOf: 0xfffffff8
    // gives 7.
    return ~std::uint32_t{0} - static_cast<std::uint32_t>(key);
}

float depthOf(std::uint64_t key)
{
    const auto bits = static_cast<std::uint32_t>(key >> 32);
    float depth = 0.0f;
    std::memcpy(&depth, &bits, sizeof depth);
    return depth;
}

// A point's size in pixels that covers its footprint, `footprint` pixels across: at least `least`,
// and at most so large that a point near the eye does not cost the whole window.
int sizeOf(float footprint, int least)
{
    constexpr int largest = 64;
    // Points a footprint apart, each covering the pixels whose centres lie within half its size,
    // leave no pixel between them where the size is the footprint and a quarter of a pixel more:
    // points exactly a pixel apart fall on either side of a pixel's edge as they round, and a size
    // of one would leave lines of background.
    constexpr float rounding = 0.25f;
    return std::clamp(static_cast<int>(std::ceil(footprint + rounding)), least, std::max(least, largest));
}

// The nearer of each pixel's point and the one of `key` over `square`, in rows `width` long.
void keepNearest(std::uint64_t* nearest, int width, const cv::Rect& square, std::uint64_t key)
{
    for (int py = square.y; py < square.y + square.height; ++py) {
        std::uint64_t* line = nearest + static_cast<std::ptrdiff_t>(py) * width;
        for (int px = square.x; px < square.x + square.width; ++px) {
            line[px] = std::min(line[px], key);
        }
    }
}

}  // namespace

void clearSplats(SplatBuffer& buffer, cv::Size size)
{
    buffer.size = size;
    buffer.nearest.assign(static_cast<std::size_t>(size.area()), SplatBuffer::emptyPixel);
    buffer.covered = cv::Rect();
}

void splatPoints(const cv::Mat& cloud, const cv::Matx44d& clipFromCloud, int pointSize, SplatBuffer& buffer,
                 float pixelAngle)
{
    CV_Assert(cloud.type() == CV_32FC3 && cloud.isContinuous());
    if (buffer.nearest.size() != static_cast<std::size_t>(buffer.size.area())) {
        clearSplats(buffer, buffer.size);
    }
    const cv::Matx44f m = clipFromCloud;
    const int width = buffer.size.width;
    const int height = buffer.size.height;
    const int leastSize = std::max(pointSize, 1);
    const float halfWidth = 0.5f * static_cast<float>(width);
    const float halfHeight = 0.5f * static_cast<float>(height);
    // A length L of the cloud at clip w spans L · |the clip matrix's second row| · halfHeight / w
    // window pixels (the row is the projection's focal factor times the view's scale); a depth
    // pixel's footprint at depth z is z · pixelAngle long.
    const float footprintFactor =
        pixelAngle * halfHeight * std::sqrt(m(1, 0) * m(1, 0) + m(1, 1) * m(1, 1) + m(1, 2) * m(1, 2));
    int left = width, bottom = height, right = 0, top = 0;
    std::uint64_t* nearest = buffer.nearest.data();
    for (int row = 0; row < cloud.rows; ++row) {
        const cv::Vec3f* points = cloud.ptr<cv::Vec3f>(row);
        const auto rowStart = static_cast<std::uint32_t>(row * cloud.cols);
        for (int column = 0; column < cloud.cols; ++column) {
            const cv::Vec3f& p = points[column];
            if (std::isnan(p[2])) {
                continue;
            }
            const float w = m(3, 0) * p[0] + m(3, 1) * p[1] + m(3, 2) * p[2] + m(3, 3);
            const float z = m(2, 0) * p[0] + m(2, 1) * p[1] + m(2, 2) * p[2] + m(2, 3);
            const float x = m(0, 0) * p[0] + m(0, 1) * p[1] + m(0, 2) * p[2] + m(0, 3);
            const float y = m(1, 0) * p[0] + m(1, 1) * p[1] + m(1, 2) * p[2] + m(1, 3);
            // Outside the view volume, or behind the eye: OpenGL clips a point by its centre.
            if (!(w > 0.0f) || z < -w || z > w || x < -w || x > w || y < -w || y > w) {
                continue;
            }
            const float inverse = 1.0f / w;
            const int size =
                footprintFactor > 0.0f ? sizeOf(footprintFactor * std::abs(p[2]) * inverse, leastSize) : leastSize;
            // A point of size k covers the pixels whose centres lie within k / 2 of it.
            const float firstOffset = 0.5f - 0.5f * static_cast<float>(size);
            const float windowX = (x * inverse + 1.0f) * halfWidth;
            const float windowY = (y * inverse + 1.0f) * halfHeight;
            const auto firstX = static_cast<int>(std::floor(windowX + firstOffset));
            const auto firstY = static_cast<int>(std::floor(windowY + firstOffset));
            const int x0 = std::max(firstX, 0);
            const int y0 = std::max(firstY, 0);
            const int x1 = std::min(firstX + size, width);
            const int y1 = std::min(firstY + size, height);
            if (x0 >= x1 || y0 >= y1) {
                continue;
            }
            const std::uint64_t key = keyOf((z * inverse + 1.0f) * 0.5f, rowStart + static_cast<std::uint32_t>(column));
            keepNearest(nearest, width, cv::Rect(x0, y0, x1 - x0, y1 - y0), key);
            left = std::min(left, x0);
            bottom = std::min(bottom, y0);
            right = std::max(right, x1);
            top = std::max(top, y1);
        }
    }
    buffer.covered = left < right && bottom < top ? cv::Rect(left, bottom, right - left, top - bottom) : cv::Rect();
}

void resolveSplats(SplatBuffer& buffer, const cv::Mat& colors)
{
    CV_Assert(colors.type() == CV_8UC3 && colors.isContinuous());
    const auto* pointColors = colors.ptr<cv::Vec3b>();
    const cv::Rect covered = buffer.covered;
    const std::size_t count = static_cast<std::size_t>(covered.area());
    // The vectors only grow, so they may be longer than the picture: just the first covered.area()
    // entries belong to it.
    if (buffer.colors.size() < count) {
        buffer.colors.resize(count);
        buffer.depths.resize(count);
    }
    std::uint32_t* color = buffer.colors.data();
    float* depth = buffer.depths.data();
    for (int row = covered.y; row < covered.y + covered.height; ++row) {
        std::uint64_t* line = buffer.nearest.data() + static_cast<std::ptrdiff_t>(row) * buffer.size.width;
        for (int column = covered.x; column < covered.x + covered.width; ++column) {
            const std::uint64_t key = line[column];
            // Emptied while it is read, which spares a clearing of the whole window before the
            // next splatPoints.
            line[column] = SplatBuffer::emptyPixel;
            if (key == SplatBuffer::emptyPixel) {
                *color++ = 0;
                *depth++ = 1.0f;
                continue;
            }
            *color++ = rgbaOf(pointColors[indexOf(key)]);
            *depth++ = depthOf(key);
        }
    }
}
