#pragma once

#include <filesystem>
#include <string>
#include <utility>

// A file of the program's own in the system's temporary folder, removed with its owner.
class TemporaryFile {
public:
    TemporaryFile() = default;
    // A name no other file has, ending in `ending`; nothing is made yet.
    static TemporaryFile named(const std::string& ending);
    ~TemporaryFile() { reset(); }
    TemporaryFile(TemporaryFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TemporaryFile& operator=(TemporaryFile&& other) noexcept
    {
        if (this != &other) {
            reset();
            path_ = std::exchange(other.path_, {});
        }
        return *this;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void reset()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(std::exchange(path_, {}), ignored);
        }
    }

private:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};
