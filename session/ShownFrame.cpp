#include "ShownFrame.h"

void ShownFrame::take(ReadyFrame& frame)
{
    cloud_ = std::move(frame.cloud);
    pixels_ = {frame.depth, frame.color, {frame.timestamp, frame.frameIndex}};
}

void ShownFrame::remake(const cv::Mat& depth, const cv::Mat& color, FrameStamp stamp, const FrameSource& source,
                        const ViewSettings& settings)
{
    if (depth.data != pixels_.depth.data) {
        depth.copyTo(pixels_.depth);
    }
    if (color.empty()) {
        pixels_.color.release();
    } else if (color.data != pixels_.color.data) {
        color.copyTo(pixels_.color);
    }
    pixels_.stamp = stamp;
    cloud_ =
        makeCloudFrame(pixels_.depth, pixels_.color, source.depthMillimetresPerUnit(), source, settings, temporal_);
}

void ShownFrame::clear()
{
    cloud_.reset();
    pixels_ = {};
}
