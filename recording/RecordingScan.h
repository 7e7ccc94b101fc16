#pragma once

// A recording read record by record, for its check and its mend; not for other folders.

#include "RecordedFrames.h"
#include "RecordingFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace oni {

struct Node {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    // As its node-added record says: the recorder writes them when it finishes the file.
    std::uint32_t framesDeclared = 0;
    std::uint64_t seekTableAt = 0;
    bool seekTableFound = false;
    bool ready = false;
    bool begun = false;
    int frames = 0;
    std::uint32_t largestFrameNumber = 0;
    std::uint64_t lastTimestamp = 0;
    // What its records tell of it.
    std::string name;
    std::uint32_t codec = 0;
    std::optional<std::uint64_t> firstTimestamp;
    std::uint32_t width = 0;  // its output mode, as the recorder's xnMapOutputMode has it
    std::uint32_t height = 0;
    std::uint32_t fps = 0;
    std::uint64_t pixelFormat = 0;  // oniPixelFormat
    std::optional<double> hfov;     // xnFOV, radians
    std::optional<double> vfov;
    std::vector<FrameRecord> frameRecords;  // in the file's order
};

struct Scan {
    RecordingCheck check;
    std::vector<Node> nodes;
    std::uint64_t headerMaxTimestamp = 0;
    std::uint32_t headerMaxNodeId = 0;
    std::uint64_t largestTimestamp = 0;
    bool ending = false;  // past the first record of the recorder's ending
    bool ended = false;
};

// Every record of the open recording that can be trusted, up to the first that cannot.
Scan scanRecording(int fd);

}  // namespace oni
