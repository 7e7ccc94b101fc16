#pragma once

#include <OniCAPI.h>

#include <string>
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

// The library's initialisation, owned: move-only, and the owner shuts the library down when it
// goes. An empty owner stands for no initialisation and shuts nothing down.
class OniLibrary {
public:
    OniLibrary() noexcept = default;
    // An empty owner, with the library's error text in `error`, when the library cannot start.
    static OniLibrary initialize(std::string& error)
    {
        OniLibrary library;
        if (oniInitialize(ONI_API_VERSION) != ONI_STATUS_OK) {
            error = oniGetExtendedError();
            return library;
        }
        library.initialized_ = true;
        return library;
    }
    ~OniLibrary() { shutdown(); }

    OniLibrary(OniLibrary&& other) noexcept : initialized_(std::exchange(other.initialized_, false)) {}
    OniLibrary& operator=(OniLibrary&& other) noexcept
    {
        if (this != &other) {
            shutdown();
            initialized_ = std::exchange(other.initialized_, false);
        }
        return *this;
    }
    OniLibrary(const OniLibrary&) = delete;
    OniLibrary& operator=(const OniLibrary&) = delete;

    explicit operator bool() const noexcept { return initialized_; }

    void shutdown() noexcept
    {
        if (std::exchange(initialized_, false)) {
            oniShutdown();
        }
    }
    // Gives the initialisation up without shutting the library down: it stays initialised.
    void release() noexcept { initialized_ = false; }

private:
    bool initialized_ = false;
};
