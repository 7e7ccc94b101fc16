/*
 * Lists the connected devices by starting the library, opening each listed device for its sensor
 * modes and shutting the library down again on return. A device that fails to open stays in the
 * list with the error text.
 */
#include "DeviceList.h"

#include "OniHandles.h"
#include "OniProperties.h"

DeviceList reachableDevices()
{
    DeviceList list;
    const OniLibrary library = OniLibrary::initialize(list.libraryError);
    if (!library) {
        return list;
    }
    list.libraryStarted = true;
    OniDeviceInfo* devices = nullptr;
    int count = 0;
    if (oniGetDeviceList(&devices, &count) != ONI_STATUS_OK) {
        return list;
    }
    for (int i = 0; i < count; ++i) {
        DeviceEntry entry{devices[i].uri, devices[i].name, devices[i].vendor, devices[i].usbVendorId,
                          devices[i].usbProductId};
        OniDeviceHandle handle = nullptr;
        if (oniDeviceOpen(devices[i].uri, &handle) == ONI_STATUS_OK) {
            // Owns the handle for this block only, so the device is closed before the next one is
            // opened and before the library shuts down.
            const OniDevice device(handle);
            entry.depthModes = toVideoModes(offeredModes(handle, ONI_SENSOR_DEPTH));
            entry.colorModes = toVideoModes(offeredModes(handle, ONI_SENSOR_COLOR));
            entry.infraredModes = toVideoModes(offeredModes(handle, ONI_SENSOR_IR));
        } else {
            entry.openError = oniGetExtendedError();
        }
        list.devices.push_back(std::move(entry));
    }
    // Must follow the loop, which reads the library's array; the entries hold their own string
    // copies.
    oniReleaseDeviceList(devices);
    return list;
}
