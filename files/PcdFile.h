#pragma once

#include <opencv2/core.hpp>

#include <filesystem>
#include <string>
#include <vector>

// A cloud image written as PCL's binary PCD, organised: WIDTH and HEIGHT of the image, one point
// per pixel in row order, a pixel without depth as a NaN point, fields x y z (32-bit floats, the
// cloud's coordinates times `scale`) and rgb (PCL's packed colour, 0x00RRGGBB in a 32-bit float's
// bytes, from the blue-green-red `colorImage` of the same size). Each of `comments` becomes a
// "# " line of the header. The file appears complete or not at all (see SafeFile). Empty, or why not.
std::string writeCloudPcd(const std::filesystem::path& path, const cv::Mat& cloudImage, const cv::Mat& colorImage,
                          double scale, const std::vector<std::string>& comments = {});
