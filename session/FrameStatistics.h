#pragma once

#include "FrameRates.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

// What became of the camera's frames, fed once per frame shown: how many the camera delivered,
// told by their own timestamps, how many the window showed and how old each was when it appeared
// (from the moment its read returned to the end of its presentation). It answers for the whole
// run (the frame report) and for the last frames (the window's figures) by one rule: the step
// from one shown frame to the next holds round(step / period) camera frames, and never fewer
// than the frames known to be passed over in it and the one shown. The period is the camera's
// frame rate's when it has one; otherwise the shortest step of the last frames, shared among the
// frames known to lie in it. Timestamps that go back (a recording looping, a camera opened again)
// start a new run; the last frames also start afresh at a timestamp shown before. Fixed in size however long it runs.
class FrameStatistics {
public:
    using Clock = std::chrono::steady_clock;

    // `fps`: the camera's frames per second; 0 when it has none. The first `skipped` frames shown
    // are left out of the whole run: the window opens with them. `recent`: how many frames the
    // figures of the last frames cover.
    explicit FrameStatistics(int fps = 0, long skipped = 0, std::size_t recent = 60);

    // `passedOver`: the frames that the viewer read or knows of since the shown one before and did
    // not show.
    void shown(std::uint64_t timestampUs, Clock::time_point arrival, Clock::time_point presented, long passedOver = 0);
    // The last frames are forgotten (a pause is no frame passed over); the whole run stays.
    void forgetRecent() { recent_.clear(); }

    // The whole run.
    long shownFrames() const { return shown_; }
    long deliveredFrames() const { return delivered_; }
    // Whole milliseconds; ages from a second on count as a second.
    int medianAgeMs() const;
    int maxAgeMs() const;

    // The last frames; nothing before two of them are in.
    std::optional<FrameRates> recentRates() const;

private:
    struct Frame {
        std::uint64_t cameraUs;
        Clock::time_point arrival;
        Clock::time_point presented;
        long passedOver;
    };
    static constexpr int ageBins = 1001;

    double periodUs() const;
    long deliveredIn(std::uint64_t stepUs, long passedOver, double periodUs) const;

    double fpsPeriodUs_;  // 0: none
    long skipped_;
    std::size_t capacity_;
    std::deque<Frame> recent_;
    bool started_ = false;
    std::uint64_t lastUs_ = 0;  // of the whole run's last frame
    long shown_ = 0;
    long delivered_ = 0;
    std::array<long, ageBins> ageCounts_{};
};

// The whole run as lines of "name value", for the benchmarks, the last naming the cloud's renderer.
std::string frameReport(const FrameStatistics& statistics, const std::string& renderer);
