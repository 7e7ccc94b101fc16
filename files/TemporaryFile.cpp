/*
 * Builds each name from the process id and a counter, so names differ between calls and between
 * running processes; the atomic counter lets threads call it at once.
 */
#include "TemporaryFile.h"

#include <unistd.h>

#include <atomic>

TemporaryFile TemporaryFile::named(const std::string& ending)
{
    static std::atomic<int> made{0};
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        folder = "/tmp";
    }
    const std::string name = "depth-cloud-viewer-" + std::to_string(getpid()) + "-" + std::to_string(++made) + ending;
    return TemporaryFile(folder / name);
}
