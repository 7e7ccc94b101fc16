#include "PointerInput.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A press and release this close together (window pixels) is a click, not a drag.
const int clickSlack = 2;
// A point this many window pixels from the pointer is still under it.
const double pickPixels = 3.0;

}  // namespace

PointerInput::PointerInput(cv::viz::Viz3d& window, const Timeline& timeline, const PaneSet& panes,
                           const cv::Affine3f& cloudPose)
    : window_(window), timeline_(timeline), panes_(panes), cloudPose_(cloudPose)
{
}

namespace {

// A second click soon after the first comes as a double click.
bool pressed(const cv::viz::MouseEvent& event)
{
    return event.button == cv::viz::MouseEvent::LeftButton
           && (event.type == cv::viz::MouseEvent::MouseButtonPress || event.type == cv::viz::MouseEvent::MouseDblClick);
}

}  // namespace

bool PointerInput::filter(const cv::viz::MouseEvent& event)
{
    pointer_ = event.pointer;
    if (draggingTimeline_) {
        timelinePick_ = timeline_.shareAlong(event.pointer.x);
        draggingTimeline_ = event.type != cv::viz::MouseEvent::MouseButtonRelease;
        return true;
    }
    if (pressed(event) && event.modifiers == cv::viz::KeyboardEvent::NONE) {
        if (const auto share = timeline_.shareAt(event.pointer)) {
            draggingTimeline_ = true;
            timelinePick_ = share;
            return true;
        }
    }
    return false;
}

void PointerInput::handle(const cv::viz::MouseEvent& event)
{
    pointer_ = event.pointer;
    if (event.button != cv::viz::MouseEvent::LeftButton) {
        return;
    }
    // With a modifier the left button pans or spins: no click.
    if (pressed(event)) {
        pressedAt_ =
            event.modifiers == cv::viz::KeyboardEvent::NONE ? std::optional<cv::Point>(event.pointer) : std::nullopt;
    } else if (event.type == cv::viz::MouseEvent::MouseButtonRelease && pressedAt_) {
        const cv::Point moved = event.pointer - *pressedAt_;
        if (std::abs(moved.x) <= clickSlack && std::abs(moved.y) <= clickSlack) {
            // With the images alone the cloud is not drawn: a click beside them picks nothing.
            if (const auto pane = panes_.at(event.pointer)) {
                paneClick_ = pane;
            } else if (panes_.layout() != PaneLayout::imagesOnly) {
                click_ = sightAt(event.pointer);
            }
        }
        pressedAt_.reset();
    }
}

// viz's ray runs from the eye through the point of the near plane under the pointer; the cloud
// is drawn at its pose, so the ray is taken back into the cloud's own coordinates.
std::optional<LineOfSight> PointerInput::sightAt(cv::Point windowPoint) const
{
    cv::Point3d origin;
    cv::Vec3d direction;
    cv::Point3d besideOrigin;
    cv::Vec3d besideDirection;
    window_.converTo3DRay(cv::Point3d(windowPoint.x, windowPoint.y, 0.0), origin, direction);
    window_.converTo3DRay(cv::Point3d(windowPoint.x + 1, windowPoint.y, 0.0), besideOrigin, besideDirection);
    if (!std::isfinite(direction[0]) || !std::isfinite(direction[1]) || !std::isfinite(direction[2])) {
        return std::nullopt;
    }
    const cv::Affine3d toCloud = cloudPose_.cast<double>().inv();
    LineOfSight sight;
    sight.ray.origin = toCloud * cv::Vec3d(origin);
    sight.ray.direction = toCloud.rotation() * direction;
    const double pixelAngle = std::acos(std::clamp(direction.dot(besideDirection), -1.0, 1.0));
    sight.toleranceRadians = pickPixels * pixelAngle;
    return sight;
}

std::optional<LineOfSight> PointerInput::takeClick()
{
    return std::exchange(click_, std::nullopt);
}

std::optional<PanePixel> PointerInput::takePaneClick()
{
    return std::exchange(paneClick_, std::nullopt);
}

std::optional<double> PointerInput::takeTimelinePick()
{
    return std::exchange(timelinePick_, std::nullopt);
}

std::optional<LineOfSight> PointerInput::pointerSight() const
{
    // Over a pane, or with the images alone, no cloud is under the pointer.
    if (!pointer_ || panes_.layout() == PaneLayout::imagesOnly || panes_.at(*pointer_)) {
        return std::nullopt;
    }
    return sightAt(*pointer_);
}

std::optional<PanePixel> PointerInput::pointerPane() const
{
    return pointer_ ? panes_.at(*pointer_) : std::nullopt;
}
