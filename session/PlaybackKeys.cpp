#include "PlaybackKeys.h"

#include <algorithm>
#include <iterator>

namespace {

// A step waits this long for the file's next frame; a live frame never needs as long.
constexpr int stepWaitMs = 2000;
// The speeds a recording plays at, slowest first; 0 is as fast as the file can be read.
constexpr float speeds[] = {0.25f, 0.5f, 1.0f, 2.0f, 0.0f};

}  // namespace

PlaybackKeys::PlaybackKeys(const FrameSource& source) : recording_(source.isPlayback()) {}

bool PlaybackKeys::changeSpeed(FrameSource& source, FrameFeed& feed, bool faster)
{
    if (!recording_) {
        return false;
    }
    const auto at = std::find(std::begin(speeds), std::end(speeds), playbackSpeed_);
    const std::ptrdiff_t place = at == std::end(speeds) ? 2 : at - std::begin(speeds);
    const std::ptrdiff_t next = place + (faster ? 1 : -1);
    if (next < 0 || next >= static_cast<std::ptrdiff_t>(std::size(speeds))) {
        return false;
    }
    playbackSpeed_ = speeds[next];
    if (pace_ == Pace::playing) {
        // The feed's reads stop while the player's pace changes under them.
        feed.stop();
        source.setPlaybackSpeed(playbackSpeed_);
    }
    return true;
}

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
}

PlaybackKeys::Moved PlaybackKeys::moveTo(int place, FrameSource& source, FrameFeed& feed)
{
    if (!recording_) {
        return {};
    }
    // The worker reads no more from where the recording was, and smooths nothing across the move.
    feed.stop();
    if (!source.seek(place)) {
        return {};
    }
    feed.forgetPast();
    return {true, pace_ == Pace::stepping ? readNext(feed) : std::nullopt};
}

std::optional<ReadyFrame> PlaybackKeys::readNext(FrameFeed& feed)
{
    return feed.read(stepWaitMs, FrameFeed::Needs::newDepth);
}
