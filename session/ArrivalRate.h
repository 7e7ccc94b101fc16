#pragma once

#include "SessionClock.h"

#include <deque>

// How often a camera's frames came over the last second, and when the last one did.
class ArrivalRate {
public:
    void note(SessionClock::time_point arrived);
    void clear() { arrivals_.clear(); }
    // Frames a second; 0 before two came.
    double rate() const;
    SessionClock::time_point last() const { return last_; }

private:
    std::deque<SessionClock::time_point> arrivals_;  // of the last second's frames
    SessionClock::time_point last_;
};
