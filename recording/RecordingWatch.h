#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// Why a recording has to stop before the recorder loses what it holds.
struct RecordingFault {
    enum class Kind {
        diskNearlyFull,  // too little room left for the next seconds and the file's ending
        notGrowing,      // frames came for a second and more, and nothing of them reached the file
    };
    Kind kind = Kind::diskNearlyFull;
    std::uint64_t freeBytes = 0;
};

// Watches the file a recorder writes. OpenNI2 2.2's recorder ignores failed writes: on a full disk
// it goes on taking frames, its file stops growing, and the ending it writes at the finish lands
// at offsets past the end, leaving a file its own player cannot use. So the recording is to be
// stopped while the room for its ending is still there.
class RecordingWatch {
public:
    using Clock = std::chrono::steady_clock;

    RecordingWatch(std::string path, Clock::time_point start);

    // On the thread that reads the frames, while check() runs on another.
    void frameRecorded()
    {
        ++framesSinceGrowth_;
        ++frames_;
    }
    // Nothing while the recording can go on.
    std::optional<RecordingFault> check(Clock::time_point now);

private:
    std::string path_;
    std::string folder_;
    Clock::time_point start_;
    Clock::time_point lastGrowth_;
    std::uint64_t lastSize_ = 0;
    std::atomic<int> framesSinceGrowth_{0};
    std::atomic<int> frames_{0};
};
