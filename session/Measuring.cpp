#include "Measuring.h"

#include "Console.h"
#include "Join.h"
#include "MeasuringText.h"

Measuring::Measuring(const FrameSource& source, SessionView& view, std::ostream& console)
    : source_(source), view_(view), console_(console)
{
}

cv::Vec3d Measuring::inMillimetres(const cv::Vec3f& point) const
{
    return cv::Vec3d(point) * source_.depthMillimetresPerUnit();
}

std::vector<std::string> Measuring::lines() const
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < picks_.size(); ++i) {
        lines.push_back(message::pickedPoint(static_cast<int>(i) + 1, inMillimetres(picks_[i].point), picks_[i].pixel));
    }
    if (state_ == State::distance) {
        lines.push_back(message::distance(cv::norm(inMillimetres(picks_[0].point) - inMillimetres(picks_[1].point))));
    }
    if (region_) {
        const double scale = source_.depthMillimetresPerUnit();
        RegionFigures figures = *region_;
        figures.centroid *= scale;
        figures.rms *= scale;
        figures.distance *= scale;
        const auto noise = regionNoise_ ? std::optional<double>(*regionNoise_ * scale) : std::nullopt;
        lines.push_back(message::region(figures, noise, regionNoiseFrames_));
    }
    return lines;
}

void Measuring::show()
{
    MeasurementMarks marks;
    for (const PickedPoint& picked : picks_) {
        marks.points.push_back(picked.point);
    }
    marks.region = region_;
    view_.showMarks(marks);
    view_.showReadout(Readout::measurement, join(lines(), "\n"));
}

void Measuring::pick(const cv::Mat& cloud, const LineOfSight& sight)
{
    take(pickPoint(cloud, sight.ray, sight.toleranceRadians));
}

void Measuring::pickPixel(const cv::Mat& cloud, cv::Point pixel)
{
    std::optional<PickedPoint> picked;
    if (cv::Rect(cv::Point(), cloud.size()).contains(pixel) && hasDepth(cloud.at<cv::Vec3f>(pixel))) {
        picked = PickedPoint{pixel, cloud.at<cv::Vec3f>(pixel)};
    }
    take(picked);
}

void Measuring::take(const std::optional<PickedPoint>& picked)
{
    if (!picked) {
        printLine(console_, message::nothingPicked());
        return;
    }
    if (state_ == State::distance) {
        picks_.clear();
    }
    picks_.push_back(*picked);
    state_ = picks_.size() == 1 ? State::onePoint : State::distance;
    const std::vector<std::string> said = lines();
    // The new point's line, and with a second point the distance after it.
    const std::size_t newLines = state_ == State::distance ? 2 : 1;
    const std::size_t first = picks_.size() - 1;
    for (std::size_t i = first; i < first + newLines; ++i) {
        printLine(console_, said[i]);
    }
    show();
}

void Measuring::measureRegion(const cv::Mat& cloud, const DepthDeviation* deviation)
{
    const auto sight = view_.pointerSight();
    const auto picked = sight ? pickPoint(cloud, sight->ray, sight->toleranceRadians) : std::nullopt;
    if (!picked) {
        printLine(console_, message::nothingPicked());
        return;
    }
    const cv::Rect region = regionAround(picked->pixel, cloud.size());
    region_ = ::measureRegion(cloud, region);
    if (!region_) {
        regionNoise_.reset();
        printLine(console_, message::regionTooSparse(region));
        show();
        return;
    }
    regionNoise_ = deviation != nullptr ? deviation->meanDeviation(region) : std::nullopt;
    if (deviation != nullptr) {
        regionNoiseFrames_ = deviation->frames();
    }
    printLine(console_, lines().back());
    show();
}

void Measuring::clear()
{
    picks_.clear();
    region_.reset();
    regionNoise_.reset();
    state_ = State::nothing;
    view_.showMarks({});
    view_.showReadout(Readout::measurement, "");
    printLine(console_, message::measurementsCleared());
}
