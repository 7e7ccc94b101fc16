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

private:
    Pace pace_ = Pace::playing;
    FrameHistory history_;
    float playbackSpeed_ = 1.0f;  // of a recording before it was paused
};
