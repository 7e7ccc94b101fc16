#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// A cloud image and its colour image turned into a file that point-cloud tools open.

// Writes the points of `cloudImage` (three 32-bit floats per pixel, as convertDepthToPointCloud
// makes them) that are not NaN, row after row, with the colour of their pixel in `colorImage`
// (blue-green-red, 8 bits, the same size) to `path` as a binary little-endian PLY file: per vertex
// float x, y, z exactly as in the cloud and uchar red, green, blue. Each of `comments` becomes one
// `comment` line of the header, in order (a line break in one is written as a space). `path` must
// end in ".ply". The file appears complete or not at all (see SafeFile).
struct CloudWrite {
    int points = 0;     // written, or that were to be
    std::string error;  // empty when the file is there
};
// A comment as one header line: its line breaks as spaces (PLY's and PCD's headers alike).
std::string asOneLine(std::string comment);

CloudWrite writeCloudPly(const std::string& path, const cv::Mat& cloudImage, const cv::Mat& colorImage,
                         const std::vector<std::string>& comments = {});
