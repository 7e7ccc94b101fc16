#pragma once

#include "CameraPath.h"
#include "SyntheticScene.h"

#include <optional>
#include <string>
#include <vector>

namespace virtualcam {

struct FrameSize {
    int width = 0;
    int height = 0;
};

// A video mode beside the one a sensor starts in.
struct ModeSize {
    FrameSize size;
    int fps = 0;
};

enum class Registration { supported, unsupported, fails };
enum class ColorFormat { rgb888, yuv422, yuyv, gray8, jpeg };
enum class FrameShape { wellFormed, shortData, zero, padded };
// Whether the infrared and colour sensors stream at once; PS1080-class devices cannot.
enum class InfraredWithColor { together, exclusive };
// What the frames' timestamps count: the stream's time since its start, or the time of day (so a
// client on the same machine can tell how long ago a frame was taken).
enum class FrameClock { stream, wall };

struct Settings {
    std::string sequence;              // empty: the built-in scene
    std::optional<double> depthScale;  // depth file units per metre; unset: the sequence layout's (1000 or TUM's 5000)
    int fps = 30;
    FrameClock clock = FrameClock::stream;
    Registration registration = Registration::supported;
    bool deviceAbsent = false;
    bool colorAbsent = false;
    bool infraredAbsent = false;
    InfraredWithColor infraredWithColor = InfraredWithColor::together;
    bool emitterSupported = true;  // the device's emitter property (PS1080's EmitterState)
    bool failDepthCreate = false;
    bool failColorCreate = false;
    bool failDepthStart = false;
    bool failColorStart = false;
    bool failInfraredStart = false;
    bool failVideoMode = false;
    bool failFov = false;
    bool failMirroring = false;         // the streams do not support mirroring
    bool failAutoExposure = false;      // the colour stream does not support auto exposure
    bool failAutoWhiteBalance = false;  // nor auto white balance
    bool failSetMode = false;           // every video mode set is refused
    std::vector<ModeSize> depthModes;   // offered after the one the depth sensor starts in
    std::vector<ModeSize> colorModes;
    std::vector<ModeSize> infraredModes;
    int depthFormat = 100;
    std::optional<FrameSize> depthSize;     // unset: 640x480 or the sequence's size
    std::optional<FrameSize> colorSize;     // unset: the depth size
    std::optional<FrameSize> infraredSize;  // unset: the depth size
    ColorFormat colorFormat = ColorFormat::rgb888;
    FrameShape depthFrame = FrameShape::wellFormed;
    FrameShape colorFrame = FrameShape::wellFormed;
    long frameLimit = -1;        // negative: unlimited
    long disconnectAfter = -1;   // depth frames an opened device sends before it is unplugged; negative: never
    long reconnectAfterMs = -1;  // how long it then stays away; negative: for good
    long stallAfter = -1;        // frames a started stream sends before it pauses; negative: never
    long stallForMs = 0;         // how long that pause lasts
    double hfov = 0.0;
    double vfov = 0.0;
    bool fovGiven = false;           // set by the variables, over a sequence's own
    double depthNoiseMm = 0.0;       // sigma of the Gaussian noise on every pixel with depth
    int devices = 1;                 // how many devices the driver offers
    int index = 0;                   // the device's place among them, which also seeds its noise
    ScenePose pose;                  // where the device stands in the built-in scene
    std::optional<int> sceneFrame;   // every frame shows this frame's pictures (the sphere stands still)
    std::optional<CameraPath> path;  // the camera moves along it from `pose`
    std::string logPath;
};

struct SettingsResult {
    Settings settings;
    std::string error;  // empty when every variable made sense
};

constexpr int maxDevices = 8;

// Reads the VIRTUALCAM_* variables of the current environment for device `device` (0 for the
// first): each VIRTUALCAM_NAME, or VIRTUALCAM_<device>_NAME where that is set.
SettingsResult readSettings(int device = 0);

}  // namespace virtualcam
