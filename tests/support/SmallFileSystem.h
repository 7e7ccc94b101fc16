#pragma once

#include "TestFiles.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

// A tmpfs of `size` mounted on a fresh folder for as long as this lives, read-only when asked;
// `error` says why not (mounting takes root).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const char* size, bool readOnly = false)
    {
        const std::string options = std::string("size=") + size;
        if (mount("tmpfs", folder_.path().c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) != 0) {
            error = std::strerror(errno);
        }
    }
    ~SmallFileSystem()
    {
        if (error.empty()) {
            umount2(folder_.path().c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    std::string error;

private:
    TemporaryFolder folder_;
};
