#pragma once

#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>

#include <vector>

// Finding where one camera stands from what it and another see: free functions, clouds in,
// poses out. Poses are in metres; a pose takes points of the moving camera's coordinates into
// the fixed camera's.

// Every `step`-th pixel of an organised cloud (rows × columns of X, Y, Z; NaN without a point)
// that has a surface around it, in metres (`metresPerUnit` of the cloud's units), with that
// surface's normal, facing the camera: N rows of x, y, z, nx, ny, nz as 32-bit floats.
cv::Mat surfacePointsOf(const cv::Mat& cloud, double metresPerUnit, int step);

struct Alignment {
    cv::Affine3d pose = cv::Affine3d::Identity();
    double rmsMetres = 0.0;  // the point-to-plane distances over the overlap
    double overlap = 0.0;    // share of the moving camera's points near a surface of the fixed one's
    bool converged = false;  // close enough and over enough of both to be taken
};

// How close a pose must bring the clouds, and over how much of them, to be taken.
struct AlignmentLimits {
    double reachMetres = 0.05;  // a moving point farther than this from every fixed point is not in the overlap
    double maxRmsMetres = 0.01;
    double minOverlap = 0.2;
};

// Point-to-plane ICP of `moving` onto `fixed` (both as surfacePointsOf makes them), from `start`.
Alignment alignSurfaces(const cv::Mat& fixed, const cv::Mat& moving, const cv::Affine3d& start,
                        const AlignmentLimits& limits = {});

// How well `pose` lays `moving` onto `fixed`: its RMS and overlap, converged as the limits judge.
Alignment judgeAlignment(const cv::Mat& fixed, const cv::Mat& moving, const cv::Affine3d& pose,
                         const AlignmentLimits& limits = {});

// Starts for a camera whose pose is not known: the poses that lay the moving points' centroid on
// the fixed points' and their principal axes along the fixed points', each way round.
std::vector<cv::Affine3d> principalAxesStarts(const cv::Mat& fixed, const cv::Mat& moving);

// The angle of a pose's rotation, in degrees.
double rotationDegrees(const cv::Affine3d& pose);
