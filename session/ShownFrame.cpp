#include "ShownFrame.h"

void ShownFrame::take(ReadyFrame& frame)
{
    cloud_ = std::move(frame.cloud);
    pixels_ = {frame.depth, frame.color, frame.infrared, {frame.timestamp, frame.frameIndex}};
}

namespace {

// `to` holds what `from` holds, with pixels of its own.
void keep(const cv::Mat& from, cv::Mat& to)
{
    if (from.empty()) {
        to.release();
    } else if (from.data != to.data) {
        from.copyTo(to);
    }
}

}  // namespace

std::optional<InfraredSpan> ShownFrame::infraredSpan() const
{
    if (pixels_.infrared.empty()) {
        return std::nullopt;
    }
    return infraredSpanOf(pixels_.infrared);
}

void ShownFrame::remake(const FramePixels& frame, const FrameSource& source, const ViewSettings& settings)
{
    keep(frame.depth, pixels_.depth);
    keep(frame.color, pixels_.color);
    keep(frame.infrared, pixels_.infrared);
    pixels_.stamp = frame.stamp;
    cloud_ =
        makeCloudFrame(pixels_.depth, pixels_.color, source.depthMillimetresPerUnit(), source, settings, temporal_);
}

void ShownFrame::clear()
{
    cloud_.reset();
    pixels_ = {};
}
