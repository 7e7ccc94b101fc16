#include "FramePairing.h"

#include "PointCloud.h"

namespace {

// Depth frames kept waiting for a colour frame at least as new: enough for colour at a quarter of
// depth's rate recorded a little after its depth frames; beyond them a camera whose colour clock
// lags behind gets the nearest colour there is.
constexpr std::size_t maxWaitingDepth = 8;
// Colour frames kept for the depth frames still to come: in a recording a colour frame may be
// read before depth frames older than it, which may be nearer to it than to the next one.
constexpr std::size_t keptColors = 3;

std::uint64_t timeBetween(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : b - a;
}

}  // namespace

void FramePairing::takeDepth(const FrameImage& depth)
{
    waitingDepth_.push_back({depth.image.clone(), depth.timestamp, depth.frameIndex, std::chrono::steady_clock::now()});
}

const TimedImage* FramePairing::nearestKept(std::uint64_t at, const TimedImage* other) const
{
    const TimedImage* nearest = other;
    for (const TimedImage& kept : keptColors_) {
        if (nearest == nullptr || timeBetween(at, kept.timestamp) < timeBetween(at, nearest->timestamp)) {
            nearest = &kept;
        }
    }
    return nearest;
}

bool FramePairing::takeColor(const FrameImage& color)
{
    TimedImage next{cv::Mat(), color.timestamp, color.frameIndex};
    colorFromColorFrame(color.image, next.image);
    while (!waitingDepth_.empty() && waitingDepth_.front().timestamp <= next.timestamp && !done()) {
        if (!handFirstWaiting(nearestKept(waitingDepth_.front().timestamp, &next))) {
            return false;
        }
    }
    keptColors_.push_back(std::move(next));
    if (keptColors_.size() > keptColors) {
        keptColors_.pop_front();
    }
    return true;
}

bool FramePairing::handOverdue(bool colorsOver)
{
    while (!waitingDepth_.empty() && !done() && (colorsOver || waitingDepth_.size() > maxWaitingDepth)) {
        if (!handFirstWaiting(nearestKept(waitingDepth_.front().timestamp, nullptr))) {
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
