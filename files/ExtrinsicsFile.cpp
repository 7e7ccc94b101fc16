#include "ExtrinsicsFile.h"

#include "SafeFile.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* cameraWord = "camera ";
// A rotation whose rows are farther than this from unit length and from each other's right
// angle is no rotation: the file was not made by hand with care, or not for this.
constexpr double rotationTolerance = 1e-3;

std::optional<std::vector<double>> numbersOf(const std::string& line)
{
    std::vector<double> numbers;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        double value = 0.0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
            return std::nullopt;
        }
        numbers.push_back(value);
    }
    return numbers;
}

bool isRotation(const cv::Matx33d& rotation)
{
    const cv::Matx33d product = rotation * rotation.t();
    return cv::norm(product - cv::Matx33d::eye(), cv::NORM_INF) <= rotationTolerance && cv::determinant(rotation) > 0.0;
}

}  // namespace

ExtrinsicsRead readExtrinsicsFile(const std::filesystem::path& file)
{
    ExtrinsicsRead read;
    std::ifstream in(file);
    if (!in) {
        read.error = "cannot be read";
        return read;
    }
    std::string line;
    int lineNumber = 0;
    const auto fail = [&](const std::string& what) {
        read.poses.clear();
        read.error = "line " + std::to_string(lineNumber) + ": " + what;
        return read;
    };
    std::optional<CameraPose> pending;
    std::vector<double> matrix;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") == std::string::npos || line.front() == '#') {
            continue;
        }
        if (line.rfind(cameraWord, 0) == 0) {
            if (pending) {
                return fail("the pose of " + pending->camera + " has " + std::to_string(matrix.size() / 4)
                            + " rows, not 4");
            }
            pending = CameraPose{line.substr(std::string(cameraWord).size()), {}};
            if (pending->camera.empty()) {
                return fail("a camera without a URI or name");
            }
            matrix.clear();
            continue;
        }
        const auto numbers = numbersOf(line);
        if (!pending) {
            return fail("expected \"camera URI\" before a pose");
        }
        if (!numbers || numbers->size() != 4) {
            return fail("a row of a pose must be 4 numbers");
        }
        matrix.insert(matrix.end(), numbers->begin(), numbers->end());
        if (matrix.size() < 16) {
            continue;
        }
        const cv::Matx44d pose(matrix.data());
        if (pose(3, 0) != 0.0 || pose(3, 1) != 0.0 || pose(3, 2) != 0.0 || pose(3, 3) != 1.0) {
            return fail("the last row of a pose must be 0 0 0 1");
        }
        const cv::Affine3d affine(pose);
        if (!isRotation(affine.rotation())) {
            return fail("the pose of " + pending->camera + " does not turn by a rotation");
        }
        pending->pose = affine;
        read.poses.push_back(*pending);
        pending.reset();
    }
    if (pending) {
        ++lineNumber;
        return fail("the pose of " + pending->camera + " ends after " + std::to_string(matrix.size() / 4) + " rows");
    }
    return read;
}

std::string extrinsicsText(const std::vector<CameraPose>& poses, const std::vector<std::string>& comments)
{
    std::ostringstream text;
    text << "# depth-cloud-viewer extrinsics: each camera's pose, rotation and translation in metres\n";
    for (const std::string& comment : comments) {
        text << "# " << comment << '\n';
    }
    text.precision(17);
    for (const CameraPose& pose : poses) {
        text << cameraWord << pose.camera << '\n';
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                text << (column == 0 ? "" : " ") << pose.pose.matrix(row, column);
            }
            text << '\n';
        }
        // A pose's, whatever rounding left in a pose worked out from others.
        text << "0 0 0 1\n";
    }
    return text.str();
}

int writeExtrinsicsFile(const std::filesystem::path& file, const std::vector<CameraPose>& poses,
                        const std::vector<std::string>& comments)
{
    return saveFile(file, extrinsicsText(poses, comments));
}

std::optional<cv::Affine3d> poseOf(const std::vector<CameraPose>& poses, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        for (const CameraPose& pose : poses) {
            if (!name.empty() && pose.camera == name) {
                return pose.pose;
            }
        }
    }
    return std::nullopt;
}
