#pragma once

#include <OniCAPI.h>

#include <utility>

// Owners of the OpenNI2 handles, one library handle per object: move-only, and the destructor
// gives the handle back to the library. An empty owner holds nothing and releases nothing.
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
inline void closeDevice(OniDeviceHandle device)
{
    oniDeviceClose(device);
}
inline void destroyStream(OniStreamHandle stream)
{
    oniStreamDestroy(stream);
}
inline void releaseFrame(OniFrame* frame)
{
    oniFrameRelease(frame);
}
// Destroying a recorder stops it and finishes its file.
inline void destroyRecorder(OniRecorderHandle recorder)
{
    oniRecorderDestroy(&recorder);
}
// Returns once no callback of the registration is running.
inline void unregisterDeviceCallbacks(OniCallbackHandle callbacks)
{
    oniUnregisterDeviceCallbacks(callbacks);
}
}  // namespace oniRelease

using OniDevice = OniOwner<OniDeviceHandle, oniRelease::closeDevice>;
using OniStream = OniOwner<OniStreamHandle, oniRelease::destroyStream>;
// One reference to a frame that the library delivered; the frame lives while any is held.
using OniFrameRef = OniOwner<OniFrame*, oniRelease::releaseFrame>;
using OniRecorder = OniOwner<OniRecorderHandle, oniRelease::destroyRecorder>;
using OniDeviceCallbackRegistration = OniOwner<OniCallbackHandle, oniRelease::unregisterDeviceCallbacks>;
