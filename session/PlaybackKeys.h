#pragma once

#include "FrameFeed.h"
#include "FrameSource.h"

#include <optional>

// Pause, step, speed and moves: what the user asked of the frames' pace and place. A paused
// camera's frames are read and dropped; a paused recording is stepped through, and a recording
// is moved to any of its frames, playing or paused.
class PlaybackKeys {
public:
    enum class Pace { playing, paused, stepping };

    explicit PlaybackKeys(const FrameSource& source);

    Pace pace() const { return pace_; }
    void togglePause(FrameSource& source, FrameFeed& feed);

    // The file's next frame; nothing when none came.
    std::optional<ReadyFrame> readNext(FrameFeed& feed);
    // Moves a recording to its frame `place`: a playing one plays on from there, a paused one
    // reads it, for the caller to show. On a camera nothing moves, and nothing is said.
    struct Moved {
        bool moved = false;
        std::optional<ReadyFrame> frame;  // of a paused recording
    };
    Moved moveTo(int place, FrameSource& source, FrameFeed& feed);

    // A recording's next speed up or down the list: a quarter, a half, normal, twice, as fast as
    // it can (0); taken at once, or when a paused recording plays again. False on a camera, and
    // at either end of the list.
    bool changeSpeed(FrameSource& source, FrameFeed& feed, bool faster);
    // The speed a recording plays at, or will when it plays again.
    float speed() const { return playbackSpeed_; }

private:
    Pace pace_ = Pace::playing;
    bool recording_ = false;
    float playbackSpeed_ = 1.0f;  // of a recording while playing, or before it was paused
};
