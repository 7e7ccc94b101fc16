#include "RecordingWatch.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>

namespace {

// Room kept beyond the next seconds of frames: the recorder's ending is a table entry per frame
// and stream, a few dozen bytes each, and its last records.
constexpr std::uint64_t baseReserveBytes = 1u << 20;
constexpr std::uint64_t endingBytesPerFrame = 64;
// The seconds of recording the room must hold beyond the check: the viewer checks several times
// a second. A turn that takes longer on a busy machine may see the disk fill, and then the file
// lacks its ending, which the player's check mends.
constexpr double reserveSeconds = 1.0;
// Frames for this long, and at least this many, without the file growing: its writes fail.
constexpr auto stuckAfter = std::chrono::seconds(1);
constexpr int stuckFrames = 10;

std::uint64_t sizeOf(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

std::optional<std::uint64_t> freeBytesIn(const std::string& folder)
{
    struct statvfs fileSystem {};
    if (statvfs(folder.c_str(), &fileSystem) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(fileSystem.f_bavail) * fileSystem.f_frsize;
}

}  // namespace

RecordingWatch::RecordingWatch(std::string path, Clock::time_point start)
    : path_(std::move(path)), start_(start), lastGrowth_(start), lastSize_(sizeOf(path_))
{
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    folder_ = folder.empty() ? "." : folder.string();
}

std::optional<RecordingFault> RecordingWatch::check(Clock::time_point now)
{
    const std::uint64_t size = sizeOf(path_);
    if (size != lastSize_) {
        lastSize_ = size;
        lastGrowth_ = now;
        framesSinceGrowth_ = 0;
    } else if (framesSinceGrowth_ >= stuckFrames && now - lastGrowth_ >= stuckAfter) {
        return RecordingFault{RecordingFault::Kind::notGrowing, freeBytesIn(folder_).value_or(0)};
    }
    const std::optional<std::uint64_t> free = freeBytesIn(folder_);
    if (!free) {
        return std::nullopt;
    }
    // The pace so far, from a quarter of a second on, so that the first frames do not count for much.
    const double seconds = std::max(0.25, std::chrono::duration<double>(now - start_).count());
    const double bytesPerSecond = static_cast<double>(size) / seconds;
    const auto reserve = baseReserveBytes + static_cast<std::uint64_t>(bytesPerSecond * reserveSeconds)
                         + endingBytesPerFrame * static_cast<std::uint64_t>(frames_);
    if (*free < reserve) {
        return RecordingFault{RecordingFault::Kind::diskNearlyFull, *free};
    }
    return std::nullopt;
}
