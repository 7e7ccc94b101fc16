#include "ViewingSession.h"

#include "FrameSnapshot.h"

#include "CloudFile.h"
#include "Console.h"
#include "FileCommandText.h"
#include "FileNames.h"
#include "RigText.h"
#include "SessionText.h"

namespace {

// A live read waits no longer, so that a camera that stalls leaves the window responsive.
constexpr int liveWaitMs = 100;
// Turns without any frame (each waits up to liveWaitMs for one) before the window is turned anyway.
constexpr int turnsBeforeEmptyWindow = 20;
// The window's events are waited for this long in a turn that reads no frames.
constexpr int idleWaitMs = 30;

// The move in a recording of a move key.
PlaybackPosition::Move moveOf(KeyAction action)
{
    using Move = PlaybackPosition::Move;
    switch (action) {
    case KeyAction::secondBack:
        return Move::secondBack;
    case KeyAction::secondForward:
        return Move::secondForward;
    case KeyAction::tenthBack:
        return Move::tenthBack;
    case KeyAction::tenthForward:
        return Move::tenthForward;
    case KeyAction::toFirst:
        return Move::first;
    default:
        return Move::last;
    }
}

}  // namespace

ViewingSession::ViewingSession(FrameSource& source, SessionView& view, std::ostream& console,
                               const SessionOptions& options)
    : source_(source),
      view_(view),
      console_(console),
      folder_(options.folder),
      reading_(options.reading),
      feed_(source, options.now),
      playback_(source),
      link_(view, console, options.now),
      recording_(source, feed_, console, options.folder),
      cameraKeys_(source, feed_, recording_, view, console, options.facts),
      viewKeys_(view, options.settings, options.now),
      measuring_(source, view, console),
      noise_(source, view),
      figures_(view, console, options.now, options.fps),
      position_(view, options.facts.recordingFile),
      panes_(view, source, options.layout),
      fromCamera_(options.fromCamera)
{
    feed_.setSettings(viewKeys_.settings());
    if (fromCamera_) {
        view_.showFromCamera(true);
    }
}

void ViewingSession::press(KeyAction action)
{
    pressed_.push_back(action);
}

bool ViewingSession::turn()
{
    // Before the keys: a key pressed just after a click on the timeline acts on the frame moved to.
    if (const auto share = view_.takeTimelinePick()) {
        moveTo(position_.placeAt(*share));
    }
    while (!pressed_.empty()) {
        const KeyAction action = pressed_.front();
        pressed_.pop_front();
        act(action);
    }
    if (const auto click = view_.takeClick(); click && !shown_.empty()) {
        measuring_.pick(shown_.cloud().cloud, *click);
    }
    // A click on the depth image picks its pixel's point, as a click on the cloud there would.
    if (const auto click = view_.takePaneClick(); click && click->pane == PaneKind::depth && !shown_.empty()) {
        measuring_.pickPixel(shown_.cloud().cloud, click->pixel);
    }
    recording_.stopOnFault();
    if (link_.state() != Link::gone && source_.deviceLost()) {
        loseCamera();
    }
    if (link_.state() == Link::gone) {
        link_.tryReopening(source_);
        view_.handleEvents(idleWaitMs);
    } else if (playback_.pace() == Pace::stepping) {
        view_.handleEvents(idleWaitMs);
    } else {
        readFrames();
    }
    viewKeys_.showOverlay(!shown_.empty(), {source_.colorEnabled() || source_.infraredEnabled(), shown_.infraredSpan(),
                                            cameraKeys_.emitterOff()});
    panes_.showPointerValue(shown_);
    return !view_.wasStopped();
}

void ViewingSession::finish()
{
    feed_.forget();
    feed_.end();
    recording_.stop();
    shown_.clear();
}

