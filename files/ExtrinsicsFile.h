#pragma once

#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Where each camera stands: a small text file of poses, each a camera's (its URI or name on a
// line of its own, after "camera ") followed by four rows of its 4 × 4 matrix, rotation and
// translation in metres, taking points of that camera's coordinates into the file's common ones.
// Lines starting with '#' and blank lines are comments.
//
//     # depth-cloud-viewer extrinsics
//     camera virtualcam://1
//     0.866 0 -0.5 1.0
//     0 1 0 0
//     0.5 0 0.866 0
//     0 0 0 1
struct CameraPose {
    std::string camera;  // a URI or a name
    cv::Affine3d pose = cv::Affine3d::Identity();
};

struct ExtrinsicsRead {
    std::vector<CameraPose> poses;
    std::string error;  // empty when the whole file was read; else the line and what is wrong with it
};

ExtrinsicsRead readExtrinsicsFile(const std::filesystem::path& file);

// The file's text of the poses, as readExtrinsicsFile reads it back exactly.
std::string extrinsicsText(const std::vector<CameraPose>& poses, const std::vector<std::string>& comments = {});

// Whole or not at all; an errno, 0 on success.
int writeExtrinsicsFile(const std::filesystem::path& file, const std::vector<CameraPose>& poses,
                        const std::vector<std::string>& comments = {});

// The pose given for the camera with any of `names` (its URI first), in the order given.
std::optional<cv::Affine3d> poseOf(const std::vector<CameraPose>& poses, const std::vector<std::string>& names);
