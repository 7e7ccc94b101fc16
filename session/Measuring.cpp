/*
 * Turns picked points and a measured region into console lines, marks in the window and its
 * readout. Clicks and image pixels both end in take(), which keeps at most two points; a region is
 * fitted by fitRegion(), widened by acrossClouds() when there are several clouds, and fitted again
 * by follow() while a target distance is set. Points and planes are stored in the source's own
 * unit and become millimetres only as text is made or the target error is taken. The picks and the
 * state must change together, and show() is what brings the window up to date after a change.
 */
#include "Measuring.h"

#include "Console.h"
#include "Join.h"
#include "MeasuringText.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The error keeps its sign: 1003 mm against a target of 1000 adds 3, and 998 adds -2, so the mean
// tells a steady offset from mere scatter.
void TargetError::add(double depthMillimetres)
{
    errors_.add(depthMillimetres - target_);
}

std::string TargetError::line() const
{
    // Empty before the first value, so it can be appended to the region's line unconditionally.
    if (errors_.count() == 0) {
        return {};
    }
    // One value has no spread, so it is passed on only from the second value.
    const std::optional<double> spread = errors_.count() > 1 ? std::optional<double>(errors_.spread()) : std::nullopt;
    return message::depthError(errors_.mean(), target_, spread, errors_.count());
}

Measuring::Measuring(const FrameSource& source, SessionView& view, std::ostream& console,
                     std::optional<double> targetMillimetres)
    : source_(source), view_(view), console_(console)
{
    // Without a target, target_ stays empty, and follow() then leaves a region as it was first
    // measured.
    if (targetMillimetres) {
        target_.emplace(*targetMillimetres);
    }
}

// Widened to double before scaling. With 0.1 mm to the unit, a depth of 10000 becomes 1000 mm.
cv::Vec3d Measuring::inMillimetres(const cv::Vec3f& point) const
{
    return cv::Vec3d(point) * source_.depthMillimetresPerUnit();
}

namespace {

// Its points within this share of the depth of the region's own are taken from the other clouds:
// a surface behind the region, seen by another camera, stays out.
constexpr double depthMargin = 0.1;

// The last two values are the width and height of the view at depth 1, from angles in radians: 90
// degrees gives 2 * tan(45 degrees) = 2.
PinholeConverter pinholeOf(const MeasuredCloud& cloud)
{
    return {static_cast<float>(cloud.cloud.cols), static_cast<float>(cloud.cloud.rows),
            static_cast<float>(2.0 * std::tan(cloud.fov[0] / 2.0)),
            static_cast<float>(2.0 * std::tan(cloud.fov[1] / 2.0))};
}

}  // namespace

// The order is relied on elsewhere: picks first, then their distance, the region last. take()
// finds its new lines by index and measureRegion() takes the last one.
std::vector<std::string> Measuring::lines() const
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < picks_.size(); ++i) {
        const PickedPoint& picked = picks_[i].picked;
        lines.push_back(
            message::pickedPoint(static_cast<int>(i) + 1, inMillimetres(picked.point), picked.pixel, picks_[i].camera));
    }
    // This state means that two picks are in, so both indexes exist. Points (0, 0, 1000) and (300,
    // 0, 1400) in millimetres are 500 apart.
    if (state_ == State::distance) {
        lines.push_back(
            message::distance(cv::norm(inMillimetres(picks_[0].picked.point) - inMillimetres(picks_[1].picked.point))));
    }
    if (region_) {
        const double scale = source_.depthMillimetresPerUnit();
        // A copy is scaled, as region_ must stay in the source's unit for the marks and the next
        // fit. The noise is in millimetres already.
        RegionFigures figures = *region_;
        figures.centroid *= scale;
        figures.rms *= scale;
        figures.distance *= scale;
        lines.push_back(message::region(figures, regionNoise_.millimetres, regionNoise_.frames) + regionCameras_
                        + (target_ ? target_->line() : std::string()));
    }
    return lines;
}

// Marks go out in the source's unit, the text in millimetres. Both are made afresh from the
// current state, so whatever is no longer held disappears.
void Measuring::show()
{
    MeasurementMarks marks;
    for (const Pick& pick : picks_) {
        marks.points.push_back(pick.picked.point);
    }
    marks.region = region_;
    view_.showMarks(marks);
    view_.showReadout(Readout::measurement, join(lines(), "\n"));
}

