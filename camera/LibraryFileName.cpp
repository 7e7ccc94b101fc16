/*
 * Gives the library a name it can open for a file whose path it cannot take, and translates that
 * name back in its messages. The object owns the descriptor behind the name, so it has to live as
 * long as the device opened by it.
 */
#include "LibraryFileName.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

// OniDeviceInfo's uri holds this many bytes, its end included.
constexpr std::size_t libraryUriBytes = 256;

bool libraryTakes(const std::string& path)
{
    // The end takes one byte, so 255 characters fit and 256 do not. The cast matters where char is
    // signed: byte 0xC3 would be negative and pass as below 0x7F.
    return path.size() < libraryUriBytes
           && std::none_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

}  // namespace

LibraryFileName LibraryFileName::of(const std::string& path, std::string& error)
{
    LibraryFileName name;
    name.path_ = path;
    name.name_ = path;
    std::error_code ignored;
    // A camera's URI or a missing file goes on unchanged, leaving the library to report on it; the
    // error code keeps the check from throwing.
    if (libraryTakes(path) || !std::filesystem::is_regular_file(path, ignored)) {
        return name;
    }
    name.descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (name.descriptor_ < 0) {
        error = std::strerror(errno);
        return {};
    }
    name.name_ = "/proc/self/fd/" + std::to_string(name.descriptor_);
    return name;
}

LibraryFileName::~LibraryFileName()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

LibraryFileName::LibraryFileName(LibraryFileName&& other) noexcept
    : path_(std::move(other.path_)), name_(std::move(other.name_)), descriptor_(std::exchange(other.descriptor_, -1))
{
}

LibraryFileName& LibraryFileName::operator=(LibraryFileName&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        path_ = std::move(other.path_);
        name_ = std::move(other.name_);
        // Leaves -1 behind, so the descriptor is closed once, by its new owner.
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

std::string LibraryFileName::inUsersWords(const std::string& text) const
{
    if (name_ == path_ || name_.empty()) {
        return text;
    }
    std::string words = text;
    // The search resumes behind the inserted path, so a path that itself contains the name is not
    // replaced again without end.
    for (auto at = words.find(name_); at != std::string::npos; at = words.find(name_, at + path_.size())) {
        words.replace(at, name_.size(), path_);
    }
    return words;
}
