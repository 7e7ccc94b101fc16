#pragma once

#include "DepthCamera.h"
#include "ExtrinsicsFile.h"

#include <opencv2/core/affine.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// What the viewer and the conversions of several cameras share: which devices, and where they stand.

// The devices given (the first one found when none is), or with `all` every one found; `error`
// says why the library could not tell.
std::vector<std::string> devicesToOpen(const std::vector<std::string>& given, bool all, std::string& error);

// The poses in the extrinsics file; none when no file is named or it is not there yet; nothing
// when it cannot be read, after saying why.
std::optional<std::vector<CameraPose>> posesIn(const std::string& file, std::ostream& console);

// A started camera and the device it was asked for as.
struct AskedCamera {
    std::string asked;
    const DepthCamera* camera = nullptr;
};

// Where each camera stands in the first camera's coordinates, as the poses have it, whatever the
// file's own coordinates are; nothing for one the file has no pose of (said on `console` for all
// but the first, when a file was named).
std::vector<std::optional<cv::Affine3d>> placesOf(const std::vector<AskedCamera>& cameras,
                                                  const std::vector<CameraPose>& poses,
                                                  const std::string& extrinsicsFile, std::ostream& console);
