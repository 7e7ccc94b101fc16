/*
 * Turns the library's device callbacks into two flags that the camera polls. The callbacks are
 * static, so they reach the flags through the cookie, a raw pointer to the object that flags_
 * owns. That object must therefore outlive the registration.
 */
#include "DeviceWatch.h"

namespace {

bool isWatched(const OniDeviceInfo* device, const std::string& uri)
{
    return device != nullptr && uri == device->uri;
}

}  // namespace

void DeviceWatch::watch(const std::string& uri, bool anyDevice)
{
    // Unregister first: a callback still running would otherwise write through a cookie whose
    // flags the next line frees.
    callbacks_.reset();
    flags_ = std::make_unique<Flags>();
    flags_->uri = uri;
    flags_->anyDevice = anyDevice;
    OniDeviceCallbacks table{};
    table.deviceConnected = &DeviceWatch::connected;
    table.deviceDisconnected = &DeviceWatch::disconnected;
    table.deviceStateChanged = &DeviceWatch::stateChanged;
    OniCallbackHandle handle = nullptr;
    if (oniRegisterDeviceCallbacks(&table, flags_.get(), &handle) == ONI_STATUS_OK) {
        callbacks_ = OniDeviceCallbackRegistration(handle);
    }
}

void DeviceWatch::stop()
{
    callbacks_.reset();
    flags_.reset();
}

void DeviceWatch::connected(const OniDeviceInfo* device, void* cookie)
{
    auto& flags = *static_cast<Flags*>(cookie);
    // With anyDevice a different URI counts as a return too, while a loss is noted for the watched
    // URI alone.
    if (flags.anyDevice || isWatched(device, flags.uri)) {
        flags.cameBack = true;
    }
}

void DeviceWatch::disconnected(const OniDeviceInfo* device, void* cookie)
{
    auto& flags = *static_cast<Flags*>(cookie);
    if (isWatched(device, flags.uri)) {
        flags.lost = true;
    }
}

void DeviceWatch::stateChanged(const OniDeviceInfo* device, OniDeviceState state, void* cookie)
{
    auto& flags = *static_cast<Flags*>(cookie);
    if (!isWatched(device, flags.uri)) {
        return;
    }
    // A failure without unplugging arrives here as a state, so error counts as lost and OK as
    // back; other states change nothing.
    if (state == ONI_DEVICE_STATE_ERROR) {
        flags.lost = true;
    } else if (state == ONI_DEVICE_STATE_OK) {
        flags.cameBack = true;
    }
}
