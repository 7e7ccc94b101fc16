/*
 * Measures organised clouds and depth images: it picks the point under a ray, fits planes to
 * regions, and tracks how much each pixel's depth varies over recent frames. For a plane, a
 * region's points are gathered first and then handed to fitPlane. Depth frames go one by one into
 * DepthDeviation, which keeps running sums over a sliding window; its deviation image can be
 * averaged over a region or coloured against a scale taken from its own median. Cloud points
 * without depth and pixels with too few samples are NaN and stay out of the sums.
 */
#include "Measurement.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

bool hasDepth(const cv::Vec3f& p)
{
    return !(std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]));
}

std::optional<PickedPoint> pickPoint(const cv::Mat& cloud, const Ray& ray, double toleranceRadians)
{
    CV_Assert(cloud.empty() || cloud.type() == CV_32FC3);
    // Compared as squared tangents, so that no point costs a square root.
    const double tangent = std::tan(std::clamp(toleranceRadians, 0.0, 1.5));
    const double tangentSquared = tangent * tangent;
    // Hands on each point inside the cone around the ray, with its distance along the ray and its
    // squared tangent off it. It runs twice because the second pass needs the front distance found
    // by the first.
    const auto visit = [&](auto&& seen) {
        for (int row = 0; row < cloud.rows; ++row) {
            const auto* point = cloud.ptr<cv::Vec3f>(row);
            for (int column = 0; column < cloud.cols; ++column) {
                if (!hasDepth(point[column])) {
                    continue;
                }
                const cv::Vec3d offset = cv::Vec3d(point[column]) - ray.origin;
                const double along = offset.dot(ray.direction);
                // Pythagoras: the squared offset less the squared part along the ray, which holds
                // only for a direction of unit length.
                const double across = offset.dot(offset) - along * along;
                // The sign of along is checked first: the squared comparison would also accept
                // points behind the origin, and the division below needs a nonzero value.
                if (along > 0.0 && across <= tangentSquared * along * along) {
                    seen(row, column, along, across / (along * along));
                }
            }
        }
    };
    // First the front surface: the nearest point within the cone.
    double front = std::numeric_limits<double>::infinity();
    visit([&](int, int, double along, double) { front = std::min(front, along); });
    if (!std::isfinite(front)) {
        return std::nullopt;
    }
    // Then, of that surface's points, the one nearest the line of sight. A surface seen
    // aslant spans a little depth within the cone; one behind it lies further back.
    const double depthOfSurface = front + 3.0 * tangent * front;
    std::optional<PickedPoint> nearest;
    double nearestOff = std::numeric_limits<double>::infinity();
    visit([&](int row, int column, double along, double off) {
        // With a tangent of 0.01 and a front at 2000, points up to 2060 count as the same surface.
        if (along <= depthOfSurface && off < nearestOff) {
            nearestOff = off;
            nearest = PickedPoint{cv::Point(column, row), cloud.at<cv::Vec3f>(row, column)};
        }
    });
    return nearest;
}

cv::Rect regionAround(cv::Point pixel, cv::Size imageSize)
{
    const int width = std::max(1, imageSize.width / 8);
    const int height = std::max(1, imageSize.height / 8);
    // Near an edge the region is shifted, not shrunk: in 640 × 480, pixel (630, 10) gives left 560
    // and top 0, at the full 80 × 60.
    const int left = std::clamp(pixel.x - width / 2, 0, std::max(0, imageSize.width - width));
    const int top = std::clamp(pixel.y - height / 2, 0, std::max(0, imageSize.height - height));
    return cv::Rect(left, top, width, height) & cv::Rect(cv::Point(0, 0), imageSize);
}

