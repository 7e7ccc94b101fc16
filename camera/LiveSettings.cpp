/*
 * Applies a setting to the running device, then notes it in options_ so that a reopened device
 * starts with it. The device object keeps which streams are in use, and colorStoodAside_ links the
 * infrared and colour switches: set when colour gives way to infrared, it makes switching infrared
 * off go through setRegistration() to bring colour back. Refused changes leave options_ as it was.
 */
#include "LiveSettings.h"

#include "OniProperties.h"

#include <algorithm>
#include <initializer_list>

void LiveSettings::noteStart(const StartReport& report)
{
    // Assigned rather than only set, so a start without that note clears what an earlier start
    // left.
    colorStoodAside_ = std::any_of(report.notes.begin(), report.notes.end(), [](const StartNote& note) {
        return note.step == StartStep::infraredInsteadOfColor;
    });
}

SettingChange LiveSettings::setMirroring(CameraDevice& device, bool on)
{
    if (device.player() || !device.depth()) {
        return SettingChange::unsupported;
    }
    // Depth goes first; a stream that was not created has a null handle and is passed over.
    for (OniStreamHandle stream : {device.depth().handle(), device.color().handle(), device.infrared().handle()}) {
        if (stream != nullptr && !setBoolProperty(stream, ONI_STREAM_PROPERTY_MIRRORING, on)) {
            setBoolProperty(device.depth().handle(), ONI_STREAM_PROPERTY_MIRRORING, device.mirroring());
            return SettingChange::unsupported;
        }
    }
    // The device's own note is what setInfrared() gives to an infrared stream created later;
    // options_ serves the next opening.
    device.noteMirroring(on);
    options_.mirroring = on;
    return SettingChange::done;
}

SettingChange LiveSettings::setRegistration(CameraDevice& device, bool on)
{
    // From here on the colour stream exists, though it may be stopped.
    if (!offersRegistrationChange(device)) {
        return SettingChange::unsupported;
    }
    if (on == device.colorInUse()) {
        return SettingChange::done;
    }
    if (!on) {
        // The stream is stopped but not destroyed, so switching on again needs only a start.
        device.color().stop();
        setRegistrationMode(device.handle(), ONI_IMAGE_REGISTRATION_OFF);
        device.useColor(false);
        options_.registration = false;
        return SettingChange::done;
    }
    if (!oniDeviceIsImageRegistrationModeSupported(device.handle(), ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR)) {
        return SettingChange::unsupported;
    }
    if (!setRegistrationMode(device.handle(), ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR)) {
        return SettingChange::failed;
    }
    // With depth stopped, colour is only marked as in use. If colour does not start, registration
    // is switched off again, as depth would otherwise be moved to the view of a camera that
    // delivers nothing.
    if (device.depth().running() && !device.color().start()) {
        setRegistrationMode(device.handle(), ONI_IMAGE_REGISTRATION_OFF);
        return SettingChange::failed;
    }
    device.useColor(true);
    options_.registration = true;
    return SettingChange::done;
}

SettingChange LiveSettings::nextDepthMode(CameraDevice& device)
{
    const std::vector<OniVideoMode> modes = offeredModes(device.handle(), ONI_SENSOR_DEPTH);
    if (device.player() || !device.depth() || modes.size() < 2) {
        return SettingChange::unsupported;
    }
    const OniVideoMode current = device.depthVideoMode();
    const auto at = std::find_if(modes.begin(), modes.end(),
                                 [&](const OniVideoMode& mode) { return toVideoMode(mode) == toVideoMode(current); });
    // With three modes, the first leads to the second and the third back to the first. A current
    // mode that is not in the list also leads to the first.
    const OniVideoMode next = at == modes.end() || at + 1 == modes.end() ? modes.front() : *(at + 1);

    // Most devices take a new mode only while the stream is stopped.
    device.stopStreams();
    const bool changed = setVideoMode(device.depth().handle(), next);
    if (!changed) {
        // A refused mode may leave the stream in doubt, so the previous one is set again before
        // the streams restart.
        setVideoMode(device.depth().handle(), current);
    }
    // Read back from the device after either outcome, since the size and the field of view may
    // differ from what was held before.
    device.readDepthMode();
    device.readFieldOfView();
    if (device.startStreams() || !changed) {
        return SettingChange::failed;
    }
    options_.depthMode =
        ModeRequest{next.resolutionX, next.resolutionY, next.fps, static_cast<PixelFormat>(next.pixelFormat)};
    return SettingChange::done;
}

