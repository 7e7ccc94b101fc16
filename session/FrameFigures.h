#pragma once

#include "FrameFeed.h"
#include "FrameStatistics.h"
#include "SessionClock.h"
#include "SessionView.h"

#include <ostream>

// The frames shown, counted into the session's one frame statistic, and its figures of the last
// frames in the window while the figures key has them shown.
class FrameFigures {
public:
    FrameFigures(SessionView& view, std::ostream& console, Now now, int fps);

    const FrameStatistics& statistics() const { return statistics_; }
    bool shown() const { return shown_; }
    void toggle();
    // A pause is no frame passed over: the last frames start afresh.
    void pause();
    // `passedOverByFeed`: the feed's count so far of frames it made that nobody took.
    void noteShown(const ReadyFrame& frame, long passedOverByFeed);

private:
    SessionView& view_;
    std::ostream& console_;
    Now now_;
    FrameStatistics statistics_;
    bool shown_ = false;
    long passedOverSeen_ = 0;  // of the feed's, when the frame before was shown
    int lastShownIndex_ = -1;  // the device's index of the frame shown last
    SessionClock::time_point figuresShownAt_;
};
