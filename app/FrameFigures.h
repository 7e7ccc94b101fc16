#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

// What the frames shown lately say about the camera and the viewer: the camera's pace from the
// frames' own timestamps, the viewer's from when it presented them, the frames it passed over and
// how old a frame was when it appeared. Fed once per shown frame; the figures cover the last
// `frames` of them.
class FrameFigures {
public:
    using Clock = std::chrono::steady_clock;

    struct Figures {
        double cameraFps = 0.0;        // frames the camera delivered per second of its own clock
        double shownFps = 0.0;         // frames presented per second
        long passedOver = 0;           // frames delivered but not shown, over the figures' span
        double passedOverShare = 0.0;  // of the frames delivered, 0 to 1
        double meanAgeMs = 0.0;        // from a frame's arrival to its presentation
        double maxAgeMs = 0.0;
    };

    explicit FrameFigures(std::size_t frames = 60) : capacity_(frames < 2 ? 2 : frames) {}

    // `passedOver`: the frames that the viewer read or knows of since the shown one before and did
    // not show. Timestamps that go back (a recording looping, a camera reopened) start afresh.
    void add(std::uint64_t cameraTimestampUs, Clock::time_point arrival, Clock::time_point presented,
             long passedOver = 0);
    void clear() { frames_.clear(); }

    // Nothing before two frames are in.
    std::optional<Figures> figures() const;

private:
    struct Frame {
        std::uint64_t cameraUs;
        Clock::time_point arrival;
        Clock::time_point presented;
        long passedOver;
    };
    std::size_t capacity_;
    std::deque<Frame> frames_;
};
