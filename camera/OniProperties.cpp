/*
 * Wraps the library's untyped property calls, which take an address and a byte count, in functions
 * with fixed types, and copies its video modes into the program's own. Failure comes back as
 * false, nothing or an empty list, never as an exception made here.
 */
#include "OniProperties.h"

#include <PS1080.h>

#include <cstdint>

bool setBoolProperty(OniStreamHandle stream, int propertyId, bool on)
{
    // OniBool is an integer wider than a C++ bool, so the value is converted before its address
    // and size are passed.
    const OniBool value = on ? TRUE : FALSE;
    return oniStreamSetProperty(stream, propertyId, &value, sizeof value) == ONI_STATUS_OK;
}

std::optional<float> readFloatProperty(OniStreamHandle stream, int propertyId)
{
    float value = 0.0f;
    // The size goes in as the room available and may be changed by the library, so it has to be a
    // variable.
    int size = sizeof value;
    if (oniStreamGetProperty(stream, propertyId, &value, &size) != ONI_STATUS_OK) {
        return std::nullopt;
    }
    return value;
}

// `mode` is meaningful only when this returns true.
bool videoModeOf(OniStreamHandle stream, OniVideoMode& mode)
{
    int size = static_cast<int>(sizeof(OniVideoMode));
    return oniStreamGetProperty(stream, ONI_STREAM_PROPERTY_VIDEO_MODE, &mode, &size) == ONI_STATUS_OK;
}

bool setVideoMode(OniStreamHandle stream, const OniVideoMode& mode)
{
    return oniStreamSetProperty(stream, ONI_STREAM_PROPERTY_VIDEO_MODE, &mode, sizeof mode) == ONI_STATUS_OK;
}

bool setRegistrationMode(OniDeviceHandle device, OniImageRegistrationMode mode)
{
    // Copied into an int so that the size passed is that of an int, whatever the enum's own size.
    const int value = mode;
    return oniDeviceSetProperty(device, ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION, &value, sizeof value) == ONI_STATUS_OK;
}

std::optional<bool> emitterState(OniDeviceHandle device)
{
    std::int32_t value = 0;
    int size = sizeof value;
    if (device == nullptr
        || oniDeviceGetProperty(device, XN_MODULE_PROPERTY_EMITTER_STATE, &value, &size) != ONI_STATUS_OK) {
        return std::nullopt;
    }
    // A projector that is off gives false, which callers must tell apart from nothing, the answer
    // for no switch.
    return value != 0;
}

bool setEmitterState(OniDeviceHandle device, bool on)
{
    const std::int32_t value = on ? 1 : 0;
    return device != nullptr
           && oniDeviceSetProperty(device, XN_MODULE_PROPERTY_EMITTER_STATE, &value, sizeof value) == ONI_STATUS_OK;
}

std::vector<OniVideoMode> offeredModes(OniDeviceHandle device, OniSensorType sensor)
{
    const OniSensorInfo* info = device != nullptr ? oniDeviceGetSensorInfo(device, sensor) : nullptr;
    // Checked before the pointer arithmetic below, so a missing sensor or an empty list gives no
    // modes.
    if (info == nullptr || info->pSupportedVideoModes == nullptr || info->numSupportedVideoModes <= 0) {
        return {};
    }
    // Copies the range, so callers can keep iterators into their own vector without depending on
    // the library's array.
    return {info->pSupportedVideoModes, info->pSupportedVideoModes + info->numSupportedVideoModes};
}

VideoMode toVideoMode(const OniVideoMode& mode)
{
    // The format's number is carried over unchanged, so PixelFormat has to number its formats as
    // the library does.
    return {mode.resolutionX, mode.resolutionY, mode.fps, static_cast<PixelFormat>(mode.pixelFormat)};
}

std::vector<VideoMode> toVideoModes(const std::vector<OniVideoMode>& modes)
{
    std::vector<VideoMode> converted;
    // Keeps the order of the input, so an index means the same mode in both lists.
    for (const OniVideoMode& mode : modes) {
        converted.push_back(toVideoMode(mode));
    }
    return converted;
}
