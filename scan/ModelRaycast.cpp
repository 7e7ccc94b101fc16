#include "ModelRaycast.h"

#include <cmath>
#include <limits>

namespace {

// The surface along one ray, from `start` to `end` (model coordinates), or false.
bool surfaceOnRay(const ScanVolume& volume, const cv::Vec3f& start, const cv::Vec3f& end, float step,
                  cv::Vec3f& surface)
{
    const cv::Vec3f span = end - start;
    const float length = static_cast<float>(cv::norm(span));
    const int steps = static_cast<int>(std::ceil(length / step));
    float before = 0.0f;
    bool hadBefore = false;
    for (int index = 0; index <= steps; ++index) {
        const float share = static_cast<float>(index) / static_cast<float>(steps);
        const cv::Vec3f point = start + span * share;
        float distance = 0.0f;
        if (!volume.distanceAt(point, distance)) {
            hadBefore = false;
            continue;
        }
        if (hadBefore && before > 0.0f && distance <= 0.0f) {
            const float back = distance / (distance - before);  // of a step, back from this point
            surface = point - span * (back / static_cast<float>(steps));
            return true;
        }
        if (hadBefore && before < 0.0f && distance >= 0.0f) {
            return false;  // a surface seen from behind
        }
        before = distance;
        hadBefore = true;
    }
    return false;
}

}  // namespace

ModelView raycastModel(const ScanVolume& volume, const cv::Affine3f& cameraToModel, const cv::Mat& near)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ModelView view{cv::Mat(near.size(), CV_32FC3, cv::Scalar::all(nan)),
                   cv::Mat(near.size(), CV_32FC3, cv::Scalar::all(nan))};
    const float reach = 2.0f * volume.settings().truncationMm;
    const float step = 0.75f * volume.settings().voxelMm;
    cv::parallel_for_(cv::Range(0, near.rows), [&](const cv::Range& rows) {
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
                if (surfaceOnRay(volume, cameraToModel * (seen - ray * reach), cameraToModel * (seen + ray * reach),
                                 step, surface)) {
                    out[column] = surface;
                }
            }
        }
    });
    // Normals from the neighbouring surface points, facing the camera.
    const cv::Vec3f eye = cameraToModel.translation();
    for (int row = 1; row + 1 < near.rows; ++row) {
        const auto* up = view.points.ptr<cv::Vec3f>(row - 1);
        const auto* here = view.points.ptr<cv::Vec3f>(row);
        const auto* down = view.points.ptr<cv::Vec3f>(row + 1);
        auto* normal = view.normals.ptr<cv::Vec3f>(row);
        for (int column = 1; column + 1 < near.cols; ++column) {
            const cv::Vec3f across = here[column + 1] - here[column - 1];
            const cv::Vec3f downward = down[column] - up[column];
            // Neighbours across an edge in depth are on another surface.
            const float gap = 0.1f * static_cast<float>(cv::norm(here[column] - eye));
            if (!(cv::norm(across) < gap && cv::norm(downward) < gap)) {
                continue;
            }
            cv::Vec3f n = across.cross(downward);
            const float length = static_cast<float>(cv::norm(n));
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
    for (int row = 0; row < near.rows; ++row) {
        auto* point = view.points.ptr<cv::Vec3f>(row);
        const auto* normal = view.normals.ptr<cv::Vec3f>(row);
        for (int column = 0; column < near.cols; ++column) {
            if (std::isnan(normal[column][0])) {
                point[column] = cv::Vec3f(nan, nan, nan);
            }
        }
    }
    return view;
}
