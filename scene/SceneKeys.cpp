/*
 * Carries out the queued keys. turn() passes them one at a time to act(), which hands each to the
 * method for its group. Jumps through several recordings are led by the longest one: its new place
 * is worked out first, and the time of that place is where the other cameras are sent. Moves,
 * steps and changed settings draw the scene again through present(), but only when some channel
 * reports that its frame changed. The choices kept in choice_ (camera, viewpoint, colouring) are
 * read again each time a scene is built.
 */
#include "SceneSession.h"

#include "CameraPoses.h"
#include "CloudPlacement.h"
#include "RigText.h"
#include "SessionText.h"

#include <algorithm>

namespace {

// The move in a recording of a move key.
PlaybackPosition::Move moveOf(KeyAction action)
{
    using Move = PlaybackPosition::Move;
    // Whatever is not listed turns into a jump to the last frame, so a new move key needs its own
    // case here, or it will silently go to the end.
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

void SceneSession::act(KeyAction action)
{
    // There is no default: a group added to KeyPart does nothing until it gets a case here.
    switch (partOf(action)) {
    case KeyPart::playback:
        actOnPlayback(action);
        break;
    case KeyPart::recording:
        toggleRecording();
        break;
    case KeyPart::saving:
        // Within this group, everything but saveCloud saves the whole frame.
        action == KeyAction::saveCloud ? saveCloud() : saveFrame();
        break;
    case KeyPart::camera:
        actOnCamera(action);
        break;
    case KeyPart::viewSettings:
        actOnViewSettings(action);
        break;
    case KeyPart::measuring:
        actOnMeasuring(action);
        break;
    case KeyPart::window:
        actOnWindow(action);
        break;
    case KeyPart::cameras:
        actOnCameras(action);
        break;
    case KeyPart::scanning:
        actOnScanning(action);
        break;
    }
}

void SceneSession::actOnScanning(KeyAction action)
{
    // A scan starts from the selected camera's pose as placedCloudOf() gives it, in the first
    // camera's coordinates and units, and not from the channel's raw pose.
    const CameraChannel& channel = selected();
    if (action == KeyAction::toggleScan) {
        const PlacedCloud placed = placedCloudOf(choice_.selected);
        scanning_.toggle(choice_.selected, channel.facts(), placed.pose);
    } else {
        scanning_.save(viewKeys_.settings());
    }
}

void SceneSession::actOnPlayback(KeyAction action)
{
    switch (action) {
    case KeyAction::togglePause:
        for (auto& channel : channels_) {
            channel->togglePause();
        }
        break;
    case KeyAction::stepForward:
    case KeyAction::stepBack:
        step(action == KeyAction::stepForward);
        break;
    case KeyAction::slower:
    case KeyAction::faster:
        for (auto& channel : channels_) {
            channel->changeSpeed(action == KeyAction::faster);
        }
        // A new speed changes no cloud, so the position line is refreshed without drawing the
        // scene again.
        showPosition();
        break;
    default:
        // The move is captured by value and applied to whichever position moveTogether() hands in:
        // the lead's, or a camera's own when the lead yields no time.
        moveTogether([move = moveOf(action)](const PlaybackPosition& position) { return position.placeAfter(move); });
        break;
    }
}

void SceneSession::placeEye()
{
    // Where the selected camera stands, in the first camera's units but at its own scale.
    const CameraChannel& channel = selected();
    // The first camera's unit is passed twice, where placedCloudOf() passes the channel's own as
    // the second: this pose stands an eye in the scene and converts no points.
    const double firstUnit = channels_.front()->facts().millimetresPerUnit;
    view_.placeEye(poseInUnits(channel.pose(), firstUnit, firstUnit),
                   cv::Vec2d(channel.facts().hfov, channel.facts().vfov));
}

const CameraChannel& SceneSession::lead() const
{
    // Among equal lengths max_element keeps the earliest, so lengths of 300, 450 and 450 make the
    // second camera the lead, and it stays the lead from call to call. There must be at least one
    // channel, as the result is dereferenced unchecked.
    const auto longest = std::max_element(channels_.begin(), channels_.end(), [](const auto& a, const auto& b) {
        return a->position().length() < b->position().length();
    });
    return **longest;
}

void SceneSession::step(bool forward)
{
    const CameraChannel& leading = lead();
    // Once the lead's length is known, the cameras step together or not at all: at any pace but
    // stepping the key is dropped here, and does not fall through to the separate steps below.
    if (several() && leading.position().known()) {
        if (leading.pace() == Pace::stepping) {
            using Move = PlaybackPosition::Move;
            const Move move = forward ? Move::frameForward : Move::frameBack;
            // One frame is counted on the lead alone; the others go to their frame at the lead's
            // new time, so cameras of different frame rates stay together.
            moveTogether([move](const PlaybackPosition& position) { return position.placeAfter(move); }, forward);
        }
        return;
    }
    // Without a recording's length, each steps on to its file's next frame.
    bool shown = false;
    for (auto& channel : channels_) {
        // The call stands before the || on purpose: the other way round, the first camera that
        // moved would keep the rest from stepping.
        shown = channel->step(forward) || shown;
    }
    if (shown) {
        present();
    }
}

void SceneSession::moveTogether(const PlaceOf& placeOf, bool onward)
{
    const CameraChannel& leading = lead();
    // Place and time are fixed before the loop, because moving the lead may change the position
    // they are read from while later cameras still need them.
    const std::optional<int> place = placeOf(leading.position());
    const auto time = place ? leading.position().timeOf(*place) : std::nullopt;
    bool shown = false;
    for (auto& channel : channels_) {
        const PlaybackPosition& position = channel->position();
        // If the lead lands at 3 s, each other camera goes to its own frame for 3 s. Where the
        // lead has no place, or its place has no time, each other camera applies the same move to
        // its own position instead, and the lead gets whatever place was found, which may be none.
        const std::optional<int> to = channel.get() == &leading ? place
                                      : time                    ? position.placeAtTime(*time)
                                                                : placeOf(position);
        shown = channel->moveTo(to, onward) || shown;
    }
    if (shown) {
        present();
    }
}

void SceneSession::toggleRecording()
{
    // Several cameras are started and stopped as one by the joint recording, which alone decides
    // what to do with a camera that is gone.
    if (several()) {
        rig_.together.toggle(channels_, viewKeys_.settings());
        return;
    }
    // A camera that is gone is opened again with the settings it had, and records nothing.
    CameraChannel& channel = *channels_.front();
    if (!channel.gone()) {
        channel.recording().toggle(channel.cameraKeys().facts(), viewKeys_.settings());
    }
}

void SceneSession::actOnCamera(KeyAction action)
{
    CameraChannel& channel = selectedChannel();
    // Noise colouring is handled before the check for a camera that is gone, so it can still be
    // switched then.
    if (action == KeyAction::toggleNoise) {
        channel.noise().toggle();
        return;
    }
    // A camera that is gone is opened again with the settings it had.
    if (channel.gone()) {
        return;
    }
    CameraSettingKeys& keys = channel.cameraKeys();
    switch (action) {
    case KeyAction::toggleMirroring:
        keys.toggleMirroring();
        break;
    case KeyAction::toggleRegistration:
        keys.toggleRegistration();
        break;
    case KeyAction::nextDepthMode:
        // The mode changes for whichever camera is selected, as nextDepthMode() runs first. The
        // camera model in the view is replaced only when that succeeds for camera 0, with facts
        // read after the change.
        if (keys.nextDepthMode() && choice_.selected == 0) {
            // The other cameras' markers follow their facts with each scene.
            const SourceFacts facts = keys.facts();
            view_.showCameraModel(cv::Vec2d(facts.hfov, facts.vfov), cv::Size(facts.width, facts.height));
        }
        break;
    case KeyAction::toggleInfrared:
        keys.toggleInfrared();
        break;
    case KeyAction::toggleEmitter:
        keys.toggleEmitter();
        break;
    default:
        break;
    }
}

void SceneSession::actOnViewSettings(KeyAction action)
{
    if (viewKeys_.press(action, anyColor())) {
        applyViewSettings();
    }
}

void SceneSession::applyViewSettings()
{
    bool remade = false;
    for (auto& channel : channels_) {
        // changeSettings() comes first so that every channel gets the new settings, even after one
        // has already reported a remade frame.
        remade = channel->changeSettings(viewKeys_.settings()) || remade;
    }
    // A paused or quiet view shows its frame as the new settings have it.
    if (remade) {
        present();
    }
}

void SceneSession::actOnMeasuring(KeyAction action)
{
    // Clearing comes before the check for a frame, so it works at any time.
    if (action == KeyAction::clearMeasurements) {
        measuring_.points.clear();
        measuring_.box.clear();
        return;
    }
    if (frames_.scenesShown() == 0 && channels_.front()->shown().empty()) {
        return;
    }
    if (action == KeyAction::measureBox) {
        // The box is looked for along the line of sight under the pointer; when the view gives
        // none, the key does nothing.
        if (const auto sight = view_.pointerSight()) {
            measuring_.box.measure(measuredClouds(), *sight);
        }
    } else {
        measuring_.points.measureRegion(measuredClouds());
    }
}

void SceneSession::actOnWindow(KeyAction action)
{
    switch (action) {
    case KeyAction::toggleFrameFigures:
        several() ? rig_.figures.toggle() : channels_.front()->figures().toggle();
        break;
    case KeyAction::togglePanel:
        view_.togglePanel();
        break;
    case KeyAction::toggleCameraView:
        choice_.fromCamera = !choice_.fromCamera;
        view_.showFromCamera(choice_.fromCamera);
        break;
    case KeyAction::nextLayout:
        // The cloud on screen as it is: a camera that is gone could not make it again.
        panes_.nextLayout();
        // The panes are filled by present(), so without this a paused view would keep the old
        // layout's images.
        presentAgain();
        break;
    default:
        break;
    }
}

void SceneSession::actOnCameras(KeyAction action)
{
    if (!several()) {
        // Alone, the camera is selected already.
        if (action != KeyAction::selectNextCamera) {
            view_.showNotice(message::severalCamerasOnly());
        }
        return;
    }
    switch (action) {
    case KeyAction::selectNextCamera:
        // Wraps round: with three cameras the selection goes 0, 1, 2 and back to 0.
        choice_.selected = (choice_.selected + 1) % channels_.size();
        view_.showNotice(message::cameraSelected(channels_[choice_.selected]->name()));
        view_.showSelectedCamera(choice_.selected);
        placeEye();
        // The inset images are the selected camera's, so they are drawn again even if no new frame
        // comes.
        presentAgain();
        break;
    case KeyAction::toggleCameraColors:
        choice_.ownColors = !choice_.ownColors;
        view_.showNotice(message::cameraColors(choice_.ownColors));
        presentAgain();
        break;
    case KeyAction::alignCameras:
        // The same key starts and cancels. Starting passes only the number of cameras; their
        // frames reach the alignment through follow() in turn(), which is why every camera must be
        // showing one first.
        if (rig_.alignment.running()) {
            rig_.alignment.cancel();
        } else if (std::any_of(channels_.begin(), channels_.end(),
                               [](const auto& channel) { return !channel->showing(); })) {
            view_.showNotice(message::alignmentNeedsFrames());
        } else {
            rig_.alignment.start(channels_.size());
        }
        break;
    case KeyAction::writeExtrinsics: {
        std::vector<std::string> cameras;
        for (const auto& channel : channels_) {
            cameras.push_back(channel->name());
        }
        writeCameraPoses(options_.extrinsicsFile.empty() ? options_.folder / "extrinsics.txt" : options_.extrinsicsFile,
                         channels_, cameras, console_);
    } break;
    default:
        break;
    }
}

void SceneSession::presentAgain()
{
    // Before the first frame, viz would lay out its first view from an empty scene.
    if (std::any_of(channels_.begin(), channels_.end(), [this](const auto& channel) { return inScene(*channel); })) {
        present();
    }
}
