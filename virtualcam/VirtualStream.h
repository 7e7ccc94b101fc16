#pragma once

#include "DeviceState.h"
#include "EventLog.h"
#include "FrameLayout.h"
#include "OniDriver.h"
#include "Plug.h"
#include "SceneImages.h"
#include "Settings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace virtualcam {

// The sensor as the event log names it.
inline const char* sensorName(OniSensorType type)
{
    switch (type) {
    case ONI_SENSOR_DEPTH:
        return "depth";
    case ONI_SENSOR_COLOR:
        return "color";
    default:
        return "ir";
    }
}

// What a device's streams are given: where their pictures come from, the event log, the cable,
// and what they share.
struct DeviceParts {
    std::shared_ptr<const SceneImages> source;
    std::shared_ptr<EventLog> log;
    std::shared_ptr<Plug> plug;
    std::shared_ptr<DeviceState> state;
};

// One depth, colour or infrared stream. Frames are produced on a thread of the stream's own between
// start() and stop(), the way a camera delivers them regardless of who is reading.
class VirtualStream : public oni::driver::StreamBase {
public:
    // `modes` are those the sensor offers; it starts in the first.
    VirtualStream(OniSensorType sensorType, std::vector<OniVideoMode> modes, const Settings& settings,
                  DeviceParts parts);
    ~VirtualStream() override;

    VirtualStream(const VirtualStream&) = delete;
    VirtualStream& operator=(const VirtualStream&) = delete;

    OniStatus setProperty(int propertyId, const void* data, int dataSize) override;
    OniStatus getProperty(int propertyId, void* data, int* dataSize) override;
    OniBool isPropertySupported(int propertyId) override;
    void setPropertyChangedCallback(oni::driver::PropertyChangedCallback handler, void* cookie) override;
    int getRequiredFrameSize() override;
    OniStatus start() override;
    void stop() override;

    const char* name() const { return sensorName(sensorType_); }

private:
    void produceFrames();
    // Without the lock. False when no frame could be made: the stream sends no more.
    bool sendFrame(int frameIndex, std::uint64_t timestamp);
    // With the lock, until the frame is due or the stream stops; a stall moves `started` on.
    void waitForFrame(std::unique_lock<std::mutex>& lock, int frameIndex, int fps,
                      std::chrono::steady_clock::time_point& started);
    bool fillFrame(OniFrame& frame, int frameIndex, std::uint64_t timestamp);
    // The frame of the pictures a frame shows: its own, or the one the settings hold still.
    int sceneIndexOf(int frameIndex) const;
    // Where the camera stands for the frame: on its path, where it has one.
    ScenePose poseOf(int frameIndex) const;
    void writeDepth(OniFrame& frame, int frameIndex);
    bool writeColor(OniFrame& frame, int frameIndex);
    void writeInfrared(OniFrame& frame, int frameIndex);
    void stopProducing();

    bool offers(const OniVideoMode& mode) const;

    const OniSensorType sensorType_;
    const std::vector<OniVideoMode> modes_;
    const Settings settings_;
    const FrameShape shape_;
    // Changed only while no frames are produced.
    OniVideoMode mode_;
    FrameLayout layout_;
    const std::shared_ptr<const SceneImages> source_;
    const std::shared_ptr<EventLog> log_;
    const std::shared_ptr<Plug> plug_;
    const std::shared_ptr<DeviceState> state_;
    std::atomic<bool> mirrored_{false};
    std::atomic<bool> autoExposure_{true};
    std::atomic<bool> autoWhiteBalance_{true};
    bool hasPropertyCallback_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;
    std::thread producer_;
};

}  // namespace virtualcam
