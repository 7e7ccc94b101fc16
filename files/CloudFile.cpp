#include "CloudFile.h"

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

// A write that the system took may still not have reached the file whole, so the file is
// measured: its header, then exactly one record per point.
bool isComplete(const fs::path& file, int points)
{
    std::ifstream in(file, std::ios::binary);
    std::string head(1 << 16, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const std::string headerEnd = "end_header\n";
    const auto at = head.find(headerEnd);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return at != std::string::npos && !error
           && size == at + headerEnd.size() + vertexBytes * static_cast<std::uintmax_t>(points);
}

std::string headerOf(int points, const std::vector<std::string>& comments)
{
    std::string header = "ply\nformat binary_little_endian 1.0\n";
    for (std::string comment : comments) {
        for (char& c : comment) {
            c = c == '\n' || c == '\r' ? ' ' : c;
        }
        header += "comment " + comment + "\n";
    }
    header += "element vertex " + std::to_string(points) + "\n";
    header += "property float x\nproperty float y\nproperty float z\n";
    header += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    header += "end_header\n";
    return header;
}

// The records of the points that are not NaN, in the file's byte order (x86 and ARM are little-endian).
std::vector<char> recordsOf(const cv::Mat& cloudImage, const cv::Mat& colorImage, int points)
{
    std::vector<char> records(vertexBytes * static_cast<std::size_t>(points));
    char* out = records.data();
    for (int row = 0; row < cloudImage.rows; ++row) {
        const auto* point = cloudImage.ptr<cv::Vec3f>(row);
        const auto* color = colorImage.ptr<cv::Vec3b>(row);
        for (int column = 0; column < cloudImage.cols; ++column) {
            const cv::Vec3f& p = point[column];
            if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) {
                continue;
            }
            std::memcpy(out, p.val, 3 * sizeof(float));
            out += 3 * sizeof(float);
            *out++ = static_cast<char>(color[column][2]);
            *out++ = static_cast<char>(color[column][1]);
            *out++ = static_cast<char>(color[column][0]);
        }
    }
    return records;
}

// Empty when the whole file went to the system; otherwise why not.
std::string writeFile(const fs::path& file, const std::string& header, const std::vector<char>& records)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        return std::strerror(errno);
    }
    const bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size()
                         && std::fwrite(records.data(), 1, records.size(), out) == records.size();
    const int writeErrno = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        return std::strerror(written ? errno : writeErrno);
    }
    return {};
}

}  // namespace

CloudWrite writeCloudPly(const std::string& path, const cv::Mat& cloudImage, const cv::Mat& colorImage,
                         const std::vector<std::string>& comments)
{
    CV_Assert(cloudImage.type() == CV_32FC3 && colorImage.type() == CV_8UC3 && cloudImage.size() == colorImage.size());
    const fs::path target(path);
    const fs::path partial = target.parent_path() / ("." + target.stem().string() + ".partial.ply");

    const int points = countPoints(cloudImage);
    CloudWrite result{points,
                      writeFile(partial, headerOf(points, comments), recordsOf(cloudImage, colorImage, points))};
    if (result.error.empty()) {
        std::error_code renameError;
        if (!isComplete(partial, points)) {
            result.error = "the file was left incomplete";
        } else if (fs::rename(partial, target, renameError); renameError) {
            result.error = renameError.message();
        } else {
            return result;
        }
    }
    std::error_code ignored;
    fs::remove(partial, ignored);
    return result;
}
