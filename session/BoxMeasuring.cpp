/*
 * Measures the box at a pointed pixel and keeps it current from frame to frame. measure() picks
 * the camera and pixel and starts a fresh spread; follow() repeats the measurement there, and both
 * go through measureHeld(), which finds that camera among the clouds given. show() draws whatever
 * box_ holds, so a change to box_ has to be followed by show().
 */
#include "BoxMeasuring.h"

#include "Console.h"
#include "Join.h"
#include "MeasuringText.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>

namespace {

std::string sideLabel(const cv::Vec3d& from, const cv::Vec3d& to, double scale)
{
    return cv::format("%.0f mm", cv::norm(to - from) * scale);
}

}  // namespace

BoxMeasuring::BoxMeasuring(const FrameSource& source, SessionView& view, std::ostream& console)
    : source_(source), view_(view), console_(console)
{
}

void BoxMeasuring::measure(const std::vector<MeasuredCloud>& clouds, const LineOfSight& sight)
{
    const auto nearest = pointedIn(clouds, sight);
    // Pointing at nothing returns before the held box is touched, so that one is still followed.
    if (!nearest) {
        printLine(console_, message::nothingPicked());
        return;
    }
    // measureHeld() reads camera_ and pixel_, so both are set before it is called.
    camera_ = clouds[nearest->cloud].camera;
    pixel_ = nearest->picked.pixel;
    box_.reset();
    spread_.clear();
    const std::optional<BoxFinding> found = measureHeld(clouds);
    if (!found || !found->box) {
        const std::string said = message::noBox(found ? found->problem : BoxProblem::noDepth);
        printLine(console_, said);
        view_.showNotice(said);
        // Without a held pixel, follow() does nothing until a later measure() succeeds.
        pixel_.reset();
        show();
        return;
    }
    box_ = found->box;
    spread_.add(figuresIn(*box_, source_.depthMillimetresPerUnit()));
    printLine(console_, lines().front());
    show();
}

void BoxMeasuring::follow(const std::vector<MeasuredCloud>& clouds)
{
    if (!pixel_) {
        return;
    }
    // A frame without the box leaves the last one shown, and its spread as it was.
    if (const std::optional<BoxFinding> found = measureHeld(clouds); found && found->box) {
        box_ = found->box;
        spread_.add(figuresIn(*box_, source_.depthMillimetresPerUnit()));
        show();
    }
}

std::optional<BoxFinding> BoxMeasuring::measureHeld(const std::vector<MeasuredCloud>& clouds)
{
    const auto cloud = std::find_if(clouds.begin(), clouds.end(),
                                    [&](const MeasuredCloud& measured) { return measured.camera == camera_; });
    if (cloud == clouds.end()) {
        return std::nullopt;
    }
    viewpoint_ = cloud->pose.translation();
    return measureBox(cloud->cloud, *pixel_, viewpoint_, source_.depthMillimetresPerUnit());
}

void BoxMeasuring::clear()
{
    pixel_.reset();
    box_.reset();
    spread_.clear();
    show();
}

std::vector<std::string> BoxMeasuring::lines() const
{
    if (!box_) {
        return {};
    }
    return {message::box(figuresIn(*box_, source_.depthMillimetresPerUnit())) + message::boxSpread(spread_)};
}

void BoxMeasuring::show()
{
    view_.showReadout(Readout::box, join(lines(), "\n"));
    if (!box_) {
        view_.showBox(std::nullopt);
        return;
    }
    // From the corner nearest the camera, whose edges it sees, round.
    const auto& corners = box_->corners;
    int nearest = 0;
    for (int i = 1; i < 4; ++i) {
        nearest = cv::norm(corners[i] - viewpoint_) < cv::norm(corners[nearest] - viewpoint_) ? i : nearest;
    }
    BoxMarks marks;
    // Both groups of four turn by the same amount, which keeps i and i + 4 a pair: with nearest 2
    // the order is 2, 3, 0, 1 and 6, 7, 4, 5.
    for (int i = 0; i < 4; ++i) {
        marks.corners[i] = corners[(nearest + i) % 4];
        marks.corners[i + 4] = corners[(nearest + i) % 4 + 4];
    }
    const double scale = source_.depthMillimetresPerUnit();
    // The labelled edges all meet at marked corner 4, the partner of the nearest corner, now
    // marked 0.
    marks.sides = {sideLabel(marks.corners[4], marks.corners[5], scale),
                   sideLabel(marks.corners[4], marks.corners[7], scale),
                   sideLabel(marks.corners[0], marks.corners[4], scale)};
    view_.showBox(marks);
}
