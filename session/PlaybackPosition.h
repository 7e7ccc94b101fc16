#pragma once

#include "FrameHistory.h"
#include "SessionView.h"

#include <cstdint>
#include <optional>
#include <string>

// Where a recording's playing is, in a line of the window: the shown frame's place among the
// recording's depth frames and its time from the first of them, against the recording's length,
// both read from the file's own records once, and the speed when it is not normal. A camera has none.
class PlaybackPosition {
public:
    PlaybackPosition(SessionView& view, const std::string& recordingFile);

    // The frame's place and time, and the speed when it is not 1.
    void show(const FrameStamp& stamp, float speed = 1.0f);

private:
    SessionView& view_;
    bool recording_ = false;
    int frames_ = 0;
    std::uint64_t firstTimestamp_ = 0;
    std::uint64_t length_ = 0;  // microseconds from the first depth frame to the last
    std::string shown_;
};
