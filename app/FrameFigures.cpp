#include "FrameFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double milliseconds(FrameFigures::Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

void FrameFigures::add(std::uint64_t cameraTimestampUs, Clock::time_point arrival, Clock::time_point presented,
                       long passedOver)
{
    if (!frames_.empty() && cameraTimestampUs <= frames_.back().cameraUs) {
        frames_.clear();
    }
    frames_.push_back({cameraTimestampUs, arrival, presented, std::max(0L, passedOver)});
    if (frames_.size() > capacity_) {
        frames_.pop_front();
    }
}

std::optional<FrameFigures::Figures> FrameFigures::figures() const
{
    if (frames_.size() < 2) {
        return std::nullopt;
    }
    // The camera's frame period: the shortest step between two frames shown, shared among the
    // frames known to lie between them. A step of several periods hides frames that the viewer
    // never saw (the library keeps only the newest for a slow reader); they count as passed over.
    double period = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < frames_.size(); ++i) {
        const double step = static_cast<double>(frames_[i].cameraUs - frames_[i - 1].cameraUs);
        period = std::min(period, step / static_cast<double>(1 + frames_[i].passedOver));
    }
    long delivered = 0;
    long passedOver = 0;
    for (std::size_t i = 1; i < frames_.size(); ++i) {
        const double step = static_cast<double>(frames_[i].cameraUs - frames_[i - 1].cameraUs);
        const long steps = std::max(1 + frames_[i].passedOver, std::lround(step / period));
        delivered += steps;
        passedOver += steps - 1;
    }
    Figures figures;
    const double cameraSpan = static_cast<double>(frames_.back().cameraUs - frames_.front().cameraUs) / 1e6;
    figures.cameraFps = static_cast<double>(delivered) / cameraSpan;
    const double shownSpan = milliseconds(frames_.back().presented - frames_.front().presented) / 1e3;
    figures.shownFps = shownSpan > 0.0 ? static_cast<double>(frames_.size() - 1) / shownSpan : 0.0;
    figures.passedOver = passedOver;
    figures.passedOverShare = static_cast<double>(passedOver) / static_cast<double>(delivered);
    for (const Frame& frame : frames_) {
        const double age = milliseconds(frame.presented - frame.arrival);
        figures.meanAgeMs += age / static_cast<double>(frames_.size());
        figures.maxAgeMs = std::max(figures.maxAgeMs, age);
    }
    return figures;
}
