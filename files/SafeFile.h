#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The one way the program saves a file: whole or not at all. It is written under a fresh hidden
// name beside its target, made exclusively with a random name (as mkstemp makes one, so a link
// planted in the folder is never followed), and takes the target's name only once all of it is on
// the disk; then the folder's entry is made durable too, where the folder can be opened. A failed
// write or a full disk leaves what was under the target before (or nothing) and no temporary file;
// a kill or a power cut leaves the target as it was, whole, and at most a hidden temporary beside it.
//
//     SafeFile out(path);
//     out.write(header);
//     out.write(body);
//     if (const int error = out.commit()) ...  // the errno of the first failure
class SafeFile {
public:
    // Creates the temporary file; error() tells why it could not be.
    explicit SafeFile(const std::filesystem::path& target);
    // An uncommitted file's temporary is removed: the target stays as it was.
    ~SafeFile();
    SafeFile(SafeFile&& other) noexcept;
    SafeFile& operator=(SafeFile&& other) noexcept;
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // All `size` bytes, or false; after a failure nothing more is written.
    bool write(const void* data, std::size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    // Flushes it to the disk and renames it over the target: 0, or the errno of the first failure
    // (of a write before, too), with the temporary gone. It has the permissions of a new file (0666
    // less the umask) unless `mode` is given.
    int commit(std::optional<mode_t> mode = std::nullopt);
    // The errno of the first failure; 0 while there is none.
    int error() const { return error_; }

private:
    void fail(int error);
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_;  // empty once it is gone or renamed
    int fd_ = -1;
    int error_ = 0;
};

// `content` saved under `target` with a SafeFile: 0, or the errno of what failed.
int saveFile(const std::filesystem::path& target, std::string_view content);

// An errno in words, as strerror says it.
std::string reasonOf(int error);
