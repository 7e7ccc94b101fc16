#pragma once

// The virtual camera as any OpenNI2 program meets it: through the real library's C API, with
// the settings in the environment at oniInitialize.

#include "Environment.h"
#include "OniHandles.h"
#include "TestFiles.h"

#include <OniCAPI.h>
#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace oniRelease {
// The tests leave streams running; the library must not be shut down under a running stream.
inline void stopAndDestroyStream(OniStreamHandle stream)
{
    oniStreamStop(stream);
    oniStreamDestroy(stream);
}
}  // namespace oniRelease

using Device = OniDevice;
using Stream = OniOwner<OniStreamHandle, oniRelease::stopAndDestroyStream>;
using Frame = OniFrameRef;

// The library initialised with exactly these VIRTUALCAM_* settings (all others unset), shut
// down again in the destructor. Declare it before the handles it outlives.
class OniSession {
public:
    explicit OniSession(const Environment& settings);
    ~OniSession();

    OniSession(const OniSession&) = delete;
    OniSession& operator=(const OniSession&) = delete;

    OniStatus status() const { return status_; }
    const std::string& error() const { return error_; }

private:
    OniStatus status_ = ONI_STATUS_ERROR;
    std::string error_;
};

// oniDeviceOpen on the first device, or the one at `uri`; empty when it fails (oniGetExtendedError says why).
Device openDevice(const char* uri = nullptr);
// The devices the library lists now; -1 when it cannot list them.
int listedDevices();
Stream createStream(const Device& device, OniSensorType type);

// The stream's next frame, or nothing when none comes within the time.
Frame readFrame(const Stream& stream, int timeoutMs = 2000);

std::optional<OniVideoMode> videoMode(const Stream& stream);
std::optional<float> floatProperty(const Stream& stream, int propertyId);
OniStatus setIntProperty(const Stream& stream, int propertyId, int value);

// The frame's pixels as an image of the given type, rows as the frame's stride lays them out.
cv::Mat imageOf(const OniFrame& frame, int type);
