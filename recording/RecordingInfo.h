#pragma once

#include "RecordingFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a recording holds, stream by stream, told from its own records without the library; only
// its sound records up to the first that is not count.
struct RecordedStream {
    enum class Sensor { depth, color, ir };
    Sensor sensor = Sensor::depth;
    std::string name;   // as the recorder named it
    std::string codec;  // "NONE", "16zT" (lossless depth) or "JPEG"
    int width = 0;      // its mode; 0 where the file does not say
    int height = 0;
    int fps = 0;
    int pixelFormat = 0;         // as OpenNI2 numbers them; 0 where the file does not say
    std::optional<double> hfov;  // radians
    std::optional<double> vfov;
    int frames = 0;
    std::optional<std::uint64_t> firstTimestamp;  // microseconds
    std::optional<std::uint64_t> lastTimestamp;
};

struct RecordingInfo {
    RecordingCheck check;
    std::uint64_t fileBytes = 0;
    std::vector<RecordedStream> streams;
};

RecordingInfo readRecordingInfo(const std::string& path);
