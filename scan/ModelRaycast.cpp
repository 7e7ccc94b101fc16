#include "ModelRaycast.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The surface along one ray, from `start` to `end` (model coordinates), or false: stepped on the
// nearest voxels, the crossing found between the two steps round it by the interpolated distances.
bool surfaceOnRay(VoxelReader& reader, const cv::Vec3f& start, const cv::Vec3f& end, float step, cv::Vec3f& surface)
{
    const cv::Vec3f span = end - start;
    const int steps = static_cast<int>(std::ceil(static_cast<float>(cv::norm(span)) / step));
    const cv::Vec3f stride = span / static_cast<float>(steps);
    float before = 0.0f;
    bool hadBefore = false;
    for (int index = 0; index <= steps; ++index) {
        const cv::Vec3f point = start + stride * static_cast<float>(index);
        float distance = 0.0f;
        if (!reader.nearestDistance(point, distance)) {
            hadBefore = false;
            continue;
        }
        if (hadBefore && before < 0.0f && distance >= 0.0f) {
            return false;  // a surface seen from behind
        }
        if (hadBefore && before > 0.0f && distance <= 0.0f) {
            float a = 0.0f;
            float b = 0.0f;
            const cv::Vec3f previous = point - stride;
            if (!reader.distanceAt(previous, a) || !reader.distanceAt(point, b) || !(a > b)) {
                a = before;
                b = distance;
            }
            surface = previous + stride * std::clamp(a / (a - b), 0.0f, 1.0f);
            return true;
        }
        before = distance;
        hadBefore = true;
    }
    return false;
}

// The surface near `guess` along `ray` (unit, model coordinates; `rayDepth`: its share along the
// camera's axis), found by stepping by the distance itself: on a surface close to the guess,
// as the last frame's depth is, two or three reads of the volume. False when it does not settle.
bool surfaceNear(VoxelReader& reader, const cv::Vec3f& guess, const cv::Vec3f& ray, float rayDepth, float settled,
                 cv::Vec3f& surface)
{
    cv::Vec3f point = guess;
    for (int iteration = 0; iteration < 4; ++iteration) {
        float distance = 0.0f;
        if (!reader.distanceAt(point, distance)) {
            return false;
        }
        // The distance is along the camera's axis.
        point += ray * (distance / rayDepth);
        if (std::abs(distance) < settled) {
            surface = point;
            return true;
        }
    }
    return false;
}

// Each surface point's normal from its neighbours', facing the camera at `eye`; the points
// without one become NaN too.
cv::Mat normalsOf(cv::Mat& points, const cv::Vec3f& eye)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    cv::Mat normals(points.size(), CV_32FC3, cv::Scalar::all(nan));
    cv::parallel_for_(cv::Range(1, std::max(1, points.rows - 1)), [&](const cv::Range& rows) {
        for (int row = rows.start; row < rows.end; ++row) {
            const auto* up = points.ptr<cv::Vec3f>(row - 1);
            const auto* here = points.ptr<cv::Vec3f>(row);
            const auto* down = points.ptr<cv::Vec3f>(row + 1);
            auto* normal = normals.ptr<cv::Vec3f>(row);
            for (int column = 1; column + 1 < points.cols; ++column) {
                const cv::Vec3f across = here[column + 1] - here[column - 1];
                const cv::Vec3f downward = down[column] - up[column];
                // Neighbours across an edge in depth are on another surface.
                const cv::Vec3f fromEye = here[column] - eye;
                const float gap = 0.01f * fromEye.dot(fromEye);  // (a tenth of the distance) squared
                if (!(across.dot(across) < gap && downward.dot(downward) < gap)) {
                    continue;
                }
                cv::Vec3f n = across.cross(downward);
                const float length = std::sqrt(n.dot(n));
                if (!(length > 0.0f) || !std::isfinite(length)) {
                    continue;
                }
                n /= length;
                if (n.dot(eye - here[column]) < 0.0f) {
                    n = -n;
                }
                normal[column] = n;
            }
        }
    });
    // Only once every normal is made, as each reads the points of the rows round it.
    cv::parallel_for_(cv::Range(0, points.rows), [&](const cv::Range& rows) {
        for (int row = rows.start; row < rows.end; ++row) {
            auto* point = points.ptr<cv::Vec3f>(row);
            const auto* normal = normals.ptr<cv::Vec3f>(row);
            for (int column = 0; column < points.cols; ++column) {
                if (std::isnan(normal[column][0])) {
                    point[column] = cv::Vec3f(nan, nan, nan);
                }
            }
        }
    });
    return normals;
}

}  // namespace

ModelView raycastModel(const ScanVolume& volume, const cv::Affine3f& cameraToModel, const cv::Mat& near)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ModelView view{cv::Mat(near.size(), CV_32FC3, cv::Scalar::all(nan)),
                   cv::Mat(near.size(), CV_32FC3, cv::Scalar::all(nan))};
    const float reach = 1.5f * volume.settings().truncationMm;
    const float step = 0.8f * volume.settings().voxelMm;
    const float settled = 0.05f * volume.settings().voxelMm;
    cv::parallel_for_(cv::Range(0, near.rows), [&](const cv::Range& rows) {
        VoxelReader reader(volume);
        for (int row = rows.start; row < rows.end; ++row) {
            const auto* hint = near.ptr<cv::Vec3f>(row);
            auto* out = view.points.ptr<cv::Vec3f>(row);
            for (int column = 0; column < near.cols; ++column) {
                const cv::Vec3f seen = hint[column];
                if (!(seen[2] > 0.0f)) {
                    continue;
                }
                const cv::Vec3f ray = seen / static_cast<float>(cv::norm(seen));
                cv::Vec3f surface;
                if (surfaceNear(reader, cameraToModel * seen, cameraToModel.rotation() * ray, ray[2], settled,
                                surface)) {
                    out[column] = surface;
                } else if (surfaceOnRay(reader, cameraToModel * (seen - ray * reach),
                                        cameraToModel * (seen + ray * reach), step, surface)) {
                    out[column] = surface;
                }
            }
        }
    });
    view.normals = normalsOf(view.points, cameraToModel.translation());
    return view;
}
