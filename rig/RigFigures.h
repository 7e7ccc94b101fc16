#pragma once

#include "CameraChannel.h"
#include "SessionView.h"

#include <deque>
#include <memory>
#include <vector>

// The frames a scene of several cameras showed, and their figures in the window while the
// figures key has them shown: each camera's rate, the window's, and how far apart the frames
// shown together arrived.
class RigFigures {
public:
    RigFigures(SessionView& view, Now now) : view_(view), now_(std::move(now)) {}

    long framesShown() const { return framesShown_; }
    void toggle();
    // With each scene shown, from these channels' newest frames.
    void noteShown(const std::vector<std::unique_ptr<CameraChannel>>& channels);

private:
    SessionView& view_;
    Now now_;
    std::deque<SessionClock::time_point> shownAt_;  // of the last second's scenes
    long framesShown_ = 0;
    bool shown_ = false;
};
