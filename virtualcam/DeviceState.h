#pragma once

#include "OniDriver.h"
#include "Settings.h"

#include <atomic>
#include <mutex>

namespace virtualcam {

// What the streams of one device share: its emitter, and which of its image sensors stream,
// since a device like PS1080's cannot stream infrared and colour at once.
class DeviceState {
public:
    explicit DeviceState(InfraredWithColor infraredWithColor) : infraredWithColor_(infraredWithColor) {}

    bool emitterOn() const { return emitterOn_; }
    void setEmitter(bool on) { emitterOn_ = on; }

    // False when the sensor may not stream now: the other of infrared and colour streams on a
    // device that cannot stream both.
    bool startStreaming(OniSensorType sensor)
    {
        if (sensor == ONI_SENSOR_DEPTH) {
            return true;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        const bool blocked =
            infraredWithColor_ == InfraredWithColor::exclusive
            && ((sensor == ONI_SENSOR_IR && colorStreaming_) || (sensor == ONI_SENSOR_COLOR && infraredStreaming_));
        if (blocked) {
            return false;
        }
        flagOf(sensor) = true;
        return true;
    }

    void stopStreaming(OniSensorType sensor)
    {
        if (sensor == ONI_SENSOR_DEPTH) {
            return;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        flagOf(sensor) = false;
    }

private:
    // Of colour or infrared.
    bool& flagOf(OniSensorType sensor) { return sensor == ONI_SENSOR_IR ? infraredStreaming_ : colorStreaming_; }

    const InfraredWithColor infraredWithColor_;
    std::atomic<bool> emitterOn_{true};
    std::mutex mutex_;
    bool colorStreaming_ = false;
    bool infraredStreaming_ = false;
};

}  // namespace virtualcam
