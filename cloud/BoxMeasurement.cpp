#include "BoxMeasurement.h"

#include "Measurement.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// In millimetres: how far from a plane its points may lie, and how far above the floor a point
// must be to belong to what stands on it.
constexpr double planeToleranceMm = 10.0;
constexpr double aboveFloorMm = 15.0;
// A side's points: those within this of the farthest (and four times the floor's RMS, where
// that is more), so that noise does not set it.
constexpr double sideBandMm = 10.0;
constexpr double smallestSideMm = 20.0;
constexpr int smallestObject = 100;  // points

// Neighbouring pixels belong to one surface while their points are nearer each other than this
// share of their distance from the camera: a surface seen aslant stays whole, a step to what is
// behind does not.
constexpr double neighbourGap = 0.05;
// A pixel's footprint is measured over up to this many pixels each way: over one, the noise of
// depth would make a face seen square on seem to reach out.
constexpr int stepSpan = 4;
// A side whose outline points cover less than this share of the side's band along it is a face
// seen whole.
constexpr double faceFootprint = 0.3;

struct ObjectPixels {
    cv::Mat mask;  // CV_8UC1, 1 on the object
    int count = 0;
    bool atEdge = false;
};

// The pixels above the floor connected to the pointed one.
ObjectPixels objectOn(const cv::Mat& cloud, cv::Point pixel, const FloorPlane& floor, const cv::Vec3d& viewpoint,
                      double above)
{
    ObjectPixels object;
    object.mask = cv::Mat::zeros(cloud.size(), CV_8UC1);
    std::vector<cv::Point> open{pixel};
    object.mask.at<std::uint8_t>(pixel) = 1;
    const cv::Rect image(cv::Point(), cloud.size());
    const cv::Point steps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    while (!open.empty()) {
        const cv::Point at = open.back();
        open.pop_back();
        ++object.count;
        object.atEdge = object.atEdge || at.x == 0 || at.y == 0 || at.x == cloud.cols - 1 || at.y == cloud.rows - 1;
        const cv::Vec3d point(cloud.at<cv::Vec3f>(at));
        const double gap = neighbourGap * cv::norm(point - viewpoint);
        for (const cv::Point& step : steps) {
            const cv::Point next = at + step;
            if (!image.contains(next) || object.mask.at<std::uint8_t>(next) != 0) {
                continue;
            }
            const cv::Vec3f& candidate = cloud.at<cv::Vec3f>(next);
            if (hasDepth(candidate) && floor.heightOf(cv::Vec3d(candidate)) > above
                && cv::norm(cv::Vec3d(candidate) - point) < gap) {
                object.mask.at<std::uint8_t>(next) = 1;
                open.push_back(next);
            }
        }
    }
    return object;
}

// A pixel at the object's outline: its point, and the steps to the next pixel's point along the
// image's rows and columns, which span the surface the pixel covers.
struct OutlinePoint {
    cv::Vec3d point;
    cv::Vec3d stepU;
    cv::Vec3d stepV;
};

// The step per pixel along `step` from `at`, over as wide a span of the object as is there (up to
// `stepSpan` pixels each way, for less noise).
cv::Vec3d stepAlong(const cv::Mat& cloud, const cv::Mat& mask, cv::Point at, cv::Point step)
{
    const auto on = [&](int k) {
        const cv::Point p = at + k * step;
        return p.x >= 0 && p.y >= 0 && p.x < mask.cols && p.y < mask.rows && mask.at<std::uint8_t>(p) != 0;
    };
    int ahead = 0;
    int behind = 0;
    while (ahead < stepSpan && on(ahead + 1)) {
        ++ahead;
    }
    while (behind < stepSpan && on(-behind - 1)) {
        ++behind;
    }
    if (ahead + behind == 0) {
        return {0, 0, 0};
    }
    const cv::Vec3d front(cloud.at<cv::Vec3f>(at + ahead * step));
    const cv::Vec3d back(cloud.at<cv::Vec3f>(at - behind * step));
    return (front - back) / (ahead + behind);
}

// What the box is made from: the object's outline, and every one of its points.
struct ObjectShape {
    std::vector<OutlinePoint> outline;
    std::vector<cv::Vec3d> points;
};

ObjectShape shapeOf(const cv::Mat& cloud, const cv::Mat& mask)
{
    ObjectShape shape;
    const auto off = [&](int x, int y) { return mask.at<std::uint8_t>(y, x) == 0; };
    for (int y = 1; y < mask.rows - 1; ++y) {
        for (int x = 1; x < mask.cols - 1; ++x) {
            if (mask.at<std::uint8_t>(y, x) == 0) {
                continue;
            }
            const cv::Vec3d point(cloud.at<cv::Vec3f>(y, x));
            shape.points.push_back(point);
            if (off(x - 1, y) || off(x + 1, y) || off(x, y - 1) || off(x, y + 1)) {
                shape.outline.push_back(
                    {point, stepAlong(cloud, mask, {x, y}, {1, 0}), stepAlong(cloud, mask, {x, y}, {0, 1})});
            }
        }
    }
    return shape;
}

