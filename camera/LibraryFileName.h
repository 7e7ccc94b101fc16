#pragma once

#include <string>

// Why this exists: OpenNI2 2.2 (Debian's 2.2.0.33, the last release, and those before) hashes a
// device's URI with a sign-extended char (xnOSStrCRC32 in XnLinuxStrings.cpp), so opening a
// recording whose path has any byte above 0x7F crashes the program; and it keeps URIs in 256
// bytes, so a longer path cannot be opened at all. Such a file is handed to the library as
// /proc/self/fd/N of a descriptor of ours, open until the device is closed: the library opens
// the file anew by that name, and the name of a descriptor closed early could be given to the
// next recording while the library still knows the first one's device by it.
class LibraryFileName {
public:
    LibraryFileName() = default;
    // `path` (a recording's, or a camera's URI) as the library can take it: itself where it can,
    // else the name of a descriptor of ours; `error` says why the file could not be opened.
    static LibraryFileName of(const std::string& path, std::string& error);
    ~LibraryFileName();
    LibraryFileName(LibraryFileName&& other) noexcept;
    LibraryFileName& operator=(LibraryFileName&& other) noexcept;
    LibraryFileName(const LibraryFileName&) = delete;
    LibraryFileName& operator=(const LibraryFileName&) = delete;

    const std::string& name() const { return name_; }
    // The library's text, with the name it was given put back as the user gave it.
    std::string inUsersWords(const std::string& text) const;

private:
    std::string path_;
    std::string name_;
    int descriptor_ = -1;
};
