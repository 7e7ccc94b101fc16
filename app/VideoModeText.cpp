/*
 * Converts video modes to text such as 640x480@30:1mm and back. One table of format names serves
 * modeText, parseModeText and pixelFormatNames, so a format added there is written, read and
 * listed alike. A format outside the table is written as its number, which parseModeText also
 * reads.
 */
#include "VideoModeText.h"

#include <cctype>
#include <cstdlib>

namespace {

struct FormatName {
    OniPixelFormat format;
    const char* name;
};

// Depth by its unit, as the video-mode line writes it; the others by OpenNI2's own names.
const FormatName formatNames[] = {
    {ONI_PIXEL_FORMAT_DEPTH_1_MM, "1mm"},     {ONI_PIXEL_FORMAT_DEPTH_100_UM, "100um"},
    {ONI_PIXEL_FORMAT_SHIFT_9_2, "shift9.2"}, {ONI_PIXEL_FORMAT_SHIFT_9_3, "shift9.3"},
    {ONI_PIXEL_FORMAT_RGB888, "rgb888"},      {ONI_PIXEL_FORMAT_YUV422, "yuv422"},
    {ONI_PIXEL_FORMAT_GRAY8, "gray8"},        {ONI_PIXEL_FORMAT_GRAY16, "gray16"},
    {ONI_PIXEL_FORMAT_JPEG, "jpeg"},          {ONI_PIXEL_FORMAT_YUYV, "yuyv"},
};

}  // namespace

std::optional<int> parsePositive(const std::string& text)
{
    // Nine digits at most keep the value within a 32-bit int, so atoi cannot overflow. Leading
    // zeros pass: "007" gives 7.
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
    }
    const int value = std::atoi(text.c_str());
    return value >= 1 ? std::optional<int>(value) : std::nullopt;
}

std::string modeText(const OniVideoMode& mode)
{
    std::string text = std::to_string(mode.resolutionX) + "x" + std::to_string(mode.resolutionY) + "@"
                       + std::to_string(mode.fps) + ":";
    for (const FormatName& known : formatNames) {
        if (known.format == mode.pixelFormat) {
            return text + known.name;
        }
    }
    return text + std::to_string(mode.pixelFormat);
}

std::optional<ModeRequest> parseModeText(const std::string& text)
{
    const auto x = text.find('x');
    const auto at = text.find('@');
    const auto colon = text.find(':');
    // The separators must come in the order x, @, colon, which also keeps the lengths passed to
    // substr below from going negative. In "640x480@30:1mm" they stand at 3, 7 and 10.
    if (x == std::string::npos || at == std::string::npos || at < x || (colon != std::string::npos && colon < at)) {
        return std::nullopt;
    }
    const auto width = parsePositive(text.substr(0, x));
    const auto height = parsePositive(text.substr(x + 1, at - x - 1));
    // A device may offer 0 frames a second: as fast as it can.
    const std::string fpsText = text.substr(at + 1, colon == std::string::npos ? std::string::npos : colon - at - 1);
    const auto fps = fpsText == "0" ? std::optional<int>(0) : parsePositive(fpsText);
    if (!width || !height || !fps) {
        return std::nullopt;
    }
    ModeRequest request{*width, *height, *fps, std::nullopt};
    // Without a colon the format stays empty, which tells the caller that none was asked for; a
    // colon with nothing after it is refused further down.
    if (colon == std::string::npos) {
        return request;
    }
    const std::string name = text.substr(colon + 1);
    // Names are tried before numbers. The two cannot clash, since each name in the table contains
    // a letter and parsePositive takes digits only.
    for (const FormatName& known : formatNames) {
        if (name == known.name) {
            request.format = known.format;
            return request;
        }
    }
    // A format without a name here, by OpenNI2's number.
    if (const auto number = parsePositive(name)) {
        request.format = static_cast<OniPixelFormat>(*number);
        return request;
    }
    return std::nullopt;
}

std::string pixelFormatNames()
{
    std::string names;
    for (const FormatName& known : formatNames) {
        // The separator is added only once there is a name before it, so the list neither starts
        // nor ends with a comma.
        names += (names.empty() ? "" : ", ") + std::string(known.name);
    }
    return names;
}
