#include "CloudFile.h"

#include <opencv2/viz.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// x, y, z as 32-bit floats, then red, green and blue bytes.
constexpr std::uintmax_t vertexBytes = 3 * 4 + 3;

int countPoints(const cv::Mat& cloudImage)
{
    int points = 0;
    for (int row = 0; row < cloudImage.rows; ++row) {
        const auto* point = cloudImage.ptr<cv::Vec3f>(row);
        for (int column = 0; column < cloudImage.cols; ++column) {
            const cv::Vec3f& p = point[column];
            points += std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]) ? 0 : 1;
        }
    }
    return points;
}

// The writer reports no failure of its own (it logs one and returns), so the file is measured:
// its header, then exactly one record per point.
bool isComplete(const fs::path& file, int points)
{
    std::ifstream in(file, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const std::string headerEnd = "end_header\n";
    const auto at = head.find(headerEnd);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return at != std::string::npos && !error
           && size == at + headerEnd.size() + vertexBytes * static_cast<std::uintmax_t>(points);
}

}  // namespace

CloudWrite writeCloudPly(const std::string& path, const cv::Mat& cloudImage, const cv::Mat& colorImage)
{
    CV_Assert(cloudImage.type() == CV_32FC3 && colorImage.type() == CV_8UC3 && cloudImage.size() == colorImage.size());
    const fs::path target(path);
    // The writer picks the format by the name's ending, and would add ".ply" to any other.
    const fs::path partial = target.parent_path() / ("." + target.stem().string() + ".partial.ply");

    // The writer only logs a file it cannot open, so the file is opened here first for the reason.
    if (!std::ofstream(partial, std::ios::binary)) {
        return {0, std::strerror(errno)};
    }
    const int points = countPoints(cloudImage);
    cv::viz::writeCloud(partial.string(), cloudImage, colorImage, cv::noArray(), true);
    std::error_code renameError;
    CloudWrite result{points, {}};
    if (!isComplete(partial, points)) {
        result.error = "the file was left incomplete";
    } else if (fs::rename(partial, target, renameError); renameError) {
        result.error = renameError.message();
    } else {
        return result;
    }
    std::error_code ignored;
    fs::remove(partial, ignored);
    return result;
}