// Each cloud offers its own hit, and the one nearest along the ray wins, so a surface in front
// hides one behind it even when another camera saw it.
std::optional<PointedPoint> pointedIn(const std::vector<MeasuredCloud>& clouds, const LineOfSight& sight)
{
    std::optional<PointedPoint> nearest;
    double nearestAlong = 0.0;
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        const auto picked = pickPoint(clouds[i].cloud, sight.ray, sight.toleranceRadians);
        if (!picked) {
            continue;
        }
        // The hit's offset from the ray's origin, projected on its direction: hits at 1200 and 900
        // along the ray give the second. On a tie the earlier cloud stays.
        const double along = (cv::Vec3d(picked->point) - sight.ray.origin).dot(sight.ray.direction);
        if (!nearest || along < nearestAlong) {
            nearest = PointedPoint{*picked, i};
            nearestAlong = along;
        }
    }
    return nearest;
}

// `cloud` is set only on a hit and is an index into this very vector; the pick also carries the
// camera, which identifies it in later frames.
std::optional<Measuring::Pick> Measuring::pointed(const std::vector<MeasuredCloud>& clouds, const LineOfSight& sight,
                                                  std::size_t& cloud) const
{
    const auto found = pointedIn(clouds, sight);
    if (!found) {
        return std::nullopt;
    }
    cloud = found->cloud;
    return Pick{found->picked, clouds[found->cloud].camera};
}

void Measuring::pick(const std::vector<MeasuredCloud>& clouds, const LineOfSight& sight)
{
    std::size_t cloud = 0;
    take(pointed(clouds, sight, cloud));
}

void Measuring::pickPixel(const MeasuredCloud& measured, cv::Point pixel)
{
    const cv::Mat& cloud = measured.cloud;
    std::optional<Pick> pick;
    // The bounds come first, because at() does not check them in a release build. A pixel outside
    // the image or without depth leaves the pick empty, which take() reports as a miss.
    if (cv::Rect(cv::Point(), cloud.size()).contains(pixel) && hasDepth(cloud.at<cv::Vec3f>(pixel))) {
        pick = Pick{PickedPoint{pixel, cloud.at<cv::Vec3f>(pixel)}, measured.camera};
    }
    take(pick);
}

void Measuring::take(const std::optional<Pick>& pick)
{
    // A miss changes nothing: earlier points and their distance stay.
    if (!pick) {
        printLine(console_, message::nothingPicked());
        return;
    }
    // A third point starts a new pair: after A and B, picking C leaves C alone, numbered 1 again.
    if (state_ == State::distance) {
        picks_.clear();
    }
    picks_.push_back(*pick);
    state_ = picks_.size() == 1 ? State::onePoint : State::distance;
    const std::vector<std::string> said = lines();
    // The new point's line, and with a second point the distance after it.
    const std::size_t newLines = state_ == State::distance ? 2 : 1;
    // For a second point, first is 1 and two lines are printed: said[1], the point, and said[2],
    // the distance. A region's line after them is not repeated.
    const std::size_t first = picks_.size() - 1;
    for (std::size_t i = first; i < first + newLines; ++i) {
        printLine(console_, said[i]);
    }
    show();
}

void Measuring::measureRegion(const std::vector<MeasuredCloud>& clouds)
{
    const auto sight = view_.pointerSight();
    std::size_t under = 0;
    const auto pick = sight ? pointed(clouds, *sight, under) : std::nullopt;
    if (!pick) {
        printLine(console_, message::nothingPicked());
        return;
    }
    const cv::Rect region = regionAround(pick->picked.pixel, clouds[under].cloud.size());
    regionCamera_ = clouds[under].camera;
    // Errors of the region before must not mix with the new one's. This has to precede the fit,
    // which adds the first value.
    if (target_) {
        target_->restart();
    }
    // A failed fit has already emptied region_, so show() also takes the former region off the
    // window.
    if (!fitRegion(clouds, under, region)) {
        printLine(console_, message::regionTooSparse(region));
        show();
        return;
    }
    printLine(console_, lines().back());
    show();
}

