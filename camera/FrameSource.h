#pragma once

#include "RecordingWatch.h"
#include "VideoMode.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>
#include <string>

// An image over the pixels of the frame that the source now holds; valid while it is held.
struct FrameImage {
    cv::Mat image;
    std::uint64_t timestamp = 0;  // microseconds, on the device's clock
    int frameIndex = -1;          // the device's count of its frames; -1: not told
    int place = -1;               // among a recording's frames, where the source knows it
};

// A recording as its file was left when it was finished.
struct FinishedRecording {
    std::optional<int> depthFrames;  // the whole depth frames in it; nothing when it cannot be read back
    bool complete = false;           // false: the recorder could not write its ending
};

// What a change of a running camera's settings came to.
enum class SettingChange { done, unsupported, failed };

// What switching the infrared camera on or off came to. `insteadOfColor`: the device cannot
// stream both, so colour stopped; `colorAgain`: infrared went and colour came back.
enum class InfraredChange { on, insteadOfColor, off, colorAgain, unsupported, failed };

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
    // The infrared camera's 16-bit frames, where it is in use: it is the second image then, not colour.
    virtual bool infraredEnabled() const { return false; }
    virtual std::optional<FrameImage> readInfrared(int /*waitMs*/) { return std::nullopt; }
    virtual cv::Point3f convertDepthToWorld(float depthX, float depthY, float depthZ) const = 0;

    // Playback pace as a share of the recorded one; -1: a frame only when one is read.
    virtual float playbackSpeed() const = 0;
    virtual bool setPlaybackSpeed(float speed) = 0;
    // A recording's next depth frame is its frame `position` (0: the first); false where it cannot.
    virtual bool seek(int /*position*/) { return false; }

    // Empty when recording; otherwise why the file cannot be made.
    virtual std::string startRecording(const std::string& path) = 0;
    virtual FinishedRecording stopRecording() = 0;
    virtual bool recording() const = 0;
    // Why the running recording has to stop now; nothing while it can go on, or none runs.
    virtual std::optional<RecordingFault> recordingFault() = 0;

    // A live camera's settings, changed while it runs, on the thread that reads its frames. A
    // source without them (a recording keeps what it was recorded with) says so.
    virtual bool mirroring() const { return false; }
    virtual SettingChange setMirroring(bool /*on*/) { return SettingChange::unsupported; }
    // On (colorEnabled()): colour from the colour camera, registered to depth; off: coloured by depth.
    virtual SettingChange setRegistration(bool /*on*/) { return SettingChange::unsupported; }
    // Stops the streams, takes the depth sensor's next mode (after the last: the first) and
    // starts them again. No recording may be running. Failed: the streams do not run.
    virtual SettingChange nextDepthMode() { return SettingChange::unsupported; }
    // Whether the two changes that restart streams could be made, before a recording is ended for them.
    virtual bool offersOtherDepthModes() const { return false; }
    virtual bool offersRegistrationChange() const { return false; }
    virtual bool offersInfraredChange() const { return false; }
    // Infrared on or off, on a camera or a recording that holds it. No recording may be running.
    virtual InfraredChange setInfrared(bool /*on*/) { return InfraredChange::unsupported; }
    // The projector; nothing where the device cannot tell or switch it.
    virtual std::optional<bool> emitterOn() const { return std::nullopt; }
    virtual SettingChange setEmitter(bool /*on*/) { return SettingChange::unsupported; }
    virtual VideoMode depthMode() const { return {}; }
    virtual FieldOfView depthFieldOfView() const { return {}; }

    virtual bool deviceLost() const = 0;
    virtual bool deviceCameBack() = 0;  // true once per return
    virtual void releaseDevice() = 0;
    virtual bool reopen() = 0;
};
