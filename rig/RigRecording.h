#pragma once

#include "CameraChannel.h"
#include "JointRecording.h"
#include "ViewSettings.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The record key of several cameras: every camera recorded at once into a file of its own, named
// after it, the view settings beside each when they are the user's own, where each stood beside
// them all, and each camera's lines.
class RigRecording {
public:
    using Channels = std::vector<std::unique_ptr<CameraChannel>>;

    // `recording`: of every channel's camera at once; none: the record key records nothing.
    RigRecording(std::unique_ptr<JointRecording> recording, std::ostream& console, std::filesystem::path folder);

    bool running() const { return recording_ && recording_->recording(); }
    void toggle(const Channels& channels, const ViewSettings& settings);
    // Split into each camera's file; `fault`: what stopped it, when it was not the key. A no-op
    // when none runs.
    void stop(const Channels& channels, const std::optional<RecordingFault>& fault = std::nullopt);
    // Before the cameras' turn: a camera that goes takes its streams, and a full disk would lose
    // what the file holds, so either stops it.
    void follow(const Channels& channels);
    // For each frame of the first camera.
    void frameRecorded();

private:
    void start(const Channels& channels, const ViewSettings& settings);

    std::unique_ptr<JointRecording> recording_;
    std::ostream& console_;
    std::filesystem::path folder_;
    std::string jointFile_;           // of the recording running
    std::vector<std::string> files_;  // each camera's
};
