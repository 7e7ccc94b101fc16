#pragma once

#include "Intrinsics.h"

#include <opencv2/core.hpp>

#include <filesystem>
#include <string>

// Images and their intrinsics as other tools read them, each written whole or not at all (see SafeFile).

// `image` encoded as its name's extension says (".png": 8 or 16 bits; ".jpg": 8 bits only, quality 95).
// Empty, or why not.
std::string writeImageFile(const std::filesystem::path& path, const cv::Mat& image);

// The intrinsics as Open3D's read_pinhole_camera_intrinsic reads them: width, height and the
// 3 × 3 matrix column by column. Empty, or why not.
std::string writeIntrinsicsFile(const std::filesystem::path& path, const PinholeIntrinsics& intrinsics);
