#pragma once

#include "VideoMode.h"

#include <optional>
#include <string>
#include <vector>

struct RecordingCheck;

// What a start-up step found, in the order the steps run. All but the depth video mode, the field
// of view, a recording that ends early and the colour steps end the start-up.
enum class StartStep {
    libraryNotInitialized,  // with the library's error text
    notARecording,          // the path names something that is not a recording
    recordingUnreadable,    // with the reason
    recordingEndsEarly,     // played through a mended copy, with the frames it holds
    recordingNotMended,     // with the reason
    deviceNotOpened,        // with the library's error text
    recordingRefused,       // the library would not play a recording our reader takes; with why
    depthStreamNotCreated,
    depthVideoModeRead,     // the mode is depthVideoMode(), possibly empty
    invalidDepthVideoMode,  // with what a recording lacks
    fieldOfViewUnreadable,
    fieldOfViewNotAnAngle,  // with the field of view read
    colorStreamNotCreated,
    registrationUnsupported,
    registrationRefused,
    frameByFrameRefused,
    depthStreamNotStarted,
    colorStreamNotStarted,
    infraredInsteadOfColor,  // the device cannot stream both: colour is off while infrared is on
    infraredStreamNotStarted,
    // The camera settings asked for, in the order they are applied.
    fixedByRecording,     // a recording cannot take the setting (a usage error)
    depthModeNotOffered,  // with the modes the device offers (a usage error)
    depthModeRefused,     // offered, but setting it failed
    colorModeNotOffered,  // likewise
    colorModeRefused,
    infraredModeNotOffered,  // likewise; also when there is no infrared sensor
    infraredModeRefused,
    noInfraredSensor,    // infrared was asked for; the start-up goes on with colour
    settingUnsupported,  // the stream lacks the setting; the start-up goes on
};

// The settings of a camera that can be asked for.
enum class CameraSetting {
    depthMode,
    colorMode,
    infraredMode,
    mirroring,
    registration,
    autoExposure,
    autoWhiteBalance,
    emitter,
};

struct StartNote {
    StartStep step;
    std::string detail;  // the library's error text, or the reason a file could not be used
    int frames = 0;      // of a recording that ends early
    CameraSetting setting = CameraSetting::depthMode;  // of the camera-setting steps
    std::vector<VideoMode> modes = {};                 // what the device offers, when a mode was not among them
    FieldOfView fieldOfView = {};                      // of fieldOfViewNotAnAngle
};

// A step that is a usage error rather than a failure: the request cannot be met by this device.
bool isUsageError(StartStep step);

// Why a checked file cannot be played as a recording: it is none (a folder included), cannot be
// read, or ends early without one whole frame. Nothing when it plays, as it is or mended.
std::optional<StartNote> refusalOf(const RecordingCheck& check);

struct StartReport {
    std::string device;  // as asked for
    std::vector<StartNote> notes;
    bool started = false;
};

struct StartOptions {
    // A recording is played once through, a frame only when one is read (for reading every frame).
    bool playEachFrameOnce = false;
    // Recordings store colour with the recorder's lossy compression (JPEG) instead of as it came.
    bool compressColorRecordings = false;
    // A live camera's settings; nothing: as the device starts, except that mirroring is off
    // (quietly where the device cannot switch it).
    std::optional<ModeRequest> depthMode;
    std::optional<ModeRequest> colorMode;
    std::optional<bool> mirroring;
    // False: coloured by depth even where the device registers depth to colour.
    bool registration = true;
    std::optional<bool> autoExposure;
    std::optional<bool> autoWhiteBalance;
    // The second image is infrared instead of colour (where the device has an infrared sensor).
    bool infrared = false;
    std::optional<ModeRequest> infraredMode;
    // The projector switched on or off; nothing: as the device starts.
    std::optional<bool> emitter;
};