namespace {

// Each point of the region that has depth.
template <typename Visit>
void forEachPoint(const cv::Mat& cloud, cv::Rect region, Visit visit)
{
    for (int row = region.y; row < region.y + region.height; ++row) {
        const auto* point = cloud.ptr<cv::Vec3f>(row);
        for (int column = region.x; column < region.x + region.width; ++column) {
            if (hasDepth(point[column])) {
                visit(cv::Vec3d(point[column]));
            }
        }
    }
}

}  // namespace

std::optional<RegionFigures> fitPlane(const std::vector<cv::Vec3d>& points)
{
    if (points.size() < 3) {
        return std::nullopt;
    }
    RegionFigures figures;
    figures.points = static_cast<int>(points.size());
    cv::Vec3d sum(0, 0, 0);
    for (const cv::Vec3d& point : points) {
        sum += point;
    }
    figures.centroid = sum / figures.points;

    // Around the centroid, so that distant points lose no precision to their size.
    cv::Matx33d scatter = cv::Matx33d::zeros();
    for (const cv::Vec3d& point : points) {
        const cv::Vec3d d = point - figures.centroid;
        // The direction of least spread in this sum of outer products is the plane's normal, so
        // the fit minimises distances perpendicular to the plane rather than along z.
        scatter += d * d.t();
    }
    cv::Mat eigenvalues;
    cv::Mat eigenvectors;
    cv::eigen(cv::Mat(scatter), eigenvalues, eigenvectors);
    // Eigenvalues come largest first: the normal goes with the last; a second one of zero leaves
    // the points on a line, through which any plane passes.
    if (eigenvalues.at<double>(1) <= 1e-12 * std::max(1.0, eigenvalues.at<double>(0))) {
        return std::nullopt;
    }
    // cv::eigen stores eigenvectors as rows, so the normal is row 2.
    cv::Vec3d normal(eigenvectors.at<double>(2, 0), eigenvectors.at<double>(2, 1), eigenvectors.at<double>(2, 2));
    normal /= cv::norm(normal);
    // Facing the camera: from the plane towards the origin.
    if (normal.dot(figures.centroid) > 0.0) {
        normal = -normal;
    }
    figures.normal = normal;

    double squares = 0.0;
    for (const cv::Vec3d& point : points) {
        const double off = (point - figures.centroid).dot(normal);
        squares += off * off;
    }
    figures.rms = std::sqrt(squares / figures.points);
    figures.distance = std::abs(figures.centroid.dot(normal));
    // The angle between the normal and the z axis, 0 for a plane seen head-on. The clamp keeps a
    // rounding excess over 1 from turning acos into NaN.
    figures.angleDegrees = std::acos(std::clamp(std::abs(normal[2]), 0.0, 1.0)) * 180.0 / CV_PI;
    return figures;
}

std::vector<cv::Vec3d> pointsIn(const cv::Mat& cloud, cv::Rect region)
{
    CV_Assert(cloud.empty() || cloud.type() == CV_32FC3);
    std::vector<cv::Vec3d> points;
    forEachPoint(cloud, region & cv::Rect(0, 0, cloud.cols, cloud.rows),
                 [&](const cv::Vec3d& point) { points.push_back(point); });
    return points;
}

// Chooses a cloud's points by where a given camera would see them. The transform serves only the
// test: the returned points stay in the cloud's own coordinates.
std::vector<cv::Vec3d> pointsSeenIn(const cv::Mat& cloud, const cv::Affine3d& toCamera, const PinholeConverter& camera,
                                    cv::Rect region, double nearest, double farthest)
{
    CV_Assert(cloud.empty() || cloud.type() == CV_32FC3);
    std::vector<cv::Vec3d> points;
    forEachPoint(cloud, cv::Rect(0, 0, cloud.cols, cloud.rows), [&](const cv::Vec3d& point) {
        const cv::Vec3d seen = toCamera * point;
        // Points at or behind the camera must go before the divisions by their depth, whatever
        // nearest allows.
        if (seen[2] < nearest || seen[2] > farthest || seen[2] <= 0.0) {
            return;
        }
        // OpenNI2's depth-to-world model backwards: the pixel the camera would see it at.
        const double column = (seen[0] / (seen[2] * camera.xzFactor) + 0.5) * camera.width;
        // World y points up while rows count down, hence the minus: a point on the axis lands at
        // half the height, one above it on a smaller row.
        const double row = (0.5 - seen[1] / (seen[2] * camera.yzFactor)) * camera.height;
        // A pixel's point lies at its column and row to within rounding.
        if (region.contains(cv::Point(static_cast<int>(std::lround(column)), static_cast<int>(std::lround(row))))) {
            points.push_back(point);
        }
    });
    return points;
}