InfraredChange LiveSettings::setInfrared(CameraDevice& device, bool on)
{
    if (!device.depth() || on == device.infraredInUse()) {
        return on ? InfraredChange::on : InfraredChange::off;
    }
    if (!on) {
        device.infrared().stop();
        device.useInfrared(false);
        options_.infrared = false;
        // Taken and cleared before colour is tried, so one stand-aside leads to one attempt,
        // whether or not it succeeds. Infrared is already stopped by then, which a device that
        // cannot stream both requires.
        const bool colorStoodAside = colorStoodAside_;
        colorStoodAside_ = false;
        if (colorStoodAside && setRegistration(device, true) == SettingChange::done) {
            return InfraredChange::colorAgain;
        }
        return InfraredChange::off;
    }
    SensorStream& infrared = device.infrared();
    // Created at the first use and kept when infrared is switched off. It takes over the mirroring
    // in force so that its image lies the same way round as depth.
    if (!infrared) {
        if (!infrared.create(device.handle(), ONI_SENSOR_IR)) {
            return InfraredChange::unsupported;
        }
        setBoolProperty(infrared.handle(), ONI_STREAM_PROPERTY_MIRRORING, device.mirroring());
    }
    InfraredChange change = InfraredChange::on;
    if (device.depth().running() && !infrared.start()) {
        // Stopping colour can help only if colour is in use, and only on a camera; otherwise the
        // failure is final.
        if (!device.colorInUse() || device.player()) {
            return InfraredChange::failed;
        }
        // A PS1080-class device streams infrared or colour, not both. Its infrared sees from the
        // depth camera's place, so depth is no longer moved to colour's meanwhile.
        device.color().stop();
        if (!infrared.start()) {
            // Colour counts as in use only if it really started again.
            device.useColor(device.color().start());
            return InfraredChange::failed;
        }
        device.useColor(false);
        setRegistrationMode(device.handle(), ONI_IMAGE_REGISTRATION_OFF);
        // options_.registration is left alone here, so the wish for colour survives while infrared
        // has its place.
        colorStoodAside_ = true;
        change = InfraredChange::insteadOfColor;
    }
    device.useInfrared(true);
    options_.infrared = true;
    return change;
}

SettingChange LiveSettings::setEmitter(CameraDevice& device, bool on)
{
    if (device.player()) {
        return SettingChange::unsupported;
    }
    if (!setEmitterState(device.handle(), on)) {
        // A state that can be read means the switch exists and refused the change; one that cannot
        // be read means there is no such switch.
        return emitterState(device.handle()) ? SettingChange::failed : SettingChange::unsupported;
    }
    options_.emitter = on;
    return SettingChange::done;
}

bool LiveSettings::offersOtherDepthModes(const CameraDevice& device)
{
    return !device.player() && device.depth() && offeredModes(device.handle(), ONI_SENSOR_DEPTH).size() > 1;
}

bool LiveSettings::offersRegistrationChange(const CameraDevice& device)
{
    // Asks whether a colour stream exists, not whether it is in use, so colour that is switched
    // off can be switched on again.
    return !device.player() && device.color();
}

bool LiveSettings::offersInfraredChange(const CameraDevice& device)
{
    // A recording switches between the streams it holds; a camera can try its sensor.
    return device.depth() && (!device.player() || device.infrared())
           && oniDeviceGetSensorInfo(device.handle(), ONI_SENSOR_IR) != nullptr;
}
