#pragma once

#include "FrameSource.h"
#include "SessionClock.h"
#include "SessionView.h"

#include <ostream>

// Whether the camera sends: its frames arrive, it has been quiet for a while, or it is gone and is
// being opened again. Says each change on the console and in the window's status line.
class CameraLink {
public:
    enum class State { sending, quiet, gone };

    CameraLink(StatusLine& view, std::ostream& console, Now now);

    State state() const { return state_; }
    // Whether a depth frame arrived in this turn; a camera without one for a while is quiet.
    void noteDepth(bool arrived);
    // The same from the count of depth frames read so far.
    void noteDepthFrames(long read)
    {
        noteDepth(read != depthFramesSeen_);
        depthFramesSeen_ = read;
    }
    // Silence from now on is counted afresh (after a pause, which reads no frames).
    void restartSilence() { lastDepthAt_ = now_(); }
    // The device is gone: released already; it is opened again from tryReopening on.
    void lose();
    // On each connect event, and at a steady pace in between. True when it is back.
    bool tryReopening(FrameSource& source);

private:
    StatusLine& view_;
    std::ostream& console_;
    Now now_;
    State state_ = State::sending;
    SessionClock::time_point lastDepthAt_;
    SessionClock::time_point nextReopen_;
    long quietSecondsShown_ = 0;
    long depthFramesSeen_ = 0;
};
