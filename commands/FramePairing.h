#pragma once

#include "FrameSource.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

// A frame with pixels of its own.
struct TimedImage {
    cv::Mat image;
    std::uint64_t timestamp = 0;  // microseconds, on the device's clock
    int frameIndex = -1;
    std::chrono::steady_clock::time_point arrived{};  // when it was read, for a depth frame
};

// Each depth frame handed on with the colour frame nearest to it in time among the last few and
// the first at least as new, for which it waits; a recording's streams each hold their frames in
// the order they arrived, not always a depth frame and then its colour frame. At most `limit` pairs.
class FramePairing {
public:
    // Takes a depth frame and its colour frame (blue-green-red; nullptr: none); false when it
    // could not, after saying why, which ends the pairing.
    using Sink = std::function<bool(const TimedImage& depth, const TimedImage* color)>;
    FramePairing(int limit, Sink sink) : limit_(limit), sink_(std::move(sink)) {}

    bool done() const { return paired_ >= limit_; }

    void takeDepth(const FrameImage& depth);
    // Hands on the depth frames up to the colour frame's time, each with the nearest colour frame;
    // it is then kept for those to come.
    bool takeColor(const FrameImage& color);
    // Depth frames that no colour frame will come for (all, when `colorsOver`) go with the
    // nearest one kept.
    bool handOverdue(bool colorsOver);

private:
    bool handFirstWaiting(const TimedImage* color);
    // Of the kept colour frames and `other` (nullptr: none), the nearest to `at`.
    const TimedImage* nearestKept(std::uint64_t at, const TimedImage* other) const;

    int limit_;
    Sink sink_;
    int paired_ = 0;
    std::deque<TimedImage> waitingDepth_;
    std::deque<TimedImage> keptColors_;  // the last few, oldest first
};
