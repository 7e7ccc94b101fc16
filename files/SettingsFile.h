#pragma once

#include "ViewSettings.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The lines that travel with what the viewer saves, "key: value" each: the comments of a cloud
// file, and the settings file beside a recording, which --save-ply reads back.

// Where the frames came from.
struct SourceFacts {
    std::string deviceName;
    std::string deviceUri;      // of a live device
    std::string recordingFile;  // of a recording, instead
    int width = 0;
    int height = 0;
    int fps = 0;
    double millimetresPerUnit = 1.0;  // of a depth pixel's step
    double hfov = 0.0;                // radians
    double vfov = 0.0;
    bool colorCamera = false;
};

// The source's lines (its intrinsics worked out from the field of view as the library's depth
// model has them: fx = width / (2·tan(hfov/2)), cx = width / 2; "unknown" both when the field of
// view is not an angle between 0 and 180 degrees), then those of the settings as they apply to
// it: without a colour camera the colour is the depth's.
std::vector<std::string> settingsLines(const SourceFacts& facts, const ViewSettings& settings);
// The same with the frame's time and number, for a cloud file.
std::vector<std::string> cloudComments(const SourceFacts& facts, const ViewSettings& settings,
                                       std::uint64_t timestampMicroseconds, int frameIndex);

// "NEAR:FAR" in metres, either side may be left empty ("0.5:", ":2.5"); nothing when not a range.
std::optional<DepthRange> parseDepthRange(const std::string& text);

// recording-X.oni's is recording-X.settings beside it.
std::filesystem::path settingsFileOf(const std::filesystem::path& recording);
// Written whole or not at all; empty, or why not.
std::string writeSettingsFile(const std::filesystem::path& file, const std::vector<std::string>& lines);

struct SettingsRead {
    bool found = false;
    ViewSettings settings;  // the defaults for every line the file does not have
    std::string error;      // the first line that makes no sense, and why
};
// Reads the view settings' lines; the source's are only for people and other tools.
SettingsRead readSettingsFile(const std::filesystem::path& file);
