#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// Drawing an organised cloud without OpenGL's points: each point is projected here, the nearest
// per window pixel kept, and the result handed to OpenGL as one picture with its depth. Software
// OpenGL sets up each GL point as a small triangle (Mesa's llvmpipe: about 180 ns a point), which
// costs far more than this.

// A window-sized buffer of the nearest point per pixel and, after resolveSplats, the picture it
// makes. Rows run from the bottom, as OpenGL's do. Its memory is kept from frame to frame and
// grows with the window only.
struct SplatBuffer {
    cv::Size size;
    // Per pixel: the window depth's bits above the point's place in the cloud, so that the
    // smaller is the nearer; emptyPixel where no point fell.
    std::vector<std::uint64_t> nearest;
    cv::Rect covered;  // the pixels a point fell on, empty when none did
    // Over `covered` only, rows of covered.width: RGBA bytes (alpha 0 where no point fell) and
    // window depth in [0, 1].
    std::vector<std::uint32_t> colors;
    std::vector<float> depths;

    static constexpr std::uint64_t emptyPixel = ~std::uint64_t{0};
};

// Empties the buffer for a window of `size`, keeping its memory where it is large enough.
void clearSplats(SplatBuffer& buffer, cv::Size size);

// Projects every point of `cloud` (CV_32FC3, continuous, NaN where there is none) with
// `clipFromCloud`, the matrix from the cloud's coordinates to OpenGL's clip coordinates, and keeps
// the nearest per pixel of `pointSize` × `pointSize` pixels around it, as OpenGL rasterises a
// point of that size; of points at one depth, the later in the cloud, as OpenGL keeps the one
// drawn last. Points outside the view volume are left out, as OpenGL clips them. The buffer is to
// be empty: cleared, or resolved since the last call.
//
// With `pixelAngle` (the angle a pixel of the cloud's depth image spans, 2·tan(fov / 2) / width),
// each point covers at least its depth pixel's footprint (that angle times the point's depth, as
// the window shows a length there), so that a surface the camera saw whole is drawn whole from
// its view and close up; `pointSize` is the least, and far points keep it.
void splatPoints(const cv::Mat& cloud, const cv::Matx44d& clipFromCloud, int pointSize, SplatBuffer& buffer,
                 float pixelAngle = 0.0f);

// The picture and its depth over the covered pixels, into colors and depths, each point in its
// colour in `colors` (the cloud's blue-green-red image, CV_8UC3, continuous); the nearest points
// are emptied on the way, ready for the next splatPoints.
void resolveSplats(SplatBuffer& buffer, const cv::Mat& colors);
