/*
 * Keeps a sliding second of arrival times and takes the rate from the intervals between them.
 */
#include "ArrivalRate.h"

namespace {

// A frame's rate is taken over this long.
constexpr auto rateWindow = std::chrono::seconds(1);

}  // namespace

void ArrivalRate::note(SessionClock::time_point arrived)
{
    last_ = arrived;
    arrivals_.push_back(arrived);
    while (arrivals_.front() < arrived - rateWindow) {
        arrivals_.pop_front();
    }
}

double ArrivalRate::rate() const
{
    if (arrivals_.size() < 2) {
        return 0.0;
    }
    const double seconds = std::chrono::duration<double>(arrivals_.back() - arrivals_.front()).count();
    // Ten arrivals over 0.3 seconds span nine intervals, giving 30; arrivals at one same instant
    // give 0 instead of a division by zero.
    return seconds > 0.0 ? static_cast<double>(arrivals_.size() - 1) / seconds : 0.0;
}
