#pragma once

#include <optional>
#include <string>

namespace virtualcam {

struct FrameSize {
    int width = 0;
    int height = 0;
};

enum class Registration { supported, unsupported, fails };
enum class ColorFormat { rgb888, yuv422, yuyv, gray8, jpeg };
enum class FrameShape { wellFormed, shortData, zero, padded };

struct Settings {
    std::string sequence;        // empty: the built-in scene
    double depthScale = 1000.0;  // depth file units per metre
    int fps = 30;
    Registration registration = Registration::supported;
    bool deviceAbsent = false;
    bool colorAbsent = false;
    bool failDepthCreate = false;
    bool failColorCreate = false;
    bool failDepthStart = false;
    bool failColorStart = false;
    bool failVideoMode = false;
    bool failFov = false;
    int depthFormat = 100;
    std::optional<FrameSize> depthSize;  // unset: 640x480 or the sequence's size
    std::optional<FrameSize> colorSize;  // unset: the depth size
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
    double depthNoiseMm = 0.0;  // sigma of the Gaussian noise on every pixel with depth
    std::string logPath;
};

struct SettingsResult {
    Settings settings;
    std::string error;  // empty when every variable made sense
};

// Reads the VIRTUALCAM_* variables of the current environment.
SettingsResult readSettings();

}  // namespace virtualcam
