/*
 * Counts what became of the camera's frames from the timestamps of those shown. Each call of
 * shown() feeds two accounts: a bounded queue of the last frames, which recentRates() reads, and
 * the whole run's counters and age histogram. Both turn a timestamp step into a number of camera
 * frames through deliveredIn(). Without a frame rate the period comes from the queue, so a frame
 * is queued before its step is counted. Nothing here locks.
 */
#include "FrameStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace {

double milliseconds(FrameStatistics::Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

// A rate of 30 gives a period of about 33333 µs; 0 or less gives 0, meaning none. The queue holds
// at least two frames, since a rate needs a step between two.
FrameStatistics::FrameStatistics(int fps, long skipped, std::size_t recent)
    : fpsPeriodUs_(fps > 0 ? 1e6 / fps : 0.0), skipped_(skipped), capacity_(std::max<std::size_t>(recent, 2))
{
}

double FrameStatistics::periodUs() const
{
    if (fpsPeriodUs_ > 0.0) {
        return fpsPeriodUs_;
    }
    // Stays infinite with fewer than two frames, which deliveredIn() takes as no period known.
    double period = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < recent_.size(); ++i) {
        const double step = static_cast<double>(recent_[i].cameraUs - recent_[i - 1].cameraUs);
        // A step of 66666 µs with one frame passed over in it gives 33333 µs, the same as a plain
        // step of 33333 µs.
        period = std::min(period, step / static_cast<double>(1 + recent_[i].passedOver));
    }
    return period;
}

long FrameStatistics::deliveredIn(std::uint64_t stepUs, long passedOver, double periodUs) const
{
    const long known = 1 + passedOver;
    if (!(periodUs > 0.0) || !std::isfinite(periodUs)) {
        return known;
    }
    // With a period of 33333 µs, a step of 100000 µs holds 3 frames even if none was reported
    // passed over; with 4 reported it holds 5.
    return std::max(known, std::lround(static_cast<double>(stepUs) / periodUs));
}

void FrameStatistics::shown(std::uint64_t timestampUs, Clock::time_point arrival, Clock::time_point presented,
                            long passedOver)
{
    passedOver = std::max(0L, passedOver);
    // Keeps the queue's timestamps strictly rising. They are unsigned, so a step backwards would
    // wrap to a huge number, and an equal one would make a period of zero.
    if (!recent_.empty() && timestampUs <= recent_.back().cameraUs) {
        recent_.clear();
    }
    recent_.push_back({timestampUs, arrival, presented, passedOver});
    if (recent_.size() > capacity_) {
        recent_.pop_front();
    }
    // A skipped frame is in the queue already but leaves started_ and lastUs_ alone, so the first
    // frame after the skipped ones opens the whole run.
    if (skipped_ > 0) {
        --skipped_;
        return;
    }
    // The same camera frame shown again (with a new colour frame) delivered nothing new.
    if (!started_ || timestampUs < lastUs_) {
        // There is no step to measure at the start of a run, so the frame counts for itself alone,
        // whatever was passed over.
        delivered_ += 1;
    } else if (timestampUs > lastUs_) {
        delivered_ += deliveredIn(timestampUs - lastUs_, passedOver, periodUs());
    }
    started_ = true;
    lastUs_ = timestampUs;
    ++shown_;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(presented - arrival).count();
    // One bin for each whole millisecond, the fraction cut off: 12.9 ms goes to bin 12. A negative
    // age goes to bin 0, and anything from 1000 ms up to the last bin.
    ++ageCounts_[static_cast<std::size_t>(std::clamp<long long>(ms, 0, ageBins - 1))];
}

int FrameStatistics::medianAgeMs() const
{
    long seen = 0;
    for (int ms = 0; ms < ageBins; ++ms) {
        seen += ageCounts_[static_cast<std::size_t>(ms)];
        // The first bin by which half the frames are seen, so an even count gives the lower
        // middle: ages 5, 10, 20 and 40 give 10.
        if (2 * seen >= shown_ && shown_ > 0) {
            return ms;
        }
    }
    return 0;
}

int FrameStatistics::maxAgeMs() const
{
    for (int ms = ageBins - 1; ms >= 0; --ms) {
        if (ageCounts_[static_cast<std::size_t>(ms)] > 0) {
            return ms;
        }
    }
    return 0;
}

std::optional<FrameRates> FrameStatistics::recentRates() const
{
    if (recent_.size() < 2) {
        return std::nullopt;
    }
    // Every step of the last frames counted by the period they tell now.
    const double period = periodUs();
    long delivered = 0;
    for (std::size_t i = 1; i < recent_.size(); ++i) {
        delivered += deliveredIn(recent_[i].cameraUs - recent_[i - 1].cameraUs, recent_[i].passedOver, period);
    }
    // The oldest frame only opens the span and is not counted as delivered. At 30 frames a second,
    // timestamps 0, 33333 and 100000 µs make steps of 1 and 2 frames: 3 delivered, 2 shown, 1
    // passed over, and 3 / 0.1 s = 30.
    const long passedOver = delivered - static_cast<long>(recent_.size() - 1);
    FrameRates rates;
    const double cameraSpan = static_cast<double>(recent_.back().cameraUs - recent_.front().cameraUs) / 1e6;
    rates.cameraFps = static_cast<double>(delivered) / cameraSpan;
    const double shownSpan = milliseconds(recent_.back().presented - recent_.front().presented) / 1e3;
    // Presentation times may coincide, so this span is checked for zero; the camera's span cannot
    // be zero, as the queue's timestamps rise.
    rates.shownFps = shownSpan > 0.0 ? static_cast<double>(recent_.size() - 1) / shownSpan : 0.0;
    rates.passedOver = passedOver;
    rates.passedOverShare = static_cast<double>(passedOver) / static_cast<double>(delivered);
    for (const Frame& frame : recent_) {
        const double age = milliseconds(frame.presented - frame.arrival);
        rates.meanAgeMs += age / static_cast<double>(recent_.size());
        rates.maxAgeMs = std::max(rates.maxAgeMs, age);
    }
    return rates;
}

std::string frameReport(const FrameStatistics& statistics, const std::string& renderer)
{
    std::ostringstream out;
    // A camera frame shown again adds to the shown count but not to the delivered one, so the
    // difference can fall below zero and is held at 0.
    out << "frames-delivered " << statistics.deliveredFrames() << "\n"
        << "frames-shown " << statistics.shownFrames() << "\n"
        << "frames-not-shown " << std::max(0L, statistics.deliveredFrames() - statistics.shownFrames()) << "\n"
        << "age-ms-median " << statistics.medianAgeMs() << "\n"
        << "age-ms-max " << statistics.maxAgeMs() << "\n"
        << "renderer " << renderer << "\n";
    return out.str();
}
