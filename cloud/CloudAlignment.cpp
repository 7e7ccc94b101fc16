/*
 * Finds the rigid pose that lays one depth cloud's surface on another's. surfacePointsOf thins an
 * image-shaped cloud into rows of position and unit normal, the form the other functions take.
 * alignSurfaces then refines a starting pose by matching each moving point to its nearest fixed
 * point and shrinking the distances along the fixed normals, and judges the outcome as
 * judgeAlignment does. principalAxesStarts offers starting poses from the clouds' shapes alone.
 * Poses take moving coordinates to fixed ones, in metres.
 */
#include "CloudAlignment.h"

#include <opencv2/flann.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Gauss-Newton steps at each reach of the matches, at most; a step smaller than these ends them.
// Along a surface that hardly holds the pose (a wall, a floor) the steps stay small for long
// while the pose still slides: larger ones stopped a camera 23 cm short of its place.
constexpr int maxIterations = 30;
// About 0.0006 degrees: a point 3 m from the origin moves 0.03 mm by such a turn.
constexpr double stillRadians = 1e-5;
constexpr double stillMetres = 1e-5;
// Neighbours whose depths differ by more than this share of the point's lie across an edge.
constexpr double edgeShare = 0.1;

// The nearest point itself, not an approximation; in 3-D with one tree, quicker too (4.5 against
// 10.5 ms for 4300 points with OpenCV 4.6's FLANN, whose default looks at 32 leaves).
cv::flann::SearchParams exactSearch()
{
    return cv::flann::SearchParams(cvflann::FLANN_CHECKS_UNLIMITED);
}

bool hasPoint(const cv::Vec3f& point)
{
    return !std::isnan(point[2]);
}

// N rows of x, y, z: the layout the KD-tree takes.
cv::Mat xyzOf(const cv::Mat& surface)
{
    // The clone packs the three columns without the normals between them, and lets callers change
    // the points without touching the surface.
    return surface.colRange(0, 3).clone();
}

cv::Vec3f& pointAt(cv::Mat& points, int i)
{
    // Reads a row of three floats as one vector. ptr allows this on a one-channel matrix, where
    // at<cv::Vec3f> would fail its type check in debug builds.
    return *points.ptr<cv::Vec3f>(i);
}

const cv::Vec3f& pointAt(const cv::Mat& points, int i)
{
    return *points.ptr<cv::Vec3f>(i);
}

cv::Vec3d normalAt(const cv::Mat& surface, int i)
{
    const float* row = surface.ptr<float>(i);
    return {row[3], row[4], row[5]};
}

cv::Mat transformedPoints(const cv::Mat& surface, const cv::Affine3d& pose)
{
    cv::Mat points = xyzOf(surface);
    const cv::Matx33f rotation = cv::Matx33f(pose.rotation());
    const cv::Vec3f translation = cv::Vec3f(pose.translation());
    for (int i = 0; i < points.rows; ++i) {
        pointAt(points, i) = rotation * pointAt(points, i) + translation;
    }
    return points;
}

}  // namespace

cv::Mat surfacePointsOf(const cv::Mat& cloud, double metresPerUnit, int step)
{
    CV_Assert(cloud.type() == CV_32FC3 && step >= 1);
    cv::Mat surface(0, 6, CV_32F);
    surface.reserve(static_cast<std::size_t>(cloud.rows / step + 1) * static_cast<std::size_t>(cloud.cols / step + 1));
    // Stays one step inside the image so that all four neighbours exist: 480 rows with a step of 4
    // give rows 4 to 472. Fewer than 2 * step + 1 rows or columns give no points.
    for (int row = step; row + step < cloud.rows; row += step) {
        for (int column = step; column + step < cloud.cols; column += step) {
            const cv::Vec3f centre = cloud.at<cv::Vec3f>(row, column);
            const cv::Vec3f left = cloud.at<cv::Vec3f>(row, column - step);
            const cv::Vec3f right = cloud.at<cv::Vec3f>(row, column + step);
            const cv::Vec3f up = cloud.at<cv::Vec3f>(row - step, column);
            const cv::Vec3f down = cloud.at<cv::Vec3f>(row + step, column);
            if (!hasPoint(centre) || !hasPoint(left) || !hasPoint(right) || !hasPoint(up) || !hasPoint(down)) {
                continue;
            }
            // Relative to the depth, so it holds in whatever unit the cloud has: at 2000 units a
            // neighbour may differ by up to 200.
            const double reach = edgeShare * centre[2];
            if (std::abs(left[2] - centre[2]) > reach || std::abs(right[2] - centre[2]) > reach
                || std::abs(up[2] - centre[2]) > reach || std::abs(down[2] - centre[2]) > reach) {
                continue;
            }
            cv::Vec3d normal = cv::Vec3d(right - left).cross(cv::Vec3d(down - up));
            const double length = cv::norm(normal);
            // The neighbours span no plane, and dividing by 0 would put NaN into the normal.
            if (length == 0.0) {
                continue;
            }
            normal /= length;
            // The camera is at the origin, so a normal pointing along the line of sight faces away
            // from it. Turning it round makes all normals face the camera, whichever way the cross
            // product came out.
            if (normal.dot(cv::Vec3d(centre)) > 0.0) {
                normal = -normal;
            }
            const cv::Vec3d point = cv::Vec3d(centre) * metresPerUnit;
            const float row6[6] = {static_cast<float>(point[0]),  static_cast<float>(point[1]),
                                   static_cast<float>(point[2]),  static_cast<float>(normal[0]),
                                   static_cast<float>(normal[1]), static_cast<float>(normal[2])};
            // The Mat only borrows row6, which its constructor takes as non-const; push_back
            // copies the values before the array goes out of scope.
            surface.push_back(cv::Mat(1, 6, CV_32F, const_cast<float*>(row6)));
        }
    }
    return surface;
}

