/*
 * Reads and writes camera poses as text: a camera line, then four rows of four numbers.
 * readExtrinsicsFile hands each line to takeLine, which opens a pose or adds a row to the pending
 * one; the fourth row makes closePose check the pose and move it to the result. A fault travels
 * back as text, empty when all is well. extrinsicsText writes the same layout, and poseOf looks a
 * camera up by its names.
 */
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

// Nothing when a word is not a finite number to its last character: "1.5" passes, while "1.5m",
// "+1" and "nan" do not.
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

// A rotation times its transpose is the identity, and the largest difference from it counts. Axes
// stretched to 1.01 give 1.0201 on the diagonal, which is off by 0.0201 and refused. The
// determinant turns away mirrorings, which pass the first test but have -1.
bool isRotation(const cv::Matx33d& rotation)
{
    const cv::Matx33d product = rotation * rotation.t();
    return cv::norm(product - cv::Matx33d::eye(), cv::NORM_INF) <= rotationTolerance && cv::determinant(rotation) > 0.0;
}

// A camera's pose as far as its rows are read.
struct PendingPose {
    std::string camera;
    std::vector<double> matrix;  // its rows so far, one after the other
};

// Counts whole rows, as addRow adds four numbers at a time: 8 numbers give "2".
std::string rowsOf(const PendingPose& pending)
{
    return std::to_string(pending.matrix.size() / 4);
}

// These take a line into `pending`, and a pose whose rows are all read into `poses`. Each
// answers what is wrong with the line, empty when nothing is: the user reads it after the line's number.

std::string openPose(const std::string& line, std::optional<PendingPose>& pending)
{
    if (pending) {
        return "the pose of " + pending->camera + " has " + rowsOf(*pending) + " rows, not 4";
    }
    // Everything after the word is the name, so names with spaces in them work.
    pending = PendingPose{line.substr(std::string(cameraWord).size()), {}};
    if (pending->camera.empty()) {
        return "a camera without a URI or name";
    }
    return {};
}

// Needs all 16 numbers in place. Success empties pending, so a fifth row is answered with the
// demand for a camera line.
std::string closePose(std::optional<PendingPose>& pending, std::vector<CameraPose>& poses)
{
    const cv::Matx44d pose(pending->matrix.data());
    if (pose(3, 0) != 0.0 || pose(3, 1) != 0.0 || pose(3, 2) != 0.0 || pose(3, 3) != 1.0) {
        return "the last row of a pose must be 0 0 0 1";
    }
    const cv::Affine3d affine(pose);
    if (!isRotation(affine.rotation())) {
        return "the pose of " + pending->camera + " does not turn by a rotation";
    }
    poses.push_back(CameraPose{pending->camera, affine});
    pending.reset();
    return {};
}

std::string addRow(const std::string& line, std::optional<PendingPose>& pending, std::vector<CameraPose>& poses)
{
    const auto numbers = numbersOf(line);
    if (!pending) {
        return "expected \"camera URI\" before a pose";
    }
    if (!numbers || numbers->size() != 4) {
        return "a row of a pose must be 4 numbers";
    }
    pending->matrix.insert(pending->matrix.end(), numbers->begin(), numbers->end());
    if (pending->matrix.size() < 16) {
        return {};
    }
    return closePose(pending, poses);
}

std::string takeLine(std::string line, std::optional<PendingPose>& pending, std::vector<CameraPose>& poses)
{
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // The blank test comes first, so front() is not called on an empty line. A hash sign starts a
    // comment only in the first column.
    if (line.find_first_not_of(" \t") == std::string::npos || line.front() == '#') {
        return {};
    }
    if (line.rfind(cameraWord, 0) == 0) {
        return openPose(line, pending);
    }
    return addRow(line, pending, poses);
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
    std::optional<PendingPose> pending;
    std::string fault;
    while (fault.empty() && std::getline(in, line)) {
        ++lineNumber;
        fault = takeLine(line, pending, read.poses);
    }
    if (fault.empty() && pending) {
        ++lineNumber;
        fault = "the pose of " + pending->camera + " ends after " + rowsOf(*pending) + " rows";
    }
    if (!fault.empty()) {
        // All or nothing: poses read before the fault are dropped.
        read.poses.clear();
        read.error = "line " + std::to_string(lineNumber) + ": " + fault;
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
    // 17 significant digits are enough to read back the very same double.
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

// An earlier name wins over a later one wherever their poses stand in the list, and of two poses
// under one name the first is taken. Empty names are passed over.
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
