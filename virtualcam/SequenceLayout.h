#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace virtualcam {

// The files of a recorded sequence in one of the layouts it may come in, each frame's depth image
// and the colour image that goes with it, in order:
// - frameN-depth.png and frameN-rgb.png, in order of N;
// - Open3D's: depth/N.png and color/N.jpg (or .png), in order of N, with camera_intrinsic.json;
// - the TUM RGB-D benchmark's: associations.txt ("time rgb/F time depth/F" a line, either pair
//   first), or else depth.txt and rgb.txt, each depth image with the colour image nearest in time;
//   its depth files have 5000 units to the metre.
struct SequenceFrame {
    std::filesystem::path depth;
    std::filesystem::path color;
};

struct SequenceLayout {
    std::vector<SequenceFrame> frames;
    double depthScale = 1000.0;  // the layout's depth file units per metre
    // From camera_intrinsic.json where there is one (width, height, fx and fy): radians.
    std::optional<double> hfov;
    std::optional<double> vfov;
};

// The sequence in `folder`; nothing, with why in `error` (after `prefix`), when it is in none of them.
std::optional<SequenceLayout> sequenceLayoutOf(const std::filesystem::path& folder, const std::string& prefix,
                                               std::string& error);

}  // namespace virtualcam