namespace {

// judgeAlignment over the fixed points' tree, `index`, built already.
Alignment judgeWith(cv::flann::Index& index, const cv::Mat& fixedPoints, const cv::Mat& fixed, const cv::Mat& moving,
                    const cv::Affine3d& pose, const AlignmentLimits& limits)
{
    Alignment judged;
    judged.pose = pose;
    cv::Mat movedPoints = transformedPoints(moving, pose);
    cv::Mat nearest;
    cv::Mat squaredDistances;
    index.knnSearch(movedPoints, nearest, squaredDistances, 1, exactSearch());

    double sum = 0.0;
    int near = 0;
    for (int i = 0; i < movedPoints.rows; ++i) {
        // FLANN's L2 distances are squared, so the reach is squared too.
        if (squaredDistances.at<float>(i, 0) > limits.reachMetres * limits.reachMetres) {
            continue;
        }
        const int j = nearest.at<int>(i, 0);
        const cv::Vec3d offset = cv::Vec3d(pointAt(movedPoints, i)) - cv::Vec3d(pointAt(fixedPoints, j));
        // Only the part along the fixed normal counts. The two clouds sample the surface at
        // different spots, and a sideways gap between samples is no misfit.
        const double distance = offset.dot(normalAt(fixed, j));
        sum += distance * distance;
        ++near;
    }
    // The share of moving points with a match: 3000 of 4000 give 0.75. Callers must pass at least
    // one moving point, or this divides by 0.
    judged.overlap = static_cast<double>(near) / movedPoints.rows;
    // Without matches the 0 does not mean a perfect fit; converged is false then.
    judged.rmsMetres = near > 0 ? std::sqrt(sum / near) : 0.0;
    judged.converged = near > 0 && judged.overlap >= limits.minOverlap && judged.rmsMetres <= limits.maxRmsMetres;
    return judged;
}

}  // namespace

Alignment judgeAlignment(const cv::Mat& fixed, const cv::Mat& moving, const cv::Affine3d& pose,
                         const AlignmentLimits& limits)
{
    if (fixed.rows == 0 || moving.rows == 0) {
        Alignment none;
        none.pose = pose;
        return none;
    }
    const cv::Mat fixedPoints = xyzOf(fixed);
    cv::flann::Index index(fixedPoints, cv::flann::KDTreeIndexParams(1), cvflann::FLANN_DIST_L2);
    return judgeWith(index, fixedPoints, fixed, moving, pose, limits);
}

