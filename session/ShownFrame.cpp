/*
 * Keeps the frame on screen: take() adopts a cloud already made, while remake() builds one from
 * pixels under the settings given. Both replace cloud, pixels and infrared span together.
 */
#include "ShownFrame.h"

void ShownFrame::take(ReadyFrame& frame)
{
    // Moved out, so the caller must not count on frame.cloud afterwards.
    cloud_ = std::move(frame.cloud);
    pixels_ = {frame.depth, frame.color, frame.infrared, {frame.timestamp, frame.frameIndex}};
    infraredSpan_ = frame.infrared.empty() ? std::nullopt : std::optional<InfraredSpan>(frame.infraredSpan);
}

namespace {

// `to` holds what `from` holds, with pixels of its own.
void keep(const cv::Mat& from, cv::Mat& to)
{
    // Equal data, as when the frame on screen is remade from its own pixels, needs no copy.
    if (from.empty()) {
        to.release();
    } else if (from.data != to.data) {
        from.copyTo(to);
    }
}

}  // namespace

void ShownFrame::remake(const FramePixels& frame, const FrameSource& source, const ViewSettings& settings)
{
    keep(frame.depth, pixels_.depth);
    keep(frame.color, pixels_.color);
    // The same infrared pixels keep the span they came with.
    if (frame.infrared.data != pixels_.infrared.data) {
        keep(frame.infrared, pixels_.infrared);
        infraredSpan_ =
            pixels_.infrared.empty() ? std::nullopt : std::optional<InfraredSpan>(infraredSpanOf(pixels_.infrared));
    }
    pixels_.stamp = frame.stamp;
    cloud_ =
        makeCloudFrame(pixels_.depth, pixels_.color, source.depthMillimetresPerUnit(), source, settings, temporal_);
}

void ShownFrame::clear()
{
    cloud_.reset();
    pixels_ = {};
    infraredSpan_.reset();
}
