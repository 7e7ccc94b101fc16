/*
 * Changes a running camera's settings: a toggle first brings the feed's worker to rest, then asks
 * the source for the opposite state and announces the outcome on the console and in the window.
 * Changes to what the images hold also drop the feed's held images and call the recording's
 * stopForChange before the source is touched. Nothing here starts the worker again; that is left
 * to whoever next calls the feed's start.
 */
#include "CameraSettingKeys.h"

#include "Console.h"
#include "SessionText.h"
#include "StartupText.h"

// The emitter counts as off only when the source answers false; with any other answer the first
// toggle switches it off.
CameraSettingKeys::CameraSettingKeys(FrameSource& source, FrameFeed& feed, SessionRecording& recording,
                                     SessionView& view, std::ostream& console, SourceFacts facts)
    : source_(source),
      feed_(feed),
      recording_(recording),
      view_(view),
      console_(console),
      facts_(std::move(facts)),
      emitterOff_(source.emitterOn() == false)
{
}

// Leaves the other facts, such as colorCamera, as they were.
void noteDepthMode(SourceFacts& facts, const FrameSource& source)
{
    const VideoMode mode = source.depthMode();
    const FieldOfView fov = source.depthFieldOfView();
    facts.width = mode.width;
    facts.height = mode.height;
    facts.fps = mode.fps;
    facts.hfov = fov.horizontal;
    facts.vfov = fov.vertical;
    facts.millimetresPerUnit = source.depthMillimetresPerUnit();
}

SourceFacts CameraSettingKeys::facts() const
{
    SourceFacts facts = facts_;
    // Worked out on each call, since the registration and infrared toggles change it without
    // touching facts_.
    facts.colorCamera = source_.colorEnabled() || source_.infraredEnabled();
    return facts;
}

void CameraSettingKeys::announce(const std::string& text, bool failed)
{
    if (failed) {
        printError(console_, text);
    } else {
        printLine(console_, text);
    }
    view_.showNotice(text);
}

void CameraSettingKeys::toggleMirroring()
{
    // The worker must not be reading the source while it is changed; unlike forget, stop keeps the
    // images already held.
    feed_.stop();
    const bool on = !source_.mirroring();
    const SettingChange change = source_.setMirroring(on);
    // Only a failed change is printed as an error; an unsupported one is an ordinary line.
    announce(change == SettingChange::done ? message::mirroringNow(on) : message::cannotChange("mirroring", change),
             change == SettingChange::failed);
}

void CameraSettingKeys::toggleRegistration()
{
    if (!source_.offersRegistrationChange()) {
        announce(message::cannotChange("registration", SettingChange::unsupported), false);
        return;
    }
    // A new colour frame is waited for; without colour none is used.
    feed_.forget();
    recording_.stopForChange();
    // Registration has no flag of its own here: it is taken to be on while colour is.
    const bool on = !source_.colorEnabled();
    const SettingChange change = source_.setRegistration(on);
    announce(change == SettingChange::done ? message::registrationNow(on)
                                           : message::cannotChange("registration", change),
             change == SettingChange::failed);
}

void CameraSettingKeys::toggleInfrared()
{
    if (!source_.offersInfraredChange()) {
        announce(message::infraredNow(InfraredChange::unsupported), false);
        return;
    }
    // The second image changes, and with it what a recording holds.
    feed_.forget();
    recording_.stopForChange();
    const InfraredChange change = source_.setInfrared(!source_.infraredEnabled());
    announce(message::infraredNow(change), change == InfraredChange::failed);
}

void CameraSettingKeys::toggleEmitter()
{
    feed_.stop();
    const bool on = emitterOff_;
    const SettingChange change = source_.setEmitter(on);
    if (change == SettingChange::done) {
        // The flag follows only a change that was done, so after a failure the next press asks for
        // the same state again.
        emitterOff_ = !on;
    }
    announce(change == SettingChange::done ? message::emitterNow(on) : message::cannotChange("its emitter", change),
             change == SettingChange::failed);
}

bool CameraSettingKeys::nextDepthMode()
{
    if (!source_.offersOtherDepthModes()) {
        announce(message::cannotChange("the depth mode", SettingChange::unsupported), false);
        return false;
    }
    // The frames of the former mode are not shown with those of the new one.
    feed_.forget();
    recording_.stopForChange();
    const SettingChange change = source_.nextDepthMode();
    // Other modes were offered, so any result but done is an error here, unsupported included;
    // facts_ then still describes the former mode.
    if (change != SettingChange::done) {
        announce(message::cannotChange("the depth mode", change), true);
        return false;
    }
    const VideoMode mode = source_.depthMode();
    // What the saved clouds say of the camera.
    noteDepthMode(facts_, source_);
    // The console says it as the start-up did; the window, beside the other settings.
    printLine(console_, message::startNote({StartStep::depthVideoModeRead, {}}, mode, {}));
    view_.showNotice(message::depthModeNow(mode));
    return true;
}
