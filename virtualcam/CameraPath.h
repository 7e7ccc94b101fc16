#pragma once

#include "SyntheticScene.h"

#include <optional>
#include <string>
#include <vector>

namespace virtualcam {

// A camera's path through the scene, read from a file in the TUM RGB-D benchmark's trajectory
// format: a line per pose, `timestamp tx ty tz qx qy qz qw` (seconds, metres, the rotation as a
// unit quaternion), `#` lines and blank lines left out. Each pose is the camera's in the scene's
// coordinates (X right, Y up, Z away) relative to its first, which is where the camera stands
// without a path; times count from the first line's.
class CameraPath {
public:
    // The path in the file; nothing, with why in `error`, when it cannot be read or a line is not a pose.
    static std::optional<CameraPath> read(const std::string& file, std::string& error);

    // Where the camera stands `seconds` after the path's start, its pose without the path being
    // `start`: positions interpolated linearly, rotations by slerp, the last pose held after the end.
    ScenePose at(double seconds, const ScenePose& start) const;

private:
    struct Pose {
        double time;
        double position[3];  // millimetres
        double rotation[4];  // x, y, z, w
    };
    std::vector<Pose> poses_;
};

}  // namespace virtualcam
