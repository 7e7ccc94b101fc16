// libFuzzer's target for the recording reader: every file anyone may hand the viewer is read
// record by record before the library sees it. Each input is checked, described and mended; a
// mended copy must then be complete and hold every whole frame the input held. Every frame the
// viewer could move to is read and decompressed.
#include "RecordedFrames.h"
#include "RecordingFile.h"
#include "RecordingInfo.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Where the mended copies go: a folder of this process's own in the working directory (the run's
// own temporary folder), gone when it ends.
const std::filesystem::path& scratch()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::current_path() / "mended-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put <= 0) {
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = memfd_create("recording", MFD_CLOEXEC);
    if (fd < 0 || !writeAll(fd, data, size)) {
        std::abort();
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const RecordingCheck check = checkRecording(path);
    const RecordingInfo info = readRecordingInfo(path);
    if (info.check.state != check.state || info.check.depthFrames != check.depthFrames) {
        std::fprintf(stderr, "the description and the check disagree\n");
        std::abort();
    }
    const std::filesystem::path copy = scratch() / "mended.oni";
    const MendResult mended = mendRecording(path, copy.string());
    if (mended.state == MendResult::State::written) {
        const RecordingCheck again = checkRecording(copy.string());
        if (again.state != RecordingCheck::State::complete || again.depthFrames != check.depthFrames
            || again.colorFrames != check.colorFrames) {
            std::fprintf(stderr, "a mended copy is not complete with the frames of its source\n");
            std::abort();
        }
    }
    if (const auto frames = RecordedFrames::open(path)) {
        for (int place = 0; place < frames->depthFrames(); ++place) {
            frames->depth(place);
            if (const auto color = frames->colorFor(place)) {
                frames->color(*color);
            }
            if (const auto infrared = frames->infraredFor(place)) {
                frames->infrared(*infrared);
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
    ::close(fd);
    return 0;
}
