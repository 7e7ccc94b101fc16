#include "CameraChannel.h"

#include "Console.h"
#include "SessionText.h"

CameraChannel::CameraChannel(FrameSource& source, SessionView& view, StatusLine& status, std::ostream& console,
                             Options options)
    : source_(source),
      view_(view),
      console_(console, options.prefix),
      options_(std::move(options)),
      feed_(source, options_.now),
      playback_(source),
      link_(status, console_, options_.now),
      recording_(source, feed_, console_, options_.folder, options_.recordingNameEnd),
      cameraKeys_(source, feed_, recording_, view, console_, options_.facts),
      noise_(source, view),
      figures_(view, console_, options_.now, options_.facts.fps),
      position_(view, options_.facts.recordingFile, options_.alone)
{
}

void CameraChannel::place(const cv::Affine3d& pose)
{
    options_.pose = pose;
    options_.placed = true;
}

CameraChannel::Turned CameraChannel::turn(int waitMs)
{
    recording_.stopOnFault();
    if (!gone() && source_.deviceLost()) {
        lose();
        return Turned::changed;
    }
    if (gone()) {
        return link_.tryReopening(source_) ? Turned::changed : Turned::idle;
    }
    if (playback_.pace() == PlaybackKeys::Pace::stepping) {
        return Turned::idle;  // a paused recording plays no frame
    }
    std::optional<ReadyFrame> frame = readFrame(waitMs);
    link_.noteDepthFrames(feed_.depthFramesRead());
    // A paused camera's frames are read and dropped, so that resuming shows the newest.
    if (!frame || playback_.pace() != PlaybackKeys::Pace::playing) {
        return Turned::nothing;
    }
    show(*frame);
    return Turned::fresh;
}

std::optional<ReadyFrame> CameraChannel::readFrame(int waitMs)
{
    if (options_.reading == Reading::alongside) {
        feed_.start();
        return feed_.take(waitMs);
    }
    return feed_.read(waitMs);
}

void CameraChannel::togglePause()
{
    link_.restartSilence();
    figures_.pause();
    playback_.togglePause(source_, feed_);
}

bool CameraChannel::step(bool forward)
{
    if (playback_.pace() != PlaybackKeys::Pace::stepping) {
        return false;
    }
    // A move shows exactly the frame before or after; the file player, stepped on, may pass over
    // frames it had read ahead while playing.
    const auto place =
        position_.placeAfter(forward ? PlaybackPosition::Move::frameForward : PlaybackPosition::Move::frameBack);
    if (place || !forward) {
        // Only a step on adds to the frames the noise colouring follows.
        return moveTo(place, forward);
    }
    if (auto frame = playback_.readNext(feed_)) {
        // Without the recording's length, the file's next frame; a step that got none is dropped.
        show(*frame);
        return true;
    }
    return false;
}

bool CameraChannel::moveTo(std::optional<int> place, bool onward)
{
    // A paused recording already showing the frame stays as it is.
    if (!place || !source_.isPlayback() || gone()
        || (playback_.pace() == PlaybackKeys::Pace::stepping && !shown_.empty() && *place == shownPlace_)) {
        return false;
    }
    link_.restartSilence();
    PlaybackKeys::Moved moved = playback_.moveTo(*place, source_, feed_);
    if (moved.frame) {
        show(*moved.frame, onward);
        return true;
    }
    if (moved.moved) {
        // Playing on from there: a key pressed before that frame is shown moves from there too.
        shownPlace_ = *place;
        position_.movedTo(*place);
    } else {
        const std::string line = message::cannotMove(source_.recording());
        sayError(line);
        view_.showNotice(line);
    }
    return false;
}

void CameraChannel::changeSpeed(bool faster)
{
    if (playback_.changeSpeed(source_, feed_, faster)) {
        link_.restartSilence();
        say(message::playbackSpeed(playback_.speed()));
        if (!shown_.empty()) {
            showPosition();
        }
    }
}

void CameraChannel::showPosition()
{
    position_.show(shown_.pixels().stamp, shownPlace_, playback_.speed());
}

bool CameraChannel::changeSettings(const ViewSettings& settings)
{
    feed_.setSettings(settings);
    // A paused or quiet view shows its frame as the new settings have it.
    if (shown_.empty()
        || (playback_.pace() == PlaybackKeys::Pace::playing && link_.state() == CameraLink::State::sending)) {
        return false;
    }
    shown_.remake(shown_.pixels(), source_, settings);
    noise_.recolor(shown_.cloud(), shown_.pixels().depth, false);
    return true;
}

void CameraChannel::say(const std::string& line)
{
    printLine(console_, line);
}

void CameraChannel::sayError(const std::string& line)
{
    printError(console_, line);
}

void CameraChannel::finish()
{
    feed_.forget();
    feed_.end();
    recording_.stop();
    shown_.clear();
}

void CameraChannel::lose()
{
    feed_.forget();
    recording_.stop();
    source_.releaseDevice();
    link_.lose();
    arrivals_.clear();
}

void CameraChannel::show(ReadyFrame& frame, bool fresh)
{
    arrivals_.note(frame.arrivedAt);
    shown_.take(frame);
    noise_.recolor(shown_.cloud(), frame.depth, fresh);
    // The file player numbers a recording's frames from 1.
    shownPlace_ = frame.place >= 0 ? frame.place : std::max(frame.frameIndex, 1) - 1;
    unnoted_.emplace();
    unnoted_->timestamp = frame.timestamp;
    unnoted_->frameIndex = frame.frameIndex;
    unnoted_->arrivedAt = frame.arrivedAt;
}

bool CameraChannel::noteShown()
{
    if (!unnoted_) {
        return false;
    }
    figures_.noteShown(*unnoted_, feed_.passedOver());
    unnoted_.reset();
    return true;
}
