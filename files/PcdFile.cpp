/*
 * Writes a cloud image and its colours as a binary PCD: a text header from headerOf, then the
 * packed points from recordsOf. Both parts must agree on the layout, four fields of four bytes for
 * each pixel, because readers find the points by the header alone.
 */
#include "PcdFile.h"

#include "CloudFile.h"
#include "SafeFile.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

std::string headerOf(cv::Size size, const std::vector<std::string>& comments)
{
    std::string header = "# .PCD v0.7 - Point Cloud Data file format\n";
    for (const std::string& comment : comments) {
        // A line break inside a comment would end its "# " line, and the rest would be read as a
        // header entry.
        header += "# " + asOneLine(comment) + "\n";
    }
    // SIZE times COUNT adds up to 16 bytes a point, the same as pointBytes in recordsOf; change
    // them together.
    header += "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\n";
    header += cv::format("WIDTH %d\nHEIGHT %d\n", size.width, size.height);
    header += "VIEWPOINT 0 0 0 1 0 0 0\n";
    header += cv::format("POINTS %d\nDATA binary\n", size.area());
    return header;
}

// Each point's 16 bytes in the file's byte order (x86 and ARM are little-endian).
std::vector<char> recordsOf(const cv::Mat& cloudImage, const cv::Mat& colorImage, float scale)
{
    constexpr std::size_t pointBytes = 16;
    std::vector<char> records(pointBytes * cloudImage.total());
    char* out = records.data();
    for (int row = 0; row < cloudImage.rows; ++row) {
        const auto* point = cloudImage.ptr<cv::Vec3f>(row);
        const auto* color = colorImage.ptr<cv::Vec3b>(row);
        for (int column = 0; column < cloudImage.cols; ++column) {
            // A NaN coordinate stays NaN when scaled, so pixels without depth need no branch.
            const float xyz[3] = {point[column][0] * scale, point[column][1] * scale, point[column][2] * scale};
            // OpenCV's order is blue, green, red: (0x10, 0x20, 0x30) becomes 0x00302010.
            const std::uint32_t rgb = std::uint32_t{color[column][2]} << 16 | std::uint32_t{color[column][1]} << 8
                                      | std::uint32_t{color[column][0]};
            std::memcpy(out, xyz, sizeof xyz);
            // The bits are copied as they are; converting the integer to a float would change
            // them.
            std::memcpy(out + sizeof xyz, &rgb, sizeof rgb);
            out += pointBytes;
        }
    }
    return records;
}

}  // namespace

std::string writeCloudPcd(const std::filesystem::path& path, const cv::Mat& cloudImage, const cv::Mat& colorImage,
                          double scale, const std::vector<std::string>& comments)
{
    // recordsOf reads rows through typed pointers and indexes both images alike, so types and
    // sizes must match first.
    CV_Assert(cloudImage.type() == CV_32FC3 && colorImage.type() == CV_8UC3 && cloudImage.size() == colorImage.size());
    const std::vector<char> records = recordsOf(cloudImage, colorImage, static_cast<float>(scale));
    SafeFile out(path);
    out.write(headerOf(cloudImage.size(), comments));
    out.write(records.data(), records.size());
    const int error = out.commit();
    return error == 0 ? std::string() : reasonOf(error);
}
