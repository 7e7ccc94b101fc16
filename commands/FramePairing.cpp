#include "FramePairing.h"

#include "PointCloud.h"

namespace {

// Depth frames kept waiting for a colour frame at least as new; beyond them a camera whose colour
// clock lags behind gets the newest colour there is.
constexpr std::size_t maxWaitingDepth = 2;

std::uint64_t timeBetween(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : b - a;
}

}  // namespace

void FramePairing::takeDepth(const FrameImage& depth)
{
    waitingDepth_.push_back({depth.image.clone(), depth.timestamp, depth.frameIndex});
}

bool FramePairing::takeColor(const FrameImage& color)
{
    TimedImage next{cv::Mat(), color.timestamp, color.frameIndex};
    colorFromColorFrame(color.image, next.image);
    while (!waitingDepth_.empty() && waitingDepth_.front().timestamp <= next.timestamp && !done()) {
        const std::uint64_t at = waitingDepth_.front().timestamp;
        const bool previousNearer =
            previousColor_ && timeBetween(at, previousColor_->timestamp) < timeBetween(at, next.timestamp);
        if (!handFirstWaiting(previousNearer ? &*previousColor_ : &next)) {
            return false;
        }
    }
    previousColor_ = std::move(next);
    return true;
}

bool FramePairing::handOverdue(bool colorsOver)
{
    while (!waitingDepth_.empty() && !done() && (colorsOver || waitingDepth_.size() > maxWaitingDepth)) {
        if (!handFirstWaiting(previousColor_ ? &*previousColor_ : nullptr)) {
            return false;
        }
    }
    return true;
}

bool FramePairing::handFirstWaiting(const TimedImage* color)
{
    const TimedImage depth = std::move(waitingDepth_.front());
    waitingDepth_.pop_front();
    if (!sink_(depth, color)) {
        return false;
    }
    ++paired_;
    return true;
}
