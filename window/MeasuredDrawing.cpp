#include "MeasuredDrawing.h"

#include "OverlayText.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const readoutId = "Measurement";

}  // namespace

void MeasuredDrawing::removeMarks()
{
    for (const std::string& id : marksShown_) {
        window_.removeWidget(id);
    }
    marksShown_.clear();
}

void MeasuredDrawing::showMarks(const MeasurementMarks& marks, const cv::Affine3d& cloudPose, cv::Vec2d depthFov,
                                cv::Size frameSize)
{
    removeMarks();
    // Drawn where the cloud's pose puts them, but without that pose: its mirror would turn the
    // sphere's faces inside out and leave it unlit.
    const cv::Affine3d& pose = cloudPose;
    std::vector<cv::Point3d> points;
    for (const cv::Vec3f& point : marks.points) {
        points.emplace_back(pose * cv::Vec3d(point));
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const cv::Vec3d point(points[i]);
        // Large enough to see at the point's distance, small enough not to hide what is measured.
        const double radius = std::max(3.0, 0.012 * cv::norm(point));
        const std::string id = "Pick " + std::to_string(i + 1);
        window_.showWidget(id, cv::viz::WSphere(cv::Point3d(point), radius, 10, cv::viz::Color::magenta()));
        marksShown_.push_back(id);
    }
    if (marks.points.size() == 2) {
        cv::viz::WLine line(points[0], points[1], cv::viz::Color::magenta());
        line.setRenderingProperty(cv::viz::LINE_WIDTH, 3.0);
        window_.showWidget("Pick line", line);
        marksShown_.push_back("Pick line");
    }
    if (marks.region) {
        const RegionFigures& region = *marks.region;
        // The region's extent on the plane, from the share of the depth image it covers.
        const double depth = std::abs(region.centroid[2]);
        const cv::Size2d size(2.0 * std::tan(depthFov[0] / 2.0) * depth * region.region.width / frameSize.width,
                              2.0 * std::tan(depthFov[1] / 2.0) * depth * region.region.height / frameSize.height);
        // A hair in front of the points it was fitted to, which would hide it otherwise.
        const cv::Vec3d centre = region.centroid + region.normal * (0.01 * region.distance);
        cv::viz::WPlane plane(cv::Point3d(pose * centre), pose.rotation() * region.normal,
                              pose.rotation() * cv::Vec3d(0, 1, 0), size, cv::viz::Color::magenta());
        plane.setRenderingProperty(cv::viz::OPACITY, 0.5);
        window_.showWidget("Region plane", plane);
        marksShown_.push_back("Region plane");
    }
}

void MeasuredDrawing::showBox(const std::optional<BoxMarks>& box, const cv::Affine3d& cloudPose)
{
    box_.show(window_, box, cloudPose);
}

void MeasuredDrawing::showReadout(Readout readout, const std::string& text, const OverlayGeometry& overlay)
{
    // The viewer throws when asked to remove what it does not show.
    const bool shownBefore = !texts_.empty();
    if (text.empty()) {
        texts_.erase(readout);
    } else {
        texts_[readout] = text;
    }
    std::string lines;
    for (const auto& [shown, said] : texts_) {
        lines += (lines.empty() ? "" : "\n") + said;
    }
    if (lines.empty()) {
        if (shownBefore) {
            window_.removeWidget(readoutId);
        }
        return;
    }
    const std::string wrapped =
        wrapToWidth(lines, window_.getWindowSize().width - 2 * overlay.position.x, overlay.fontSize);
    const int count = static_cast<int>(std::count(wrapped.begin(), wrapped.end(), '\n')) + 1;
    const int lineHeight = overlay.fontSize + overlay.fontSize / 3;
    // Top left, over the dark end of the background.
    const cv::Point position(overlay.position.x,
                             window_.getWindowSize().height - overlay.position.y - count * lineHeight);
    window_.showWidget(readoutId, cv::viz::WText(wrapped, position, overlay.fontSize, cv::viz::Color::white()));
}

void MeasuredDrawing::removeAll()
{
    removeMarks();
    box_.remove(window_);
    if (!texts_.empty()) {
        window_.removeWidget(readoutId);
    }
    texts_.clear();
}
