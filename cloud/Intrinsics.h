#pragma once

#include <opencv2/core.hpp>

// The pinhole intrinsics of a depth image in the image convention other tools use (u to the right,
// v down, x = (u − cx)·z / fx, y = (v − cy)·z / fy), for the library's depth-to-world model:
// fx = W / (2·tan(hfov / 2)), cx = W / 2. Its world Y points up, so a tool's y is the cloud's −Y.

// A field of view a pinhole camera can have: an angle above 0 and below 180 degrees (radians).
bool isFieldOfViewAngle(double radians);

struct PinholeIntrinsics {
    int width = 0;
    int height = 0;
    double fx = 0.0;
    double fy = 0.0;
    double cx = 0.0;
    double cy = 0.0;
};

// Those of a depth image of `fullSize` with fields of view `hfov` and `vfov` (radians), decimated
// by `decimation` to `size`: each pixel of the smaller image stands for the centre of its block.
PinholeIntrinsics intrinsicsOf(cv::Size fullSize, double hfov, double vfov, int decimation, cv::Size size);
PinholeIntrinsics intrinsicsOf(cv::Size fullSize, double hfov, double vfov);

// The fields of view (radians) that give these intrinsics' focal lengths.
cv::Vec2d fieldOfViewOf(const PinholeIntrinsics& intrinsics);
