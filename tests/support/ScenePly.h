#pragma once

// Cloud files read back through VTK's own PLY reader, and compared point by point with the
// virtual camera's built-in scene and the library's depth-to-world model.

#include <opencv2/core.hpp>

#include <filesystem>
#include <string>
#include <vector>

struct PlyCloud {
    std::string header;  // the text up to and including "end_header\n"
    std::vector<cv::Vec3f> points;
    std::vector<cv::Vec3b> colors;  // red, green, blue
    std::string error;              // why the file could not be read; empty when it was
};
PlyCloud readPly(const std::filesystem::path& file);

// Empty when the header declares binary little-endian vertices of float x, y, z and uchar red,
// green, blue, `points` of them; otherwise what is wrong.
std::string plyHeaderFault(const std::string& header, int points);

// How the scene's points are coloured: by the colour camera, or by the false colour of depth.
enum class SceneColors { camera, depth };

struct SceneMatch {
    // The scene frames (0 to 119) whose every pixel the points match; the sphere swings back along
    // the same path, so two frames of a swing can look alike. Empty: none.
    std::vector<int> frames;
    // Against the first of them: points off their pixel's place by more than 0.05 mm in any
    // coordinate, or on a pixel another point took; pixels left without one; colours that are not
    // those of that frame's depth or, for the camera's, of that frame or a neighbour (one count each).
    int faults = 0;
    std::string firstFaults;  // the first few, for a test's message
};
// The cloud of a `width` × `height` frame of the scene, seen with the camera's nominal fields of view.
SceneMatch matchScene(const PlyCloud& cloud, int width, int height, SceneColors colors);
