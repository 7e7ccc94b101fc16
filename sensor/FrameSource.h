#pragma once

#include "RecordingWatch.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>
#include <string>

// An image over the pixels of the frame that the source now holds; valid while it is held.
struct FrameImage {
    cv::Mat image;
    std::uint64_t timestamp = 0;  // microseconds, on the device's clock
    int frameIndex = -1;          // the device's count of its frames; -1: not told
};

// A recording as its file was left when it was finished.
struct FinishedRecording {
    std::optional<int> depthFrames;  // the whole depth frames in it; nothing when it cannot be read back
    bool complete = false;           // false: the recorder could not write its ending
};

// What the viewing session needs of a camera or a recording once it has started.
class FrameSource {
public:
    virtual ~FrameSource() = default;

    virtual bool isPlayback() const = 0;
    virtual bool colorEnabled() const = 0;
    virtual double depthMillimetresPerUnit() const = 0;
    // Nothing when no frame came within the wait; the previous image then stays valid.
    virtual std::optional<FrameImage> readDepth(int waitMs) = 0;
    virtual std::optional<FrameImage> readColor(int waitMs) = 0;  // red-green-blue
    virtual cv::Point3f convertDepthToWorld(float depthX, float depthY, float depthZ) const = 0;

    // Playback pace as a share of the recorded one; -1: a frame only when one is read.
    virtual float playbackSpeed() const = 0;
    virtual bool setPlaybackSpeed(float speed) = 0;

    // Empty when recording; otherwise why the file cannot be made.
    virtual std::string startRecording(const std::string& path) = 0;
    virtual FinishedRecording stopRecording() = 0;
    virtual bool recording() const = 0;
    // Why the running recording has to stop now; nothing while it can go on, or none runs.
    virtual std::optional<RecordingFault> recordingFault() = 0;

    virtual bool deviceLost() const = 0;
    virtual bool deviceCameBack() = 0;  // true once per return
    virtual void releaseDevice() = 0;
    virtual bool reopen() = 0;
};
