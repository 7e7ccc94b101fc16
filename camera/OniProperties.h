#pragma once

#include "VideoMode.h"

#include <OniCAPI.h>

#include <optional>
#include <vector>

// The library's properties as the camera reads and sets them, with their types, and its
// video modes as the program's own.

bool setBoolProperty(OniStreamHandle stream, int propertyId, bool on);
// Nothing when the stream does not have the property.
std::optional<float> readFloatProperty(OniStreamHandle stream, int propertyId);

bool videoModeOf(OniStreamHandle stream, OniVideoMode& mode);
bool setVideoMode(OniStreamHandle stream, const OniVideoMode& mode);
bool setRegistrationMode(OniDeviceHandle device, OniImageRegistrationMode mode);
// The projector of a PS1080-class device (its EmitterState, a 4-byte integer here; its driver takes
// 1 to 8 bytes); nothing, or false, where the device has no such switch.
std::optional<bool> emitterState(OniDeviceHandle device);
bool setEmitterState(OniDeviceHandle device, bool on);

// The video modes a device offers for a sensor, in the order it lists them.
std::vector<OniVideoMode> offeredModes(OniDeviceHandle device, OniSensorType sensor);

VideoMode toVideoMode(const OniVideoMode& mode);
std::vector<VideoMode> toVideoModes(const std::vector<OniVideoMode>& modes);
