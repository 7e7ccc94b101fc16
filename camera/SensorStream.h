#pragma once

#include "OniHandles.h"

// One stream of a device, whether it runs, and the frame last kept from it: the image over that
// frame's pixels stays valid until the next is kept.
class SensorStream {
public:
    // Makes the device's stream of `sensor`; false when the device cannot. Only while it holds none.
    bool create(OniDeviceHandle device, OniSensorType sensor);
    explicit operator bool() const { return static_cast<bool>(stream_); }
    OniStreamHandle handle() const { return stream_.get(); }

    bool start();
    // A stopped stream keeps its settings.
    void stop();
    // Started, and not stopped since.
    bool running() const { return running_; }

    // The stream's next frame, or nothing when none arrives within the wait.
    OniFrameRef nextFrame(int waitMs) const;
    void keep(OniFrameRef frame) { kept_ = std::move(frame); }
    void releaseFrame() { kept_.reset(); }
    // The kept frame goes back, then the stream.
    void destroy();

private:
    OniStream stream_;
    OniFrameRef kept_;  // after the stream, so that it goes back while the stream exists
    bool running_ = false;
};
