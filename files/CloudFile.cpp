/*
 * Turns a cloud image and its colour image into one PLY file. writeCloudPly checks the images,
 * counts the points, then builds the header and the records in memory and hands them to SafeFile.
 * countPoints and recordsOf must skip the same pixels, since the count both sizes the record
 * buffer and stands in the header.
 */
#include "CloudFile.h"

#include "SafeFile.h"

#include <cmath>
#include <cstring>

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
            // One NaN coordinate is enough to drop the pixel; an infinite one still counts as a
            // point.
            points += std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]) ? 0 : 1;
        }
    }
    return points;
}

// The property lines must keep the order and types in which recordsOf lays out a vertex, since a
// reader finds its way through the bytes by them.
std::string headerOf(int points, const std::vector<std::string>& comments)
{
    std::string header = "ply\nformat binary_little_endian 1.0\n";
    for (const std::string& comment : comments) {
        header += "comment " + asOneLine(comment) + "\n";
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
    // Room for exactly the counted points, 15 bytes each, so 1000 points take 15000 bytes. A point
    // beyond the count would be written past the end.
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
            // Copied bit for bit, without rounding; the colour after it is turned from
            // blue-green-red to red-green-blue.
            std::memcpy(out, p.val, 3 * sizeof(float));
            out += 3 * sizeof(float);
            *out++ = static_cast<char>(color[column][2]);
            *out++ = static_cast<char>(color[column][1]);
            *out++ = static_cast<char>(color[column][0]);
        }
    }
    return records;
}

}  // namespace

std::string asOneLine(std::string comment)
{
    for (char& c : comment) {
        c = c == '\n' || c == '\r' ? ' ' : c;
    }
    return comment;
}

CloudWrite writeCloudPly(const std::string& path, const cv::Mat& cloudImage, const cv::Mat& colorImage,
                         const std::vector<std::string>& comments)
{
    // Throws cv::Exception for images of another type or of unequal size, which the typed row
    // pointers would misread.
    CV_Assert(cloudImage.type() == CV_32FC3 && colorImage.type() == CV_8UC3 && cloudImage.size() == colorImage.size());
    const int points = countPoints(cloudImage);
    const std::vector<char> records = recordsOf(cloudImage, colorImage, points);
    SafeFile out(path);
    out.write(headerOf(points, comments));
    out.write(records.data(), records.size());
    const int error = out.commit();
    // The count is filled in after a failed commit too, so callers must go by the error.
    return {points, error == 0 ? std::string() : reasonOf(error)};
}