std::optional<RegionFigures> measureRegion(const cv::Mat& cloud, cv::Rect region)
{
    CV_Assert(cloud.empty() || cloud.type() == CV_32FC3);
    // Clipped first, so that the fill rate is a share of pixels that exist: 2400 points in an 80 ×
    // 60 region give 0.5.
    region &= cv::Rect(0, 0, cloud.cols, cloud.rows);
    if (region.area() == 0) {
        return std::nullopt;
    }
    std::optional<RegionFigures> figures = fitPlane(pointsIn(cloud, region));
    if (figures) {
        figures->region = region;
        figures->fillRate = static_cast<double>(figures->points) / region.area();
    }
    return figures;
}

// At least two frames are kept, since a deviation needs two samples.
DepthDeviation::DepthDeviation(int frames) : capacity_(std::max(2, frames)) {}

void DepthDeviation::clear()
{
    kept_.clear();
    count_.release();
    mean_.release();
    sumOfSquares_.release();
}

// Adds a sample to a pixel's count, mean and sum of squared distances from the mean, or takes one
// out, without revisiting the other frames. The index counts pixels row by row from the start of
// the data, which relies on the three images being continuous, as add allocates them.
void DepthDeviation::take(int index, double value, int sign)
{
    auto& count = reinterpret_cast<int*>(count_.data)[index];
    auto& mean = reinterpret_cast<double*>(mean_.data)[index];
    auto& squares = reinterpret_cast<double*>(sumOfSquares_.data)[index];
    if (sign > 0) {
        ++count;
        const double before = value - mean;
        mean += before / count;
        // One factor uses the old mean, the other the new: 10 then 14 gives a mean of 12 and a sum
        // of 4 · 2 = 8.
        squares += before * (value - mean);
        return;
    }
    --count;
    // With the last sample gone, a reset avoids dividing by zero and drops leftover rounding
    // errors.
    if (count <= 0) {
        count = 0;
        mean = 0.0;
        squares = 0.0;
        return;
    }
    const double before = value - mean;
    mean -= before / count;
    // Reverses the adding step: taking 10 out of 10 and 14 gives a mean of 14 and 8 − (−2) · (−4)
    // = 0. The max stops rounding from leaving a negative sum, whose root would be NaN.
    squares = std::max(0.0, squares - before * (value - mean));
}

void DepthDeviation::add(const cv::Mat& depthImage)
{
    CV_Assert(depthImage.type() == CV_16UC1);
    if (count_.empty() || count_.size() != depthImage.size()) {
        // Kept frames of the old size must go too, since they would later be subtracted by the new
        // size's index.
        clear();
        count_ = cv::Mat::zeros(depthImage.size(), CV_32SC1);
        mean_ = cv::Mat::zeros(depthImage.size(), CV_64FC1);
        sumOfSquares_ = cv::Mat::zeros(depthImage.size(), CV_64FC1);
    }
    cv::Mat oldest;
    if (static_cast<int>(kept_.size()) == capacity_) {
        oldest = kept_.front();
        kept_.erase(kept_.begin());
    }
    // A copy, because this frame is subtracted later and must then still hold the values that were
    // added, even if the caller reuses its buffer.
    const cv::Mat newest = depthImage.clone();
    const int columns = newest.cols;
    for (int row = 0; row < newest.rows; ++row) {
        const auto* added = newest.ptr<std::uint16_t>(row);
        const auto* removed = oldest.empty() ? nullptr : oldest.ptr<std::uint16_t>(row);
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            if (removed != nullptr && removed[column] != 0) {
                take(index, removed[column], -1);
            }
            if (added[column] != 0) {
                take(index, added[column], +1);
            }
        }
    }
    kept_.push_back(newest);
}

