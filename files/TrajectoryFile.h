#pragma once

#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>

#include <string>
#include <vector>

// Camera poses in the TUM RGB-D benchmark's trajectory format, as its evaluate_ate.py and evo
// read them: `#` lines first, then a line per pose, `timestamp tx ty tz qx qy qz qw` (seconds,
// metres, the rotation as a unit quaternion with qw ≥ 0).
struct TimedPose {
    double seconds = 0.0;
    cv::Affine3d pose;  // millimetres
};

std::string trajectoryText(const std::vector<TimedPose>& poses, const std::vector<std::string>& comments);
// Saved whole or not at all (see SafeFile): empty, or why not.
std::string writeTrajectory(const std::string& path, const std::vector<TimedPose>& poses,
                            const std::vector<std::string>& comments);
// The rotation as a quaternion x, y, z, w with w ≥ 0.
cv::Vec4d quaternionOf(const cv::Matx33d& rotation);