void ViewingSession::act(KeyAction action)
{
    // A camera that is gone is opened again with the settings it had, and records nothing.
    const bool gone = link_.state() == Link::gone;
    switch (action) {
    case KeyAction::togglePause:
        togglePause();
        break;
    case KeyAction::toggleRecording:
        if (!gone) {
            recording_.toggle(cameraKeys_.facts(), viewKeys_.settings());
        }
        break;
    case KeyAction::stepForward:
    case KeyAction::stepBack:
        step(action);
        break;
    case KeyAction::secondBack:
    case KeyAction::secondForward:
    case KeyAction::tenthBack:
    case KeyAction::tenthForward:
    case KeyAction::toFirst:
    case KeyAction::toLast:
        moveTo(position_.placeAfter(moveOf(action)));
        break;
    case KeyAction::slower:
    case KeyAction::faster:
        if (playback_.changeSpeed(source_, feed_, action == KeyAction::faster)) {
            link_.restartSilence();
            printLine(console_, message::playbackSpeed(playback_.speed()));
            if (!shown_.empty()) {
                position_.show(shown_.pixels().stamp, shownPlace_, playback_.speed());
            }
        }
        break;
    case KeyAction::saveCloud:
        saveCloud();
        break;
    case KeyAction::saveFrame:
        saveFrame();
        break;
    case KeyAction::toggleMirroring:
        if (!gone) {
            cameraKeys_.toggleMirroring();
        }
        break;
    case KeyAction::toggleRegistration:
        if (!gone) {
            cameraKeys_.toggleRegistration();
        }
        break;
    case KeyAction::nextDepthMode:
        if (!gone) {
            cameraKeys_.nextDepthMode();
        }
        break;
    case KeyAction::toggleInfrared:
        if (!gone) {
            cameraKeys_.toggleInfrared();
        }
        break;
    case KeyAction::toggleEmitter:
        if (!gone) {
            cameraKeys_.toggleEmitter();
        }
        break;
    case KeyAction::nextLayout:
        // The cloud on screen as it is: a camera that is gone could not make it again.
        panes_.nextLayout();
        if (!shown_.empty()) {
            panes_.show(shown_, viewKeys_.settings());
            view_.present(shown_.cloud().cloud, shown_.cloud().color);
        }
        break;
    case KeyAction::measureRegion:
        if (!shown_.empty()) {
            measuring_.measureRegion(shown_.cloud().cloud, noise_.deviation());
        }
        break;
    case KeyAction::clearMeasurements:
        measuring_.clear();
        break;
    case KeyAction::toggleNoise:
        noise_.toggle();
        break;
    case KeyAction::toggleFrameFigures:
        figures_.toggle();
        break;
    case KeyAction::toggleCameraView:
        fromCamera_ = !fromCamera_;
        view_.showFromCamera(fromCamera_);
        break;
    case KeyAction::toggleCameraColors:
    case KeyAction::alignCameras:
    case KeyAction::writeExtrinsics:
        view_.showNotice(message::severalCamerasOnly());
        break;
    case KeyAction::nearCloser:
    case KeyAction::nearFarther:
    case KeyAction::farCloser:
    case KeyAction::farFarther:
    case KeyAction::nextColorMap:
    case KeyAction::switchColorSource:
    case KeyAction::toggleSmoothing:
    case KeyAction::nextDecimation:
    case KeyAction::toggleHoleFilling:
        changeSettings(action);
        break;
    }
}

void ViewingSession::togglePause()
{
    link_.restartSilence();
    figures_.pause();
    playback_.togglePause(source_, feed_);
}

void ViewingSession::step(KeyAction direction)
{
    if (playback_.pace() != Pace::stepping) {
        return;
    }
    // A move shows exactly the frame before or after; the file player, stepped on, may pass over
    // frames it had read ahead while playing.
    const auto place = position_.placeAfter(direction == KeyAction::stepBack ? PlaybackPosition::Move::frameBack
                                                                             : PlaybackPosition::Move::frameForward);
    if (place || direction == KeyAction::stepBack) {
        // Only a step on adds to the frames the noise colouring follows.
        moveTo(place, direction == KeyAction::stepForward);
    } else if (auto frame = playback_.readNext(feed_)) {
        // Without the recording's length, the file's next frame; a step that got none is dropped.
        show(*frame);
    }
}

void ViewingSession::moveTo(std::optional<int> place, bool onward)
{
    // A paused recording already showing the frame stays as it is.
    if (!place || !source_.isPlayback() || link_.state() == Link::gone
        || (playback_.pace() == Pace::stepping && !shown_.empty() && *place == shownPlace_)) {
        return;
    }
    link_.restartSilence();
    PlaybackKeys::Moved moved = playback_.moveTo(*place, source_, feed_);
    if (moved.frame) {
        show(*moved.frame, onward);
    } else if (moved.moved) {
        // Playing on from there: a key pressed before that frame is shown moves from there too.
        shownPlace_ = *place;
        position_.movedTo(*place);
    } else {
        const std::string line = message::cannotMove(source_.recording());
        printError(console_, line);
        view_.showNotice(line);
    }
}

