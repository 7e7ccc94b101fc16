#pragma once

#include "CameraDevice.h"
#include "StartReport.h"

#include <string>

// The start-up's steps after the library's initialisation, in order, each noting in `report` what
// it found; false at the first fatal one. What was made stays in `device` either way.

// Opens the device at `uri` (empty: the first device), or plays the recording a path names.
bool openDevice(CameraDevice& device, const std::string& uri, StartReport& report);

// Makes the streams with the settings asked for, registers colour to depth where it can, and
// starts them.
bool setUpAndStart(CameraDevice& device, const StartOptions& options, StartReport& report);
