#pragma once

#include "FrameFeed.h"
#include "FrameHistory.h"
#include "FrameSource.h"

// Pause and step: what the user asked of the frames' pace. A paused camera's frames are read and
// dropped; a paused recording is stepped through, forwards from the file and back through the
// frames it kept.
class PlaybackKeys {
public:
    enum class Pace { playing, paused, stepping };

    explicit PlaybackKeys(const FrameSource& source);

    Pace pace() const { return pace_; }
    void togglePause(FrameSource& source, FrameFeed& feed);

    // A frame of a playing recording just shown, kept for the steps back.
    void keep(const FrameHistory::Frame& shown);
    // The kept frame one step away, or nothing: then a step forward reads the file's next frame.
    const FrameHistory::Frame* stepBack() { return history_.back(); }
    const FrameHistory::Frame* stepForward() { return history_.forward(); }
    // The file's next frame, kept as the newest; nothing when none came.
    std::optional<ReadyFrame> readNext(FrameFeed& feed);

    // A recording's next speed up or down the list: a quarter, a half, normal, twice, as fast as
    // it can (0); taken at once, or when a paused recording plays again. False on a camera, and
    // at either end of the list.
    bool changeSpeed(FrameSource& source, FrameFeed& feed, bool faster);
    // The speed a recording plays at, or will when it plays again.
    float speed() const { return playbackSpeed_; }

private:
    Pace pace_ = Pace::playing;
    FrameHistory history_;
    bool recording_ = false;
    float playbackSpeed_ = 1.0f;  // of a recording while playing, or before it was paused
};
