/*
 * Runs one camera of a scene as a small state machine driven by turn: it lets a lost device go,
 * tries to open it again while it is gone, and otherwise takes the newest ready frame. The feed
 * reads, the link judges whether the camera is there, and the playback pace decides whether a
 * frame taken is kept.
 */
#include "RigMember.h"

#include "Console.h"
#include "RigText.h"

namespace {

constexpr auto rateWindow = std::chrono::seconds(1);

}  // namespace

RigMember::RigMember(FrameSource& source, StatusLine& status, std::ostream& console, Options options)
    : source_(source),
      console_(console, message::cameraPrefix(options.name)),
      options_(std::move(options)),
      feed_(source, options_.now),
      playback_(source),
      link_(status, console_, options_.now)
{
}

void RigMember::place(const cv::Affine3d& pose)
{
    options_.pose = pose;
    options_.placed = true;
}

bool RigMember::turn()
{
    // Comes before the feed is touched, so no frame is asked of a lost device. True tells the
    // caller that the picture changed, as lose has dropped the frame.
    if (!gone() && source_.deviceLost()) {
        lose();
        return true;
    }
    if (gone()) {
        link_.tryReopening(source_);
        return false;
    }
    if (playback_.pace() == PlaybackKeys::Pace::stepping) {
        return false;  // a paused recording plays no frame
    }
    feed_.start();
    std::optional<ReadyFrame> fresh = feed_.take(0);
    const long depthFrames = feed_.depthFramesRead();
    // The link hears of depth frames by the feed's running count, so one read without a ready
    // frame to take still counts.
    link_.noteDepth(depthFrames != depthFramesSeen_);
    depthFramesSeen_ = depthFrames;
    if (!fresh || playback_.pace() != PlaybackKeys::Pace::playing) {
        return false;
    }
    arrivals_.push_back(fresh->arrivedAt);
    while (arrivals_.front() < fresh->arrivedAt - rateWindow) {
        arrivals_.pop_front();
    }
    frame_ = std::move(fresh);
    return true;
}

double RigMember::rate() const
{
    if (arrivals_.size() < 2) {
        return 0.0;
    }
    const double seconds = std::chrono::duration<double>(arrivals_.back() - arrivals_.front()).count();
    return seconds > 0.0 ? static_cast<double>(arrivals_.size() - 1) / seconds : 0.0;
}

void RigMember::togglePause()
{
    link_.restartSilence();
    playback_.togglePause(source_, feed_);
}

void RigMember::say(const std::string& line)
{
    printLine(console_, line);
}

void RigMember::sayError(const std::string& line)
{
    printError(console_, line);
}

void RigMember::finish()
{
    // The worker is ended before the last frame is dropped.
    feed_.forget();
    feed_.end();
    frame_.reset();
}

void RigMember::lose()
{
    feed_.forget();
    source_.releaseDevice();
    link_.lose();
    frame_.reset();
    arrivals_.clear();
}
