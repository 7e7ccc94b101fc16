#include "PlaybackKeys.h"

namespace {

// How far back a paused recording can step: a second or so of frames at their recorded pace.
constexpr std::size_t recordingHistoryFrames = 30;
// A step waits this long for the file's next frame; a live frame never needs as long.
constexpr int stepWaitMs = 2000;

}  // namespace

PlaybackKeys::PlaybackKeys(const FrameSource& source) : history_(source.isPlayback() ? recordingHistoryFrames : 0) {}

void PlaybackKeys::togglePause(FrameSource& source, FrameFeed& feed)
{
    if (!source.isPlayback()) {
        pace_ = pace_ == Pace::playing ? Pace::paused : Pace::playing;
        feed.dropFrames(pace_ == Pace::paused);
        return;
    }
    // A paused recording hands out a frame only when one is read, so playback waits, and only
    // the steps read.
    feed.stop();
    if (pace_ == Pace::playing) {
        playbackSpeed_ = source.playbackSpeed();
        source.setPlaybackSpeed(-1.0f);
        pace_ = Pace::stepping;
    } else {
        source.setPlaybackSpeed(playbackSpeed_);
        pace_ = Pace::playing;
    }
    history_.toNewest();
}

void PlaybackKeys::keep(const FrameHistory::Frame& shown)
{
    history_.add(shown.depth, shown.color, shown.stamp);
}

std::optional<ReadyFrame> PlaybackKeys::readNext(FrameFeed& feed)
{
    return feed.read(stepWaitMs, FrameFeed::Needs::newDepth);
}
