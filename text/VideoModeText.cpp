/*
 * Translates between pixel formats and the names users read and type, and writes whole modes with
 * them. One table, formatNames, serves both directions and the list of names, so a row added there
 * is known to all the lookups at once. depthUnitName narrows the same lookup to the two formats
 * named by a unit.
 */
#include "VideoModeText.h"

#include "Join.h"

#include <opencv2/core/utility.hpp>

namespace {

struct FormatName {
    PixelFormat format;
    const char* name;
};

// Depth by its unit, as the video-mode line writes it; the others by OpenNI2's own names.
const FormatName formatNames[] = {
    {PixelFormat::depth1mm, "1mm"},      {PixelFormat::depth100um, "100um"}, {PixelFormat::shift9_2, "shift9.2"},
    {PixelFormat::shift9_3, "shift9.3"}, {PixelFormat::rgb888, "rgb888"},    {PixelFormat::yuv422, "yuv422"},
    {PixelFormat::gray8, "gray8"},       {PixelFormat::gray16, "gray16"},    {PixelFormat::jpeg, "jpeg"},
    {PixelFormat::yuyv, "yuyv"},
};

}  // namespace

std::string modeText(const VideoMode& mode)
{
    const std::string name = pixelFormatName(mode.format);
    // A format outside the table is written as its number, so the mode still shows which one it
    // is.
    return cv::format("%dx%d@%d:", mode.width, mode.height, mode.fps)
           + (name.empty() ? std::to_string(static_cast<int>(mode.format)) : name);
}

std::optional<PixelFormat> pixelFormatNamed(const std::string& name)
{
    for (const FormatName& known : formatNames) {
        // Case counts: rgb888 is found, RGB888 is not.
        if (name == known.name) {
            return known.format;
        }
    }
    return std::nullopt;
}

std::string pixelFormatName(PixelFormat format)
{
    for (const FormatName& known : formatNames) {
        if (known.format == format) {
            return known.name;
        }
    }
    return "";
}

std::string depthUnitName(PixelFormat format)
{
    // The shift formats are in the table too, but their names are not units, so they must not
    // reach the lookup.
    return format == PixelFormat::depth1mm || format == PixelFormat::depth100um ? pixelFormatName(format) : "";
}

std::string pixelFormatNames()
{
    std::vector<std::string> names;
    for (const FormatName& known : formatNames) {
        names.emplace_back(known.name);
    }
    return join(names, ", ");
}