std::vector<std::string> ViewingSession::savedComments() const
{
    const FrameStamp stamp = shown_.pixels().stamp;
    std::vector<std::string> comments =
        cloudComments(cameraKeys_.facts(), viewKeys_.settings(), stamp.timestamp, stamp.index);
    const std::vector<std::string> measured = measuring_.lines();
    comments.insert(comments.end(), measured.begin(), measured.end());
    return comments;
}

void ViewingSession::saveCloud()
{
    if (shown_.empty()) {
        return;
    }
    const std::string file = freshName(folder_, timestampedFileName("cloud-", true, ".ply")).string();
    const CloudWrite written = writeCloudPly(file, shown_.cloud().cloud, shown_.cloud().color, savedComments());
    if (written.error.empty()) {
        printLine(console_, message::saved(written.points, file));
    } else {
        printError(console_, message::cannotSave(file, written.error));
    }
}

void ViewingSession::saveFrame()
{
    if (shown_.empty()) {
        return;
    }
    // The set is named after its cloud file, which overwrites none.
    std::filesystem::path base = freshName(folder_, timestampedFileName("frame-", true, ".ply"));
    base.replace_extension();
    const SnapshotWrite written =
        writeFrameSnapshot(base, shown_, cameraKeys_.facts(), viewKeys_.settings(), savedComments());
    if (!written.files.empty()) {
        printLine(console_, message::savedFrame(written.files));
    }
    if (!written.error.empty()) {
        printError(console_, message::cannotWriteFile(written.failedFile, written.error));
    }
}

void ViewingSession::changeSettings(KeyAction action)
{
    if (!viewKeys_.press(action, source_.colorEnabled() || source_.infraredEnabled())) {
        return;
    }
    feed_.setSettings(viewKeys_.settings());
    // A paused or quiet view shows its frame as the new settings have it.
    if (!shown_.empty() && (playback_.pace() != Pace::playing || link_.state() != Link::sending)) {
        showAgain(shown_.pixels());
    }
}

void ViewingSession::loseCamera()
{
    feed_.forget();
    recording_.stop();
    source_.releaseDevice();
    link_.lose();
}

void ViewingSession::readFrames()
{
    std::optional<ReadyFrame> frame;
    if (reading_ == Reading::alongside) {
        feed_.start();
        frame = feed_.take(liveWaitMs);
    } else {
        frame = feed_.read(liveWaitMs);
    }
    const long depthFrames = feed_.depthFramesRead();
    link_.noteDepth(depthFrames != depthFramesSeen_);
    depthFramesSeen_ = depthFrames;

    // A paused camera's frames are read and dropped, so that resuming shows the newest.
    if (frame && playback_.pace() == Pace::playing) {
        show(*frame);
    } else if (!shown_.empty() || ++turnsWithoutFrame_ > turnsBeforeEmptyWindow) {
        // Quiet or paused, or no frame came at all (a recording whose frames cannot be read): the
        // window still turns and stops. Before the first frame it waits a while, as viz lays out
        // its first view from what the first render shows.
        view_.handleEvents(1);
    }
}

void ViewingSession::showAgain(const FramePixels& frame)
{
    shown_.remake(frame, source_, viewKeys_.settings());
    noise_.recolor(shown_.cloud(), shown_.pixels().depth, false);
    panes_.show(shown_, viewKeys_.settings());
    view_.present(shown_.cloud().cloud, shown_.cloud().color);
}

void ViewingSession::show(ReadyFrame& frame, bool fresh)
{
    shown_.take(frame);
    noise_.recolor(shown_.cloud(), frame.depth, fresh);
    // The file player numbers a recording's frames from 1.
    shownPlace_ = frame.place >= 0 ? frame.place : std::max(frame.frameIndex, 1) - 1;
    position_.show(shown_.pixels().stamp, shownPlace_, playback_.speed());
    panes_.show(shown_, viewKeys_.settings());
    view_.present(shown_.cloud().cloud, shown_.cloud().color);
    figures_.noteShown(frame, feed_.passedOver());
}
