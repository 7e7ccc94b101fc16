#include "RigAlignment.h"

#include "Console.h"
#include "RigText.h"

#include <chrono>

namespace {

// Columns of a cloud's surface points across: enough for the alignment, few enough to be quick.
constexpr int alignedColumns = 80;

cv::Mat surfaceOf(const CameraChannel& channel)
{
    const cv::Mat& cloud = channel.shown().cloud().cloud;
    return surfacePointsOf(cloud, channel.facts().millimetresPerUnit / 1000.0,
                           std::max(1, cloud.cols / alignedColumns));
}

// The best of the alignments from each start: converged first, then over the most points.
Alignment bestFrom(const cv::Mat& fixed, const cv::Mat& moving, const std::vector<cv::Affine3d>& starts)
{
    Alignment best;
    bool any = false;
    for (const cv::Affine3d& start : starts) {
        const Alignment found = alignSurfaces(fixed, moving, start);
        if (!any || (found.converged && !best.converged)
            || (found.converged == best.converged && found.overlap > best.overlap)) {
            best = found;
            any = true;
        }
    }
    return best;
}

}  // namespace

RigAlignment::RigAlignment(SessionView& view, std::ostream& console) : view_(view), console_(console) {}

RigAlignment::~RigAlignment()
{
    if (pending_.valid()) {
        pending_.wait();
    }
}

void RigAlignment::start(std::size_t cameras)
{
    if (running() || cameras < 2) {
        return;
    }
    cameras_ = cameras;
    camera_ = 1;
    refinement_ = 0;
    lastTimestamp_ = 0;
}

void RigAlignment::cancel()
{
    if (pending_.valid()) {
        pending_.wait();  // one refinement, of a decimated cloud
        pending_ = {};
    }
    camera_ = 0;
    refinement_ = 0;
    view_.showNotice(message::alignmentStopped());
}

void RigAlignment::follow(const std::vector<std::unique_ptr<CameraChannel>>& channels)
{
    if (!running()) {
        return;
    }
    CameraChannel& moving = *channels[camera_];
    if (pending_.valid()) {
        if (pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            finishRefinement(moving, pending_.get());
        }
        return;
    }
    const CameraChannel& fixed = *channels[0];
    if (!fixed.showing() || !moving.showing() || moving.shown().pixels().stamp.timestamp == lastTimestamp_) {
        return;  // the next refinement waits for the camera's next frame
    }
    lastTimestamp_ = moving.shown().pixels().stamp.timestamp;
    std::vector<cv::Affine3d> starts{current_};
    cv::Mat fixedSurface = surfaceOf(fixed);
    cv::Mat movingSurface = surfaceOf(moving);
    if (refinement_ == 0) {
        // A camera never placed may stand anywhere: where the first does, or where the
        // principal axes of what both see lay its points.
        starts = {moving.pose()};
        if (!moving.placed()) {
            for (const cv::Affine3d& start : principalAxesStarts(fixedSurface, movingSurface)) {
                starts.push_back(start);
            }
        }
    }
    pending_ = std::async(std::launch::async, [fixedSurface, movingSurface, starts] {
        return bestFrom(fixedSurface, movingSurface, starts);
    });
}

void RigAlignment::finishRefinement(CameraChannel& channel, const Alignment& found)
{
    current_ = found.pose;
    ++refinement_;
    if (refinement_ < refinements) {
        view_.showNotice(message::aligning(channel.name(), refinement_, refinements, found));
        return;
    }
    const std::string line = found.converged
                                 ? message::aligned(channel.name(), found, channel.pose().inv() * found.pose)
                                 : message::notAligned(channel.name(), found);
    if (found.converged) {
        channel.place(found.pose);
        printLine(console_, line);
    } else {
        printError(console_, line);
    }
    view_.showNotice(line);
    refinement_ = 0;
    lastTimestamp_ = 0;
    camera_ = camera_ + 1 < cameras_ ? camera_ + 1 : 0;
}