// Replaces the region, its noise and its camera text together; false means no plane was found and
// all three are empty.
bool Measuring::fitRegion(const std::vector<MeasuredCloud>& clouds, std::size_t under, cv::Rect region)
{
    const MeasuredCloud& measured = clouds[under];
    region_ = ::measureRegion(measured.cloud, region);
    regionCameras_.clear();
    // region_ is passed by reference and assigned from the result, so acrossClouds() must not
    // change it while it runs.
    if (region_ && clouds.size() > 1) {
        region_ = acrossClouds(clouds, under, *region_);
    }
    if (!region_) {
        regionNoise_ = {};
        return false;
    }
    const DepthDeviation* deviation = measured.deviation;
    regionNoise_.millimetres = deviation != nullptr ? deviation->meanDeviation(region) : std::nullopt;
    if (regionNoise_.millimetres) {
        *regionNoise_.millimetres *= measured.deviationMillimetresPerUnit;
    }
    if (deviation != nullptr) {
        regionNoise_.frames = deviation->frames();
    }
    // Reached only after a successful fit, so a frame with too few points adds no error.
    if (target_) {
        // The region's mean depth along its own camera's axis.
        target_->add((measured.pose.inv() * region_->centroid)[2] * source_.depthMillimetresPerUnit());
    }
    return true;
}

// Fits the same image rectangle again in newer clouds, gathering target errors over frames. It
// updates the window but prints nothing.
void Measuring::follow(const std::vector<MeasuredCloud>& clouds)
{
    if (!target_ || !region_) {
        return;
    }
    // Looked up by camera, since a cloud's index may differ between calls. If the camera is
    // absent, the region stays as it was.
    const auto under = std::find_if(clouds.begin(), clouds.end(),
                                    [&](const MeasuredCloud& cloud) { return cloud.camera == regionCamera_; });
    // A frame where the region has too few points leaves the last plane shown.
    const RegionFigures last = *region_;
    if (under != clouds.end() && !fitRegion(clouds, static_cast<std::size_t>(under - clouds.begin()), last.region)) {
        region_ = last;
    }
    show();
}

// Fits one plane through the region's own points and those of other clouds that fall into the same
// rectangle as seen from its camera, at a similar depth.
RegionFigures Measuring::acrossClouds(const std::vector<MeasuredCloud>& clouds, std::size_t under,
                                      const RegionFigures& own)
{
    const MeasuredCloud& measured = clouds[under];
    const cv::Affine3d toCamera = measured.pose.inv();
    std::vector<cv::Vec3d> points = pointsIn(measured.cloud, own.region);
    double nearest = std::numeric_limits<double>::max();
    double farthest = 0.0;
    for (const cv::Vec3d& point : points) {
        const double depth = (toCamera * point)[2];
        nearest = std::min(nearest, depth);
        farthest = std::max(farthest, depth);
    }
    // With depths from 900 to 1100 the margin is 0.1 * 1000 = 100, so other clouds contribute
    // between 800 and 1200.
    const double margin = depthMargin * (nearest + farthest) / 2.0;
    std::vector<std::pair<std::string, int>> counts;
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        const std::size_t before = points.size();
        if (i != under) {
            const std::vector<cv::Vec3d> seen = pointsSeenIn(clouds[i].cloud, toCamera, pinholeOf(measured), own.region,
                                                             nearest - margin, farthest + margin);
            points.insert(points.end(), seen.begin(), seen.end());
        }
        // The region's own points were put in before the loop, so the difference would count 0 for
        // its camera; its count comes from the first fit.
        counts.emplace_back(clouds[i].camera, i == under ? own.points : static_cast<int>(points.size() - before));
    }
    // If no plane fits the joined points, the camera's own figures stand. Rectangle and fill rate
    // describe its image, so they stay its own in either case.
    RegionFigures figures = fitPlane(points).value_or(own);
    figures.region = own.region;
    figures.fillRate = own.fillRate;
    regionCameras_ = ", " + message::pointsOfCameras(counts);
    return figures;
}

// With region_ empty, follow() does nothing until a new region is measured, and that restarts the
// target's errors.
void Measuring::clear()
{
    picks_.clear();
    region_.reset();
    regionNoise_ = {};
    regionCameras_.clear();
    state_ = State::nothing;
    view_.showMarks({});
    view_.showReadout(Readout::measurement, "");
    printLine(console_, message::measurementsCleared());
}
