#pragma once

// Frames of the virtual camera's built-in scene (held still) seen from any pose, as a scan takes
// them, and how far a point is from the scene's nearest surface: what the scan tests hold the
// tracker and the mesh against.

#include "NominalCamera.h"
#include "Scan.h"
#include "SyntheticScene.h"

#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

inline cv::Affine3d affineOf(const virtualcam::ScenePose& pose)
{
    return cv::Affine3d(cv::Matx33d(pose.rotation), cv::Vec3d(pose.position));
}

// The scene from `pose` at width × height, Gaussian noise of `noiseMm` on each depth.
inline ScanFrame sceneFrame(const virtualcam::ScenePose& pose, int columns, int rows, double noiseMm = 0.0,
                            std::uint64_t timestampUs = 0)
{
    std::vector<std::uint16_t> depth(static_cast<std::size_t>(columns) * rows);
    std::vector<std::uint8_t> rgb(depth.size() * 3);
    virtualcam::renderSceneDepth(columns, rows, nominalHfov, nominalVfov, 0, depth.data(), pose);
    virtualcam::renderSceneColor(columns, rows, nominalHfov, nominalVfov, 0, rgb.data(), pose);
    cv::Mat noise(rows, columns, CV_32F, cv::Scalar(0));
    if (noiseMm > 0.0) {
        cv::randn(noise, 0.0, noiseMm);
    }
    ScanFrame frame;
    frame.cloud.create(rows, columns, CV_32FC3);
    frame.color.create(rows, columns, CV_8UC3);
    const double xz = 2.0 * std::tan(nominalHfov / 2.0);
    const double yz = 2.0 * std::tan(nominalVfov / 2.0);
    for (int v = 0; v < rows; ++v) {
        for (int u = 0; u < columns; ++u) {
            const std::size_t at = static_cast<std::size_t>(v) * columns + u;
            const float nan = std::nanf("");
            const double z = depth[at] == 0 ? 0.0 : depth[at] + noise.at<float>(v, u);
            frame.cloud.at<cv::Vec3f>(v, u) =
                z > 0.0 ? cv::Vec3f(static_cast<float>((u / static_cast<double>(columns) - 0.5) * z * xz),
                                    static_cast<float>((0.5 - v / static_cast<double>(rows)) * z * yz),
                                    static_cast<float>(z))
                        : cv::Vec3f(nan, nan, nan);
            frame.color.at<cv::Vec3b>(v, u) = cv::Vec3b(rgb[3 * at + 2], rgb[3 * at + 1], rgb[3 * at]);
        }
    }
    frame.intrinsics = intrinsicsOf(cv::Size(columns, rows), nominalHfov, nominalVfov);
    frame.timestampUs = timestampUs;
    return frame;
}

// How far a point of the scene (millimetres) is from the nearest surface of the wall, the floor,
// the box or the sphere (at frame 0).
inline double distanceFromScene(const cv::Vec3d& p)
{
    namespace s = virtualcam::scene;
    const double wall = std::abs(p[2] - s::wallZ);
    const double floor = std::abs(p[1] - s::floorY);
    const cv::Vec3d boxMin(s::boxMinX, s::boxMinY, s::boxMinZ);
    const cv::Vec3d boxMax(s::boxMaxX, s::boxMaxY, s::boxMaxZ);
    double outside = 0.0;
    double inside = 1e9;  // to the nearest face, from within
    for (int axis = 0; axis < 3; ++axis) {
        const double beyond = std::max({boxMin[axis] - p[axis], p[axis] - boxMax[axis], 0.0});
        outside += beyond * beyond;
        inside = std::min({inside, p[axis] - boxMin[axis], boxMax[axis] - p[axis]});
    }
    const double box = outside > 0.0 ? std::sqrt(outside) : inside;
    const cv::Vec3d centre(virtualcam::sphereCentreX(0), s::sphereY, s::sphereZ);
    const double sphere = std::abs(cv::norm(p - centre) - s::sphereRadius);
    return std::min({wall, floor, box, sphere});
}
