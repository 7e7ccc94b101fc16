#pragma once

#include "FrameFeed.h"
#include "FramePixels.h"
#include "FrameSource.h"
#include "PointCloud.h"

#include <optional>

// The frame on screen: its depth and colour pixels, with pixels of their own, and the cloud made
// of them, so that a change of settings while paused or quiet can show it again.
class ShownFrame {
public:
    bool empty() const { return !cloud_; }
    CloudFrame& cloud() { return *cloud_; }
    const CloudFrame& cloud() const { return *cloud_; }
    const FramePixels& pixels() const { return pixels_; }
    // What the infrared's grey stretches over; nothing when the colour is no infrared frame's.
    std::optional<InfraredSpan> infraredSpan() const { return infraredSpan_; }

    // A frame the feed made, cloud and all.
    void take(ReadyFrame& frame);
    // Pixels kept before (or those on screen), made into a cloud as `settings` have it.
    void remake(const FramePixels& frame, const FrameSource& source, const ViewSettings& settings);
    void clear();

private:
    std::optional<CloudFrame> cloud_;
    FramePixels pixels_;
    std::optional<InfraredSpan> infraredSpan_;  // of pixels_.infrared
    TemporalState temporal_;
};
