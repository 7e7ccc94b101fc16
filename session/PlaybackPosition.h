#pragma once

#include "FramePixels.h"
#include "SessionView.h"

#include <cstdint>
#include <optional>
#include <string>

// Where a recording's playing is: the shown frame's place among the recording's depth frames and
// its time from the first of them, against the recording's length, both read from the file's own
// records once, in a line of the window with the speed when it is not normal, and on the
// timeline along its bottom edge (unless it is one of several recordings, whose line the scene
// makes of all). It also works out where a move from there lands. A camera has none.
class PlaybackPosition {
public:
    enum class Move { frameBack, frameForward, secondBack, secondForward, tenthBack, tenthForward, first, last };

    PlaybackPosition(SessionView& view, const std::string& recordingFile, bool inWindow = true);

    bool known() const { return recording_; }
    // The place of the frame shown last (0: the first), of how many, and its time from the first.
    int place() const { return place_; }
    int frames() const { return frames_; }
    std::uint64_t sinceFirst() const { return since_; }
    // The frame shown at `place` (0: the first), and the speed when it is not 1.
    void show(const FrameStamp& stamp, int place, float speed = 1.0f);

    // A move of a playing recording went to `place`: moves from now on start there.
    void movedTo(int place);
    // Where a move from the frame shown lands, kept within the recording; nothing where that
    // needs the recording's length and it is not known (a camera).
    std::optional<int> placeAfter(Move move) const;
    // The place a share of the timeline (0: its left end, 1: its right end) stands for.
    std::optional<int> placeAt(double share) const;
    // Microseconds from the first depth frame to the last; 0 on a camera.
    std::uint64_t length() const { return length_; }
    // When a place is, from the first depth frame, as the recording spaces its frames on average.
    std::optional<std::uint64_t> timeOf(int place) const;
    // The place nearest a time from the first depth frame; the last beyond its end.
    std::optional<int> placeAtTime(std::uint64_t since) const;

private:
    SessionView& view_;
    bool inWindow_;
    bool recording_ = false;
    int frames_ = 0;
    std::uint64_t firstTimestamp_ = 0;
    std::uint64_t length_ = 0;  // microseconds from the first depth frame to the last
    int place_ = 0;
    std::uint64_t since_ = 0;
    std::string shown_;
};
