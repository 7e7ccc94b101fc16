#pragma once

// The virtual camera as any OpenNI2 program meets it: through the real library's C API, with
// the settings in the environment at oniInitialize.

#include <OniCAPI.h>
#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Move-only owner of one library handle, released in the destructor.
template <typename Handle, void (*releaseHandle)(Handle)>
class OniOwner {
public:
    OniOwner() noexcept = default;
    explicit OniOwner(Handle handle) noexcept : handle_(handle) {}
    ~OniOwner() { reset(); }

    OniOwner(OniOwner&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    OniOwner& operator=(OniOwner&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    OniOwner(const OniOwner&) = delete;
    OniOwner& operator=(const OniOwner&) = delete;

    Handle get() const noexcept { return handle_; }
    Handle operator->() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

    void reset() noexcept
    {
        if (handle_ != nullptr) {
            releaseHandle(std::exchange(handle_, nullptr));
        }
    }

private:
    Handle handle_ = nullptr;
};

namespace oniRelease {
inline void closeDevice(OniDeviceHandle device) { oniDeviceClose(device); }
inline void destroyStream(OniStreamHandle stream)
{
    oniStreamStop(stream);
    oniStreamDestroy(stream);
}
inline void releaseFrame(OniFrame* frame) { oniFrameRelease(frame); }
}  // namespace oniRelease

using Device = OniOwner<OniDeviceHandle, oniRelease::closeDevice>;
using Stream = OniOwner<OniStreamHandle, oniRelease::destroyStream>;
using Frame = OniOwner<OniFrame*, oniRelease::releaseFrame>;

using Settings = std::vector<std::pair<std::string, std::string>>;

// The library initialised with exactly these VIRTUALCAM_* settings (all others unset), shut
// down again in the destructor. Declare it before the handles it outlives.
class OniSession {
public:
    explicit OniSession(const Settings& settings);
    ~OniSession();

    OniSession(const OniSession&) = delete;
    OniSession& operator=(const OniSession&) = delete;

    OniStatus status() const { return status_; }
    const std::string& error() const { return error_; }

private:
    OniStatus status_ = ONI_STATUS_ERROR;
    std::string error_;
};

// oniDeviceOpen on the first device; empty when it fails (oniGetExtendedError says why).
Device openDevice();
Stream createStream(const Device& device, OniSensorType type);

// The stream's next frame, or nothing when none comes within the time.
Frame readFrame(const Stream& stream, int timeoutMs = 2000);

std::optional<OniVideoMode> videoMode(const Stream& stream);
std::optional<float> floatProperty(const Stream& stream, int propertyId);
OniStatus setIntProperty(const Stream& stream, int propertyId, int value);

// The frame's pixels as an image of the given type, rows as the frame's stride lays them out.
cv::Mat imageOf(const OniFrame& frame, int type);

std::vector<std::string> readLines(const std::string& path);

// A folder of its own under the system's temporary folder, removed in the destructor.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
