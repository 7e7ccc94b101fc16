/*
 * Puts test data on disk in throw-away folders and reads names and lines back. The OpenNI2 and
 * still-sequence fixtures each hold a TemporaryFolder, fill it in their constructors and lose it
 * again in their destruction, so a path taken from a fixture is good only while that fixture
 * lives.
 */
#include "TestFiles.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (fs::temp_directory_path() / "dcv-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so it needs the string's own writable buffer, and
    // `pattern` holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::move(other.path_))
{
    // A moved-from path has an unspecified value; clearing it keeps the old object's destructor
    // from deleting the folder that the new one now owns.
    other.path_.clear();
}

TemporaryFolder::~TemporaryFolder()
{
    if (!path_.empty()) {
        // The error_code overload reports failure without throwing, since an exception leaving a
        // destructor would end the process.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
}

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

OpenNI2Folder::OpenNI2Folder(const fs::path& library, const std::vector<fs::path>& drivers)
{
    const fs::path driverFolder = folder_.path() / "OpenNI2" / "Drivers";
    fs::create_directories(driverFolder);
    // canonical makes the target absolute, as a relative one would be resolved from the link's own
    // folder; it throws when the library does not exist.
    fs::create_symlink(fs::canonical(library), folder_.path() / "libOpenNI2.so.0");
    for (const fs::path& driver : drivers) {
        fs::create_symlink(fs::canonical(driver), driverFolder / driver.filename());
    }
}

StillSequence::StillSequence(const cv::Mat& depth, const cv::Mat& bgr)
{
    CV_Assert(depth.type() == CV_16UC1 && bgr.type() == CV_8UC3 && depth.size() == bgr.size());
    if (!cv::imwrite(folder_.file("frame0-depth.png"), depth) || !cv::imwrite(folder_.file("frame0-rgb.png"), bgr)) {
        throw std::runtime_error("cannot write the still sequence's frame");
    }
}

Environment StillSequence::with(Environment settings) const
{
    settings.emplace_back("VIRTUALCAM_SEQUENCE", path());
    return settings;
}

std::vector<std::string> entriesOf(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // Iteration order is unspecified, hence the sort below.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
