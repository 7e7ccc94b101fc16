#pragma once

#include "Environment.h"

#include <opencv2/core.hpp>

#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary one, removed with its content when this goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(TemporaryFolder&& other) noexcept;
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(TemporaryFolder&&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::vector<std::string> readLines(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> entriesOf(const std::filesystem::path& folder);

// An OpenNI2 installation of its own: a link to the library at `library` and, beside it, links
// to the given drivers only. OpenNI2 loads every driver it finds there and no other.
class OpenNI2Folder {
public:
    explicit OpenNI2Folder(const std::filesystem::path& library,
                           const std::vector<std::filesystem::path>& drivers = {});
    // The folder to put first in LD_LIBRARY_PATH.
    std::string path() const { return folder_.path().string(); }

private:
    TemporaryFolder folder_;
};

// A recorded sequence, as the virtual camera plays it, of one frame: every frame read from it
// shows the same picture. `depth` is 16-bit, `bgr` 8-bit blue-green-red of the same size.
class StillSequence {
public:
    StillSequence(const cv::Mat& depth, const cv::Mat& bgr);
    std::string path() const { return folder_.path().string(); }
    // `settings` and the setting that plays this sequence.
    Environment with(Environment settings = {}) const;

private:
    TemporaryFolder folder_;
};
