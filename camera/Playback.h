#pragma once

#include "StartReport.h"
#include "TemporaryFile.h"

#include <OniCAPI.h>

#include <optional>
#include <string>

// The controls of OpenNI2's file driver on a device that plays a recording.
class FilePlayer {
public:
    // The player of `device` when it is one: only the file driver offers playback speed and repeat.
    static std::optional<FilePlayer> of(OniDeviceHandle device);

    // A share of the recorded pace; -1: a frame only when one is read.
    bool setSpeed(float speed) const;
    float speed() const;
    // Once through, a frame only when one is read, so that a slow reader misses none. Before the
    // streams start, or the player hands on its first frames at the recorded pace.
    bool playEachFrameOnce() const;

private:
    explicit FilePlayer(OniDeviceHandle device) : device_(device) {}

    OniDeviceHandle device_;
};

// The frames a recording's stream holds, as the file driver says; nothing when it does not.
std::optional<int> framesInRecording(OniStreamHandle stream);

// The file OpenNI2 is to open for a path that names a recording.
struct PlayableFile {
    std::string path;
    TemporaryFile copy;  // when it is a mended copy
};

// OpenNI2 2.2's file player trusts every size and count a file holds, so the file is read here
// first: the recording itself, or a copy given the ending it lacks when it ends early. Nothing,
// noted in `report`, when it cannot be played.
std::optional<PlayableFile> playableFile(const std::string& recording, StartReport& report);