// How far an outline point reaches along `direction`: half its pixel's footprint beyond itself.
struct Reach {
    double reach;
    double footprint;  // along `direction`
};

std::vector<Reach> reachesAlong(const std::vector<OutlinePoint>& outline, const cv::Vec3d& direction)
{
    std::vector<Reach> reaches;
    reaches.reserve(outline.size());
    for (const OutlinePoint& p : outline) {
        const double footprint = std::abs(direction.dot(p.stepU)) + std::abs(direction.dot(p.stepV));
        reaches.push_back({direction.dot(p.point) + footprint / 2.0, footprint});
    }
    return reaches;
}

double medianOf(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The farthest of the values but for the farthest few, which noise put there.
double farthestOf(std::vector<double> values)
{
    const std::size_t few = std::max<std::size_t>(3, values.size() / 500);
    const std::size_t rank = std::min(few, values.size() - 1);
    std::nth_element(values.begin(), values.begin() + rank, values.end(), std::greater<>());
    return values[rank];
}

// The least a point of the object's side along `direction` reaches. The side's points spread
// over their footprint and their noise from where the side is: so far back from the farthest
// reaches (but for the farthest few, which noise put there) and so far on.
double sideBandStart(const std::vector<Reach>& reaches, double band, double noise)
{
    std::vector<double> values;
    values.reserve(reaches.size());
    for (const Reach& r : reaches) {
        values.push_back(r.reach);
    }
    const double farthest = farthestOf(std::move(values));
    std::vector<double> footprints;
    for (const Reach& r : reaches) {
        if (r.reach > farthest - band) {
            footprints.push_back(r.footprint);
        }
    }
    return farthest - std::max(band, medianOf(footprints) + 8.0 * noise);
}

// How far the object reaches along `direction`: the median reach of its side's outline points.
// Where the side is a face seen whole (its outline points' footprint along `direction` is no more
// than noise), the median of all the face's points instead, which noise moves either way.
double reachAlong(const ObjectShape& shape, const cv::Vec3d& direction, double band, double noise)
{
    const std::vector<Reach> reaches = reachesAlong(shape.outline, direction);
    const double start = sideBandStart(reaches, band, noise);
    std::vector<double> side;
    std::vector<double> footprints;
    for (const Reach& r : reaches) {
        if (r.reach > start) {
            side.push_back(r.reach);
            footprints.push_back(r.footprint);
        }
    }
    if (medianOf(footprints) > faceFootprint * band) {
        return medianOf(side);
    }
    std::vector<double> places;
    places.reserve(shape.points.size());
    for (const cv::Vec3d& point : shape.points) {
        places.push_back(direction.dot(point));
    }
    const double faceStart = farthestOf(places) - std::max(band, 8.0 * noise);
    std::vector<double> face;
    std::copy_if(places.begin(), places.end(), std::back_inserter(face),
                 [&](double place) { return place > faceStart; });
    return medianOf(face);
}

// Two directions along the floor, at right angles, and the floor's normal.
struct FloorAxes {
    cv::Vec3d a;
    cv::Vec3d b;
    cv::Vec3d up;
};

FloorAxes axesOf(const FloorPlane& floor, double angle)
{
    const cv::Vec3d up = floor.normal;
    const cv::Vec3d across = std::abs(up[0]) < 0.9 ? cv::Vec3d(1, 0, 0) : cv::Vec3d(0, 1, 0);
    const cv::Vec3d e1 = cv::normalize(across - up * up.dot(across));
    const cv::Vec3d e2 = up.cross(e1);
    return {std::cos(angle) * e1 + std::sin(angle) * e2, -std::sin(angle) * e1 + std::cos(angle) * e2, up};
}

cv::Point2f onFloor(const FloorAxes& axes, const cv::Vec3d& point)
{
    return {static_cast<float>(axes.a.dot(point)), static_cast<float>(axes.b.dot(point))};
}

// The angle of the footprint's minimum-area rectangle on the floor, from the first of the axes;
// then turned to line up with the side that has most points, a face seen whole where there is one.
double footprintAngle(const std::vector<OutlinePoint>& outline, const FloorPlane& floor, double band, double noise)
{
    const FloorAxes axes = axesOf(floor, 0.0);
    std::vector<cv::Point2f> footprint;
    for (const OutlinePoint& p : outline) {
        footprint.push_back(onFloor(axes, p.point));
    }
    const double angle = cv::minAreaRect(footprint).angle * CV_PI / 180.0;
    const FloorAxes turned = axesOf(floor, angle);
    std::vector<cv::Point2f> widest;
    for (const cv::Vec3d& direction : {turned.a, -turned.a, turned.b, -turned.b}) {
        const std::vector<Reach> reaches = reachesAlong(outline, direction);
        const double start = sideBandStart(reaches, band, noise);
        std::vector<cv::Point2f> side;
        for (std::size_t i = 0; i < outline.size(); ++i) {
            if (reaches[i].reach > start) {
                side.push_back(footprint[i]);
            }
        }
        widest = side.size() > widest.size() ? side : widest;
    }
    cv::Vec4f line;
    cv::fitLine(widest, line, cv::DIST_L2, 0, 0.01, 0.01);
    // The side's direction is one of the rectangle's axes: the angle of that axis, modulo a quarter turn.
    const double along = std::atan2(line[1], line[0]);
    const double quarter = CV_PI / 2.0;
    return angle + std::remainder(along - angle, quarter);
}

OrientedBox boxOf(const ObjectShape& shape, const FloorPlane& floor, double band, int points)
{
    const std::vector<OutlinePoint>& outline = shape.outline;
    const double noise = floor.rms;
    const FloorAxes axes = axesOf(floor, footprintAngle(outline, floor, band, noise));
    const double aHigh = reachAlong(shape, axes.a, band, noise);
    const double aLow = -reachAlong(shape, -axes.a, band, noise);
    const double bHigh = reachAlong(shape, axes.b, band, noise);
    const double bLow = -reachAlong(shape, -axes.b, band, noise);
    const double top = reachAlong(shape, axes.up, band, noise) - floor.offset;
    OrientedBox box;
    const double aCorners[] = {aLow, aHigh, aHigh, aLow};
    const double bCorners[] = {bLow, bLow, bHigh, bHigh};
    for (int i = 0; i < 4; ++i) {
        const cv::Vec3d onFloor = aCorners[i] * axes.a + bCorners[i] * axes.b + floor.offset * axes.up;
        box.corners[i] = onFloor;
        box.corners[i + 4] = onFloor + top * axes.up;
    }
    box.sides = {std::max(aHigh - aLow, bHigh - bLow), std::min(aHigh - aLow, bHigh - bLow), top};
    box.volume = box.sides[0] * box.sides[1] * box.sides[2];
    box.points = points;
    box.floor = floor;
    return box;
}

}  // namespace

