#include "FloorFinding.h"

#include "Measurement.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace {

// The floor is looked for on every fourth pixel each way, its hypotheses scored on a few of them.
constexpr int sampleStride = 4;
constexpr int hypotheses = 200;
constexpr int scoringPoints = 1500;
constexpr int candidatePlanes = 3;
// A hypothesis's three points lie within this many samples of each other each way.
constexpr int neighbourCells = 8;
// A plane holds at least this share of the sampled points: fewer are a few surfaces that happen
// to line up.
constexpr double smallestPlaneShare = 0.02;

// The sampled points of the cloud, and where each is on the grid of samples.
struct Samples {
    std::vector<cv::Vec3d> points;
    std::vector<cv::Point> cells;
    cv::Mat index;  // CV_32SC1, a cell's point, -1 where it has none

    void keepIf(const std::function<bool(const cv::Vec3d&)>& keep)
    {
        Samples kept;
        kept.index = cv::Mat(index.size(), CV_32SC1, cv::Scalar(-1));
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (keep(points[i])) {
                kept.index.at<int>(cells[i]) = static_cast<int>(kept.points.size());
                kept.points.push_back(points[i]);
                kept.cells.push_back(cells[i]);
            }
        }
        *this = std::move(kept);
    }
};

Samples sampled(const cv::Mat& cloud)
{
    Samples samples;
    samples.index = cv::Mat((cloud.rows + sampleStride - 1) / sampleStride,
                            (cloud.cols + sampleStride - 1) / sampleStride, CV_32SC1, cv::Scalar(-1));
    for (int row = 0; row < samples.index.rows; ++row) {
        const auto* point = cloud.ptr<cv::Vec3f>(std::min(cloud.rows - 1, row * sampleStride + sampleStride / 2));
        for (int column = 0; column < samples.index.cols; ++column) {
            const cv::Vec3f& p = point[std::min(cloud.cols - 1, column * sampleStride + sampleStride / 2)];
            if (hasDepth(p)) {
                samples.index.at<int>(row, column) = static_cast<int>(samples.points.size());
                samples.points.emplace_back(p);
                samples.cells.emplace_back(column, row);
            }
        }
    }
    return samples;
}

// Three sampled points near each other on the image, which most often lie on one surface: a
// plane a tenth of the image holds is drawn as often as one that holds half of it. Nothing where
// the neighbours drawn have no point.
std::optional<std::array<int, 3>> drawNeighbours(const Samples& samples, cv::RNG& rng)
{
    const int first = rng.uniform(0, static_cast<int>(samples.points.size()));
    std::array<int, 3> drawn{first, -1, -1};
    for (int k = 1; k < 3; ++k) {
        const cv::Point cell = samples.cells[static_cast<std::size_t>(first)]
                               + cv::Point(rng.uniform(-neighbourCells, neighbourCells + 1),
                                           rng.uniform(-neighbourCells, neighbourCells + 1));
        if (!cv::Rect(cv::Point(), samples.index.size()).contains(cell) || samples.index.at<int>(cell) < 0) {
            return std::nullopt;
        }
        drawn[static_cast<std::size_t>(k)] = samples.index.at<int>(cell);
    }
    return drawn;
}

// The plane through three points, facing the viewpoint; nothing when they are on one line.
std::optional<FloorPlane> planeThrough(const cv::Vec3d& a, const cv::Vec3d& b, const cv::Vec3d& c,
                                       const cv::Vec3d& viewpoint)
{
    cv::Vec3d normal = (b - a).cross(c - a);
    const double length = cv::norm(normal);
    if (length < 1e-9) {
        return std::nullopt;
    }
    FloorPlane plane;
    plane.normal = normal / length;
    plane.offset = plane.normal.dot(a);
    if (plane.heightOf(viewpoint) < 0.0) {
        plane.normal = -plane.normal;
        plane.offset = -plane.offset;
    }
    return plane;
}

// The least-squares plane through a plane's inliers, twice, facing the viewpoint.
FloorPlane refined(FloorPlane plane, const std::vector<cv::Vec3d>& points, double tolerance, const cv::Vec3d& viewpoint)
{
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<cv::Vec3d> inliers;
        for (const cv::Vec3d& point : points) {
            if (std::abs(plane.heightOf(point)) < tolerance) {
                inliers.push_back(point);
            }
        }
        const auto fitted = fitPlane(inliers);
        if (!fitted) {
            break;
        }
        plane.normal = fitted->normal;
        plane.offset = plane.normal.dot(fitted->centroid);
        if (plane.heightOf(viewpoint) < 0.0) {
            plane.normal = -plane.normal;
            plane.offset = -plane.offset;
        }
        plane.rms = fitted->rms;
        plane.points = fitted->points;
    }
    return plane;
}

// The largest plane of the points with `pointed` above it by more than `above`.
std::optional<FloorPlane> largestPlaneBelow(const Samples& samples, const cv::Vec3d& pointed,
                                            const cv::Vec3d& viewpoint, double tolerance, double above, cv::RNG& rng)
{
    const std::vector<cv::Vec3d>& points = samples.points;
    const int count = static_cast<int>(points.size());
    if (count < 3) {
        return std::nullopt;
    }
    std::vector<int> scoring(std::min(count, scoringPoints));
    for (int& index : scoring) {
        index = rng.uniform(0, count);
    }
    std::optional<FloorPlane> best;
    int bestScore = 0;
    for (int i = 0; i < hypotheses; ++i) {
        const auto drawn = drawNeighbours(samples, rng);
        if (!drawn) {
            continue;
        }
        const auto plane =
            planeThrough(points[static_cast<std::size_t>((*drawn)[0])], points[static_cast<std::size_t>((*drawn)[1])],
                         points[static_cast<std::size_t>((*drawn)[2])], viewpoint);
        if (!plane || plane->heightOf(pointed) <= above) {
            continue;
        }
        const int score = static_cast<int>(std::count_if(scoring.begin(), scoring.end(), [&](int index) {
            return std::abs(plane->heightOf(points[index])) < tolerance;
        }));
        if (score > bestScore) {
            bestScore = score;
            best = plane;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    FloorPlane plane = refined(*best, points, tolerance, viewpoint);
    if (plane.heightOf(pointed) <= above) {
        return std::nullopt;
    }
    return plane;
}

}  // namespace

std::vector<FloorPlane> planesBelow(const cv::Mat& cloud, const cv::Vec3d& pointed, const cv::Vec3d& viewpoint,
                                    double tolerance, double above)
{
    Samples samples = sampled(cloud);
    cv::RNG rng(0x5eed);  // the same frame gives the same floor
    std::vector<FloorPlane> planes;
    const double smallest = std::max(3.0, smallestPlaneShare * static_cast<double>(samples.points.size()));
    while (static_cast<int>(planes.size()) < candidatePlanes) {
        const auto plane = largestPlaneBelow(samples, pointed, viewpoint, tolerance, above, rng);
        if (!plane || plane->points < smallest) {
            break;
        }
        planes.push_back(*plane);
        samples.keepIf([&](const cv::Vec3d& p) { return std::abs(plane->heightOf(p)) >= tolerance; });
    }
    return planes;
}