cv::Mat DepthDeviation::deviation() const
{
    if (count_.empty()) {
        return {};
    }
    cv::Mat result(count_.size(), CV_32FC1);
    const auto* count = reinterpret_cast<const int*>(count_.data);
    const auto* squares = reinterpret_cast<const double*>(sumOfSquares_.data);
    auto* out = reinterpret_cast<float*>(result.data);
    for (int i = 0; i < static_cast<int>(count_.total()); ++i) {
        // The sample deviation, over n − 1: a sum of 8 from two samples gives √8 ≈ 2.83.
        out[i] = count[i] < 2 ? std::numeric_limits<float>::quiet_NaN()
                              : static_cast<float>(std::sqrt(squares[i] / (count[i] - 1)));
    }
    return result;
}

std::optional<double> DepthDeviation::meanDeviation(cv::Rect region) const
{
    // Empty before the first frame, which clips the region to nothing and ends in nullopt.
    const cv::Mat all = deviation();
    region &= cv::Rect(0, 0, all.cols, all.rows);
    double sum = 0.0;
    int pixels = 0;
    for (int row = region.y; row < region.y + region.height; ++row) {
        const auto* value = all.ptr<float>(row);
        for (int column = region.x; column < region.x + region.width; ++column) {
            if (!std::isnan(value[column])) {
                sum += value[column];
                ++pixels;
            }
        }
    }
    if (pixels == 0) {
        return std::nullopt;
    }
    return sum / pixels;
}

cv::Mat colorFromDeviation(const cv::Mat& deviation, double topOfScale)
{
    CV_Assert(deviation.type() == CV_32FC1 && topOfScale > 0.0);
    cv::Mat levels(deviation.size(), CV_8UC1);
    for (int row = 0; row < deviation.rows; ++row) {
        const auto* value = deviation.ptr<float>(row);
        auto* level = levels.ptr<std::uint8_t>(row);
        for (int column = 0; column < deviation.cols; ++column) {
            // NaN counts as 0 here only because it cannot be rounded to a level; the second pass
            // paints those pixels grey.
            const double share = std::isnan(value[column]) ? 0.0 : std::min(1.0, value[column] / topOfScale);
            level[column] = static_cast<std::uint8_t>(std::lround(share * 255.0));
        }
    }
    cv::Mat color;
    cv::applyColorMap(levels, color, cv::COLORMAP_JET);
    for (int row = 0; row < deviation.rows; ++row) {
        const auto* value = deviation.ptr<float>(row);
        auto* pixel = color.ptr<cv::Vec3b>(row);
        for (int column = 0; column < deviation.cols; ++column) {
            if (std::isnan(value[column])) {
                pixel[column] = cv::Vec3b(128, 128, 128);
            }
        }
    }
    return color;
}

double deviationScaleTop(const cv::Mat& deviation)
{
    std::vector<float> values;
    values.reserve(deviation.total());
    for (int row = 0; row < deviation.rows; ++row) {
        const auto* value = deviation.ptr<float>(row);
        for (int column = 0; column < deviation.cols; ++column) {
            if (!std::isnan(value[column])) {
                values.push_back(value[column]);
            }
        }
    }
    if (values.empty()) {
        return 1.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    // A median of 1.2 gives 3.6, rounded up to 4. The median keeps a few very noisy pixels from
    // stretching the scale, and the floor of 1 keeps the result above 0, as colorFromDeviation
    // requires.
    return std::max(1.0, std::ceil(3.0 * static_cast<double>(*middle)));
}
