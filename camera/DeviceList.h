#pragma once

#include "VideoMode.h"

#include <string>
#include <vector>

// A device as OpenNI2 lists it.
struct DeviceEntry {
    std::string uri;
    std::string name;
    std::string vendor;
    int usbVendorId = 0;
    int usbProductId = 0;
    // What its sensors offer, as the device reports it once opened.
    std::vector<VideoMode> depthModes = {};
    std::vector<VideoMode> colorModes = {};
    std::vector<VideoMode> infraredModes = {};
    std::string openError = {};  // when it could not be opened to ask
};

struct DeviceList {
    bool libraryStarted = false;
    std::string libraryError;  // when it did not start
    std::vector<DeviceEntry> devices;
};

// Every device OpenNI2 reaches, with the modes of each.
DeviceList reachableDevices();
