/*
 * Keeps the times of the scenes shown in the last second and turns them, with each channel's own
 * rate, into the figures line. Scenes are counted while the line is hidden too, so the rate is
 * right as soon as toggle brings it back.
 */
#include "RigFigures.h"

#include "RigText.h"

#include <algorithm>

void RigFigures::toggle()
{
    shown_ = !shown_;
    if (!shown_) {
        view_.showReadout(Readout::frameFigures, {});
    }
}

void RigFigures::noteShown(const std::vector<std::unique_ptr<CameraChannel>>& channels)
{
    const auto now = now_();
    shownAt_.push_back(now);
    // Needs no check for an empty queue: the time just added is never older than itself, so the
    // loop stops there at the latest.
    while (shownAt_.front() < now - std::chrono::seconds(1)) {
        shownAt_.pop_front();
    }
    ++framesShown_;
    if (!shown_) {
        return;
    }
    std::vector<SessionClock::time_point> arrivals;
    std::vector<message::CameraRate> rates;
    for (const auto& channel : channels) {
        rates.push_back({channel->name(), channel->rate(), channel->gone()});
        if (channel->showing()) {
            arrivals.push_back(channel->arrivedAt());
        }
    }
    double apartMs = 0.0;
    if (!arrivals.empty()) {
        const auto [earliest, latest] = std::minmax_element(arrivals.begin(), arrivals.end());
        apartMs = std::chrono::duration<double, std::milli>(*latest - *earliest).count();
    }
    const double seconds =
        shownAt_.size() < 2 ? 0.0 : std::chrono::duration<double>(shownAt_.back() - shownAt_.front()).count();
    // N times span N - 1 gaps: 31 scenes over 1.0 s give 30 fps. A span of zero gives 0 instead of
    // a division by zero.
    const double shownFps = seconds > 0.0 ? static_cast<double>(shownAt_.size() - 1) / seconds : 0.0;
    view_.showReadout(Readout::frameFigures, message::rigFigures(rates, apartMs, shownFps));
}