BoxFinding measureBox(const cv::Mat& cloud, cv::Point pixel, const cv::Vec3d& viewpoint, double millimetresPerUnit)
{
    CV_Assert(cloud.empty() || cloud.type() == CV_32FC3);
    if (!cv::Rect(cv::Point(), cloud.size()).contains(pixel) || !hasDepth(cloud.at<cv::Vec3f>(pixel))) {
        return {std::nullopt, BoxProblem::noDepth};
    }
    const double unitsPerMm = 1.0 / millimetresPerUnit;
    const double tolerance = planeToleranceMm * unitsPerMm;
    const double above = aboveFloorMm * unitsPerMm;
    const cv::Vec3d pointed(cloud.at<cv::Vec3f>(pixel));
    const std::vector<FloorPlane> planes = planesBelow(cloud, pointed, viewpoint, tolerance, above);
    // The largest plane that a whole object stands on: from a wall, the floor stands out to the edge.
    // Otherwise what went wrong on the plane most like a floor: an object too small is more to the
    // point than what stands out to the edge.
    BoxFinding finding{std::nullopt, BoxProblem::noFloor};
    const auto note = [&](BoxProblem problem) {
        if (finding.problem == BoxProblem::noFloor || problem == BoxProblem::tooSmall) {
            finding.problem = problem;
        }
    };
    for (const FloorPlane& floor : planes) {
        const ObjectPixels object = objectOn(cloud, pixel, floor, viewpoint, above);
        if (object.atEdge || object.count < smallestObject) {
            note(object.atEdge ? BoxProblem::touchesEdge : BoxProblem::tooSmall);
            continue;
        }
        const double band = std::max(sideBandMm * unitsPerMm, 4.0 * floor.rms);
        OrientedBox box = boxOf(shapeOf(cloud, object.mask), floor, band, object.count);
        if (box.sides[1] < smallestSideMm * unitsPerMm || box.sides[2] < smallestSideMm * unitsPerMm) {
            note(BoxProblem::tooSmall);
            continue;
        }
        return {box, BoxProblem::none};
    }
    return finding;
}

OrientedBox figuresIn(OrientedBox box, double millimetresPerUnit)
{
    box.sides *= millimetresPerUnit;
    box.volume *= millimetresPerUnit * millimetresPerUnit * millimetresPerUnit;
    box.floor.rms *= millimetresPerUnit;
    return box;
}

void BoxSpread::add(const OrientedBox& box)
{
    for (int i = 0; i < 3; ++i) {
        sides_[i].add(box.sides[i]);
    }
}
