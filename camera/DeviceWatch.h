#pragma once

#include "OniHandles.h"

#include <atomic>
#include <memory>
#include <string>

// The open device's unplugging or failure, and its return, as the library's device callbacks
// tell them. They come on the library's threads and only set flags, which the camera reads.
class DeviceWatch {
public:
    // Watches the device at `uri` from now on, in place of any before; with `anyDevice` the
    // arrival of any device counts as its return.
    void watch(const std::string& uri, bool anyDevice);
    // Once it returns, no callback runs.
    void stop();

    bool lost() const { return flags_ && flags_->lost; }
    // True once after each return.
    bool cameBack() { return flags_ && flags_->cameBack.exchange(false); }
    // The watched device's URI; empty when none is watched.
    std::string uri() const { return flags_ ? flags_->uri : std::string(); }

private:
    // What the callbacks set: fixed, but for the flags, while it is registered.
    struct Flags {
        std::string uri;
        bool anyDevice = false;
        std::atomic<bool> lost{false};
        std::atomic<bool> cameBack{false};
    };

    static void connected(const OniDeviceInfo* device, void* cookie);
    static void disconnected(const OniDeviceInfo* device, void* cookie);
    static void stateChanged(const OniDeviceInfo* device, OniDeviceState state, void* cookie);

    std::unique_ptr<Flags> flags_;
    OniDeviceCallbackRegistration callbacks_;  // after the flags, so that it is unregistered first
};
