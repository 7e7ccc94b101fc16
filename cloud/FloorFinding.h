#pragma once

#include <opencv2/core.hpp>

#include <vector>

// The planes an object may stand on, found in an organised cloud (a point per depth pixel, NaN
// where there is none) by RANSAC: free functions, in the cloud's units.

// A plane the object stands on: a point's height above it is normal·point − offset; the normal
// faces the camera.
struct FloorPlane {
    cv::Vec3d normal{0, 1, 0};
    double offset = 0.0;
    double rms = 0.0;  // of the points that made it, from it
    int points = 0;    // of the sampled cloud on it

    double heightOf(const cv::Vec3d& point) const { return normal.dot(point) - offset; }
};

// The planes of the cloud with `pointed` more than `above` above them, largest first, each next
// one among the points off those before (at most three, each holding at least 2 % of the cloud's
// samples): RANSAC over every fourth pixel each way, each hypothesis three samples near each other
// in the image and scored on a few of them, refined twice by least squares through the points
// within `tolerance` of it. Facing `viewpoint`, the camera's place. The same cloud gives the same planes.
std::vector<FloorPlane> planesBelow(const cv::Mat& cloud, const cv::Vec3d& pointed, const cv::Vec3d& viewpoint,
                                    double tolerance, double above);
