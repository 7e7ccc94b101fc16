/*
 * Counts the frames shown and estimates from their timestamps how many the camera sent. Each call
 * of shown() goes into running totals and a histogram of ages, one bin per millisecond, so no
 * frame is kept; the getters and frameReport work from those.
 */
#include "FrameTally.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// Counts both ends, with timestamps in microseconds: 0 to 100000 at 30 fps is 3 steps, so 4
// frames. Rounding absorbs small jitter. `last` must not lie before `first`, as the difference is
// unsigned.
long framesBetween(std::uint64_t first, std::uint64_t last, int fps)
{
    return std::lround(static_cast<double>(last - first) * fps / 1e6) + 1;
}

}  // namespace

void FrameTally::shown(std::uint64_t timestamp, std::chrono::steady_clock::duration age)
{
    if (skipped_ > 0) {
        --skipped_;
        return;
    }
    // A timestamp equal to the last one stays in the run; only a smaller one closes it.
    if (shown_ == 0 || timestamp < last_) {
        finishedRuns_ += shown_ == 0 ? 0 : framesBetween(runStart_, last_, fps_);
        runStart_ = timestamp;
    }
    last_ = timestamp;
    ++shown_;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(age).count();
    ++ageCounts_[static_cast<std::size_t>(std::clamp<long long>(ms, 0, ageBins - 1))];
}

long FrameTally::deliveredFrames() const
{
    if (shown_ == 0) {
        return 0;
    }
    // A camera without a frame rate gives no spacing to count by.
    return fps_ > 0 ? finishedRuns_ + framesBetween(runStart_, last_, fps_) : shown_;
}

int FrameTally::medianAgeMs() const
{
    long seen = 0;
    for (int ms = 0; ms < ageBins; ++ms) {
        seen += ageCounts_[static_cast<std::size_t>(ms)];
        // An even count gives the lower middle: ages 10 and 20 yield 10.
        if (2 * seen >= shown_ && shown_ > 0) {
            return ms;
        }
    }
    return 0;
}

int FrameTally::maxAgeMs() const
{
    for (int ms = ageBins - 1; ms >= 0; --ms) {
        if (ageCounts_[static_cast<std::size_t>(ms)] > 0) {
            return ms;
        }
    }
    return 0;
}

std::string frameReport(const FrameTally& tally)
{
    std::ostringstream out;
    out << "frames-delivered " << tally.deliveredFrames() << "\n"
        << "frames-shown " << tally.shownFrames() << "\n"
        << "frames-not-shown " << std::max(0L, tally.deliveredFrames() - tally.shownFrames()) << "\n"
        << "age-ms-median " << tally.medianAgeMs() << "\n"
        << "age-ms-max " << tally.maxAgeMs() << "\n";
    return out.str();
}