Alignment alignSurfaces(const cv::Mat& fixed, const cv::Mat& moving, const cv::Affine3d& start,
                        const AlignmentLimits& limits)
{
    // A pose has six unknowns, three of turn and three of shift, and each match gives one
    // equation. With fewer points the start is judged as it is.
    if (fixed.rows < 6 || moving.rows < 6) {
        return judgeAlignment(fixed, moving, start, limits);
    }
    const cv::Mat fixedPoints = xyzOf(fixed);
    cv::flann::Index index(fixedPoints, cv::flann::KDTreeIndexParams(1), cvflann::FLANN_DIST_L2);
    const cv::Mat movingPoints = xyzOf(moving);
    cv::Affine3d pose = start;
    cv::Mat moved(movingPoints.size(), CV_32FC1);
    cv::Mat nearest;
    cv::Mat squaredDistances;
    // Matches are sought ever closer, so that a start some way off is pulled in by the surfaces
    // near it and the last steps are taken over the overlap alone.
    for (const double reach :
         {8.0 * limits.reachMetres, 4.0 * limits.reachMetres, 2.0 * limits.reachMetres, limits.reachMetres}) {
        // A limit of 0.05 m gives reaches of 0.4, 0.2, 0.1 and 0.05 m. Each break below ends only
        // the current reach; the next one goes on from the pose found so far.
        for (int iteration = 0; iteration < maxIterations; ++iteration) {
            const cv::Matx33f rotation = cv::Matx33f(pose.rotation());
            const cv::Vec3f translation = cv::Vec3f(pose.translation());
            for (int i = 0; i < movingPoints.rows; ++i) {
                // Computed from the original points each time, so rounding does not build up over
                // the steps.
                pointAt(moved, i) = rotation * pointAt(movingPoints, i) + translation;
            }
            index.knnSearch(moved, nearest, squaredDistances, 1, exactSearch());
            // Point to plane, linearised: r + (w x p) . n + t . n for a small turn w and shift t.
            cv::Matx66d normalMatrix = cv::Matx66d::zeros();
            cv::Vec6d rightSide = cv::Vec6d::all(0.0);
            int matches = 0;
            for (int i = 0; i < moved.rows; ++i) {
                if (squaredDistances.at<float>(i, 0) > reach * reach) {
                    continue;
                }
                const int j = nearest.at<int>(i, 0);
                const cv::Vec3d p(pointAt(moved, i));
                const cv::Vec3d n = normalAt(fixed, j);
                const double residual = (p - cv::Vec3d(pointAt(fixedPoints, j))).dot(n);
                // (w x p) . n equals w . (p x n), so the turn's three coefficients are p x n and
                // the shift's are n itself.
                const cv::Vec3d turn = p.cross(n);
                const cv::Vec6d row(turn[0], turn[1], turn[2], n[0], n[1], n[2]);
                // Sums the 6x6 normal equations match by match, so no matrix with a row for each
                // match is needed. The residual is subtracted because the step has to cancel it.
                normalMatrix += row * row.t();
                rightSide -= row * residual;
                ++matches;
            }
            if (matches < 6) {
                break;
            }
            cv::Vec6d step;
            // Cholesky fails when the matches leave some movement free, as a perfectly flat
            // surface does for sliding. The last pose is kept then.
            if (!cv::solve(normalMatrix, rightSide, step, cv::DECOMP_CHOLESKY)) {
                break;
            }
            const cv::Vec3d turn(step[0], step[1], step[2]);
            const cv::Vec3d shift(step[3], step[4], step[5]);
            // The step was worked out for points already moved, so it goes on the left of the
            // pose. The turn is taken as a rotation vector, which keeps the pose a true rotation
            // despite the linearised equations.
            pose = cv::Affine3d(turn, shift) * pose;
            if (cv::norm(turn) < stillRadians && cv::norm(shift) < stillMetres) {
                break;
            }
        }
    }
    return judgeWith(index, fixedPoints, fixed, moving, pose, limits);
}

std::vector<cv::Affine3d> principalAxesStarts(const cv::Mat& fixed, const cv::Mat& moving)
{
    // The result is empty here, so callers cannot count on four starts.
    if (fixed.rows < 3 || moving.rows < 3) {
        return {};
    }
    const auto axesOf = [](const cv::Mat& surface, cv::Vec3d& centroid) {
        cv::Mat points;
        // The mean takes the type of the data, and at<double> below needs it to be double.
        xyzOf(surface).convertTo(points, CV_64F);
        cv::PCA pca(points, cv::noArray(), cv::PCA::DATA_AS_ROW);
        centroid = cv::Vec3d(pca.mean.at<double>(0), pca.mean.at<double>(1), pca.mean.at<double>(2));
        cv::Matx33d axes = cv::Matx33d(pca.eigenvectors).t();  // as columns
        // A negative determinant means a mirrored set of axes, which no rotation can reach;
        // reversing the third axis makes it right-handed.
        if (cv::determinant(axes) < 0.0) {
            for (int row = 0; row < 3; ++row) {
                axes(row, 2) = -axes(row, 2);
            }
        }
        return axes;
    };
    cv::Vec3d fixedCentroid;
    cv::Vec3d movingCentroid;
    const cv::Matx33d fixedAxes = axesOf(fixed, fixedCentroid);
    const cv::Matx33d movingAxes = axesOf(moving, movingCentroid);
    std::vector<cv::Affine3d> starts;
    // An axis's sign is not known: each of the four turns that keep the axes right-handed.
    for (const cv::Vec3d& signs :
         {cv::Vec3d(1, 1, 1), cv::Vec3d(-1, -1, 1), cv::Vec3d(-1, 1, -1), cv::Vec3d(1, -1, -1)}) {
        cv::Matx33d flipped = movingAxes;
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 3; ++row) {
                flipped(row, column) *= signs[column];
            }
        }
        // Takes each moving axis to the fixed axis of the same rank by spread. The translation
        // then puts the moving centroid exactly on the fixed one.
        const cv::Matx33d rotation = fixedAxes * flipped.t();
        starts.emplace_back(rotation, fixedCentroid - rotation * movingCentroid);
    }
    return starts;
}

double rotationDegrees(const cv::Affine3d& pose)
{
    const cv::Matx33d r = pose.rotation();
    // A rotation's trace is 1 + 2 cos(angle): a quarter turn about z has trace 1, cosine 0 and so
    // 90 degrees. Rounding can push the cosine just past 1, where acos would give NaN, hence the
    // clamp.
    const double cosine = std::clamp((r(0, 0) + r(1, 1) + r(2, 2) - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(cosine) * 180.0 / 3.14159265358979323846;
}
