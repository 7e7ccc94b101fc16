#include "Scan.h"

namespace {

// The tracker halves the frame three times and works on the halves.
constexpr int smallestSide = 64;
// A frame with depth on fewer of its pixels is a blank view: nothing to track or fuse.
constexpr double leastDepthShare = 0.05;

double depthShareOf(const cv::Mat& cloud)
{
    int seen = 0;
    for (int row = 0; row < cloud.rows; ++row) {
        const auto* points = cloud.ptr<cv::Vec3f>(row);
        for (int column = 0; column < cloud.cols; ++column) {
            seen += points[column][2] > 0.0f ? 1 : 0;
        }
    }
    return static_cast<double>(seen) / static_cast<double>(cloud.total());
}

}  // namespace

Scan::Scan(VolumeSettings settings) : volume_(settings) {}

ScanStep Scan::add(const ScanFrame& frame)
{
    if (frame.cloud.cols < smallestSide || frame.cloud.rows < smallestSide) {
        return ScanStep::tooSmall;
    }
    const PixelProjection projection(frame.intrinsics);
    const cv::Mat half = halvedImage(frame.cloud);
    const double seconds = static_cast<double>(frame.timestampUs) * 1e-6;
    if (depthShareOf(half) < leastDepthShare) {
        last_ = Tracking{};
        lost_ = !trajectory_.empty();
        return ScanStep::lost;
    }
    if (trajectory_.empty()) {
        last_ = Tracking{cv::Affine3f::Identity(), 1.0f, 0.0f, true};
    } else {
        const cv::Affine3f reference = trajectory_.back().cameraToModel;
        if (model_.points.size() != half.size()) {
            // The frames changed size (a decimation switched): the model seen again at this size,
            // from the last pose, along this frame's rays.
            model_ = raycastModel(volume_, reference, half);
        }
        const cv::Affine3f guess = lost_ ? reference : motion_ * reference;
        last_ = trackFrame(half, model_, halvedProjection(projection), reference, guess);
        if (!last_.linedUp) {
            lost_ = true;
            return ScanStep::lost;
        }
        motion_ = lost_ ? cv::Affine3f::Identity() : last_.cameraToModel * reference.inv();
    }
    const bool found = lost_;
    lost_ = false;
    volume_.fuse(frame.cloud, frame.color, projection, last_.cameraToModel);
    trajectory_.push_back({seconds, last_.cameraToModel});
    model_ = raycastModel(volume_, last_.cameraToModel, half);
    return found ? ScanStep::found : ScanStep::fused;
}
