/*
 * Puts OpenNI2's C API behind small helpers for the tests. A session clears the VIRTUALCAM_*
 * variables, sets its own and then initialises the library; the free functions open a device,
 * create streams on it, wait for frames and read or write stream properties. Failures come back as
 * empty handles, empty optionals, -1 or a status, so that a test can assert on them; imageOf
 * throws instead. The environment belongs to the whole process, so two sessions alive at once
 * would overwrite each other's settings.
 */
#include "OniSession.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// Every VIRTUALCAM_* variable set now, a device's own ones included.
std::vector<std::string> settingsSet()
{
    // The names are copied out before anything is unset, because unsetenv changes the very array
    // this loop walks.
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("VIRTUALCAM_", 0) == 0) {
            names.push_back(text.substr(0, text.find('=')));
        }
    }
    return names;
}

}  // namespace

OniSession::OniSession(const Environment& settings)
{
    for (const std::string& name : settingsSet()) {
        unsetenv(name.c_str());
    }
    for (const auto& [name, value] : settings) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    status_ = oniInitialize(ONI_API_VERSION);
    // Copied now, so that the text about initialisation outlives errors from later calls.
    error_ = oniGetExtendedError();
}

OniSession::~OniSession()
{
    if (status_ == ONI_STATUS_OK) {
        oniShutdown();
    }
    // Read afresh from the environment, so variables a test added during the session go too.
    // Values from before the session are not restored.
    for (const std::string& name : settingsSet()) {
        unsetenv(name.c_str());
    }
}

Device openDevice(const char* uri)
{
    OniDeviceHandle handle = nullptr;
    if (oniDeviceOpen(uri, &handle) != ONI_STATUS_OK) {
        return Device();
    }
    return Device(handle);
}

int listedDevices()
{
    OniDeviceInfo* devices = nullptr;
    int count = -1;
    if (oniGetDeviceList(&devices, &count) != ONI_STATUS_OK) {
        return -1;
    }
    oniReleaseDeviceList(devices);
    return count;
}

Stream createStream(const Device& device, OniSensorType type)
{
    OniStreamHandle handle = nullptr;
    if (!device || oniDeviceCreateStream(device.get(), type, &handle) != ONI_STATUS_OK) {
        return Stream();
    }
    return Stream(handle);
}

Frame readFrame(const Stream& stream, int timeoutMs)
{
    OniStreamHandle handle = stream.get();
    if (handle == nullptr) {
        return Frame();
    }
    // One wait suffices: the library looks for a held frame again each time its thread event
    // is set, and a frame that arrives before the wait leaves the event set.
    int ready = -1;
    if (oniWaitForAnyStream(&handle, 1, &ready, timeoutMs) != ONI_STATUS_OK || ready != 0) {
        return Frame();
    }
    OniFrame* frame = nullptr;
    if (oniStreamReadFrame(handle, &frame) != ONI_STATUS_OK) {
        return Frame();
    }
    return Frame(frame);
}

std::optional<OniVideoMode> videoMode(const Stream& stream)
{
    OniVideoMode mode{};
    int size = sizeof mode;
    if (oniStreamGetProperty(stream.get(), ONI_STREAM_PROPERTY_VIDEO_MODE, &mode, &size) != ONI_STATUS_OK) {
        return std::nullopt;
    }
    return mode;
}

std::optional<float> floatProperty(const Stream& stream, int propertyId)
{
    float value = 0.0f;
    int size = sizeof value;
    if (oniStreamGetProperty(stream.get(), propertyId, &value, &size) != ONI_STATUS_OK) {
        return std::nullopt;
    }
    return value;
}

OniStatus setIntProperty(const Stream& stream, int propertyId, int value)
{
    return oniStreamSetProperty(stream.get(), propertyId, &value, sizeof value);
}

cv::Mat imageOf(const OniFrame& frame, int type)
{
    const auto rowBytes = static_cast<std::size_t>(frame.width) * CV_ELEM_SIZE(type);
    // A stride of zero or less is taken as tightly packed rows. The last row needs its pixels but
    // no padding: 6 x 4 depth pixels with a stride of 16 need 16 * 3 + 12 = 60 bytes.
    const auto step = frame.stride > 0 ? static_cast<std::size_t>(frame.stride) : rowBytes;
    if (frame.width <= 0 || frame.height <= 0
        || static_cast<std::size_t>(frame.dataSize) < step * static_cast<std::size_t>(frame.height - 1) + rowBytes) {
        throw std::runtime_error("the frame's data cannot hold the rows it claims");
    }
    // The image borrows the frame's buffer, so the frame must stay held while it is used; clone it
    // to keep the pixels longer.
    return cv::Mat(frame.height, frame.width, type, frame.data, step);
}
