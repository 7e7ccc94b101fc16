#pragma once

#include "SettingsFile.h"
#include "ShownFrame.h"

#include <filesystem>
#include <string>
#include <vector>

// The frame on screen as an export's files, for the tools that read depth images: BASE-depth.png
// (16-bit millimetres, 0 without depth, as the settings filter it), BASE-color.jpg (the colour
// frame at the depth image's size, when there is one), BASE-intrinsic.json (Open3D's pinhole
// intrinsics of the depth image) and BASE.ply (the cloud as the `x` key saves it, `comments` in
// its header). Each is whole or not there.
struct SnapshotWrite {
    std::vector<std::string> files;  // written, in that order
    std::string failedFile;          // the one that could not be, when one could not
    std::string error;
};
SnapshotWrite writeFrameSnapshot(const std::filesystem::path& base, const ShownFrame& frame, const SourceFacts& facts,
                                 const ViewSettings& settings, const std::vector<std::string>& comments);
