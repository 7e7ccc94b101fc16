/*
 * Encodes images and formats camera intrinsics wholly in memory, then saves the bytes through
 * SafeFile, turning each failure it handles into a text for the caller.
 */
#include "ImageFile.h"

#include "SafeFile.h"

#include <opencv2/imgcodecs.hpp>

#include <cerrno>
#include <vector>

std::string writeImageFile(const std::filesystem::path& path, const cv::Mat& image)
{
    const std::string extension = path.extension().string();
    std::vector<int> parameters;
    if (extension == ".jpg") {
        // OpenCV would quietly cut deeper pixels down to 8 bits.
        if (image.depth() != CV_8U) {
            return "a JPEG file holds 8-bit images only";
        }
        parameters = {cv::IMWRITE_JPEG_QUALITY, 95};
    }
    std::vector<unsigned char> encoded;
    // imencode can fail in two ways, by returning false or by throwing, as it does for an
    // extension it has no encoder for; both end as a returned text.
    try {
        if (!cv::imencode(extension, image, encoded, parameters)) {
            return "cannot encode the image as " + extension;
        }
    } catch (const cv::Exception& error) {
        return error.what();
    }
    SafeFile out(path);
    // The result needs no check here, since commit returns the first error, a failed write's
    // included.
    out.write(encoded.data(), encoded.size());
    const int error = out.commit();
    return error == 0 ? std::string() : reasonOf(error);
}

std::string writeIntrinsicsFile(const std::filesystem::path& path, const PinholeIntrinsics& intrinsics)
{
    const PinholeIntrinsics& i = intrinsics;
    // 17 significant digits bring a double back exactly. Column by column the matrix is fx 0 0, 0
    // fy 0, cx cy 1.
    const std::string text =
        cv::format("{\n\t\"height\" : %d,\n\t\"intrinsic_matrix\" : \n\t[\n\t\t%.17g,\n\t\t0.0,\n\t\t0.0,\n"
                   "\t\t0.0,\n\t\t%.17g,\n\t\t0.0,\n\t\t%.17g,\n\t\t%.17g,\n\t\t1.0\n\t],\n"
                   "\t\"width\" : %d\n}\n",
                   i.height, i.fx, i.fy, i.cx, i.cy, i.width);
    const int error = saveFile(path, text);
    return error == 0 ? std::string() : reasonOf(error);
}
