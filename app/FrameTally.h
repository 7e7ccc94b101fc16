#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

// What became of the camera's frames: how many it sent, told by their own timestamps, how many
// the window showed, and how old each shown one was when it appeared (from the moment its read
// returned to the end of its presentation). Fixed in size however long it runs.
class FrameTally {
public:
    // `fps`: the camera's frames per second, which spaces its timestamps. The first `skipped`
    // frames shown are left out: the window opens with them.
    explicit FrameTally(int fps, long skipped = 0) : fps_(fps), skipped_(skipped) {}

    void shown(std::uint64_t timestamp, std::chrono::steady_clock::duration age);

    long shownFrames() const { return shown_; }
    // From the timestamps of the frames shown: the first to the last, over every run of rising
    // timestamps (a recording that loops, a camera opened again, starts a new one).
    long deliveredFrames() const;
    // Whole milliseconds; ages from a second on count as a second.
    int medianAgeMs() const;
    int maxAgeMs() const;

private:
    static constexpr int ageBins = 1001;

    int fps_;
    long skipped_;
    long shown_ = 0;
    long finishedRuns_ = 0;  // frames of the runs of timestamps before the current one
    std::uint64_t runStart_ = 0;
    std::uint64_t last_ = 0;
    std::array<long, ageBins> ageCounts_{};
};

// The tally as lines of "name value", for the benchmarks.
std::string frameReport(const FrameTally& tally);
