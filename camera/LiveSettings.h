#pragma once

#include "CameraDevice.h"
#include "FrameSource.h"
#include "StartReport.h"

#include <utility>

// The settings the camera starts with: those asked for, as changed since while it ran, so that a
// device opened again gets them again. The changes are a live camera's, made on the thread that
// reads its frames; a recording's device says they are unsupported. The two that restart streams
// are not made while a recording runs.
class LiveSettings {
public:
    LiveSettings() = default;
    explicit LiveSettings(StartOptions asked) : options_(std::move(asked)) {}
    const StartOptions& options() const { return options_; }
    // What the start-up found: colour stood aside for infrared, to come back when it goes.
    void noteStart(const StartReport& report);

    // Both streams alike, or registered colour lands on the wrong points.
    SettingChange setMirroring(CameraDevice& device, bool on);
    // On: colour from the colour camera, registered to depth; off: the colour stream stops.
    SettingChange setRegistration(CameraDevice& device, bool on);
    // Stops the streams, takes the depth sensor's next mode (after the last: the first) and starts
    // them again. Failed: the streams do not run.
    SettingChange nextDepthMode(CameraDevice& device);
    // On: the infrared stream starts beside colour or, where the device cannot stream both, in its
    // place; off: it stops, and colour that stood aside for it comes back.
    InfraredChange setInfrared(CameraDevice& device, bool on);
    SettingChange setEmitter(CameraDevice& device, bool on);

    static bool offersOtherDepthModes(const CameraDevice& device);
    static bool offersRegistrationChange(const CameraDevice& device);
    static bool offersInfraredChange(const CameraDevice& device);

private:
    StartOptions options_;
    bool colorStoodAside_ = false;  // colour stopped for infrared, to come back when it goes
};
