/*
 * Builds the text of a device listing: one tab-separated line for a device, then indented lines
 * for its video modes, with each mode worded by modeText.
 */
#include "DeviceText.h"

#include "VideoModeText.h"

#include <opencv2/core/utility.hpp>

namespace message {

std::string noDevice()
{
    return "No device found";
}

// The ids are padded to four hex digits, so 0x45e prints as 045e; the casts give %x the unsigned
// int it expects.
std::string deviceLine(const DeviceEntry& device)
{
    // The USB ids as lsusb writes them.
    return device.uri + "\t" + device.name + "\t" + device.vendor + "\t"
           + cv::format("%04x:%04x", static_cast<unsigned>(device.usbVendorId),
                        static_cast<unsigned>(device.usbProductId));
}

std::vector<std::string> modeLines(const DeviceEntry& device)
{
    // An open error replaces the whole list with one line, even if modes are present.
    if (!device.openError.empty()) {
        return {"  modes unknown: the device cannot be opened: " + device.openError};
    }
    std::vector<std::string> lines;
    for (const VideoMode& mode : device.depthModes) {
        lines.push_back("  depth " + modeText(mode));
    }
    for (const VideoMode& mode : device.colorModes) {
        lines.push_back("  color " + modeText(mode));
    }
    for (const VideoMode& mode : device.infraredModes) {
        lines.push_back("  ir " + modeText(mode));
    }
    return lines;
}

}  // namespace message
