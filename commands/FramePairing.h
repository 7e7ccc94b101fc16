#pragma once

#include "FrameSource.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

// A frame with pixels of its own.
struct TimedImage {
    cv::Mat image;
    std::uint64_t timestamp = 0;  // microseconds, on the device's clock
    int frameIndex = -1;
};

// Each depth frame handed on with the colour frame nearest to it in time, so a depth frame waits
// for the first colour frame at least as new; a recording's streams each hold their frames in the
// order they arrived, not always a depth frame and then its colour frame. At most `limit` pairs.
class FramePairing {
public:
    // Takes a depth frame and its colour frame (blue-green-red; nullptr: none); false when it
    // could not, after saying why, which ends the pairing.
    using Sink = std::function<bool(const TimedImage& depth, const TimedImage* color)>;
    FramePairing(int limit, Sink sink) : limit_(limit), sink_(std::move(sink)) {}

    bool done() const { return paired_ >= limit_; }

    void takeDepth(const FrameImage& depth);
    // Hands on the depth frames the colour frame is the nearest for; it is then the previous one.
    bool takeColor(const FrameImage& color);
    // Depth frames that no colour frame will come for (all, when `colorsOver`) go with the previous one.
    bool handOverdue(bool colorsOver);

private:
    bool handFirstWaiting(const TimedImage* color);

    int limit_;
    Sink sink_;
    int paired_ = 0;
    std::deque<TimedImage> waitingDepth_;
    std::optional<TimedImage> previousColor_;
};
