#include "VideoModeText.h"

#include <cctype>
#include <cstdlib>

namespace {

struct FormatName {
    PixelFormat format;
    const char* name;
};

// Depth by its unit, as the video-mode line writes it; the others by OpenNI2's own names.
const FormatName formatNames[] = {
    {PixelFormat::depth1mm, "1mm"},     {PixelFormat::depth100um, "100um"},
    {PixelFormat::shift9_2, "shift9.2"}, {PixelFormat::shift9_3, "shift9.3"},
    {PixelFormat::rgb888, "rgb888"},      {PixelFormat::yuv422, "yuv422"},
    {PixelFormat::gray8, "gray8"},        {PixelFormat::gray16, "gray16"},
    {PixelFormat::jpeg, "jpeg"},          {PixelFormat::yuyv, "yuyv"},
};

}  // namespace

std::optional<int> parsePositive(const std::string& text)
{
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

std::string modeText(const VideoMode& mode)
{
    std::string text = std::to_string(mode.width) + "x" + std::to_string(mode.height) + "@"
                       + std::to_string(mode.fps) + ":";
    for (const FormatName& known : formatNames) {
        if (known.format == mode.format) {
            return text + known.name;
        }
    }
    return text + std::to_string(static_cast<int>(mode.format));
}

std::optional<ModeRequest> parseModeText(const std::string& text)
{
    const auto x = text.find('x');
    const auto at = text.find('@');
    const auto colon = text.find(':');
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
    if (colon == std::string::npos) {
        return request;
    }
    const std::string name = text.substr(colon + 1);
    for (const FormatName& known : formatNames) {
        if (name == known.name) {
            request.format = known.format;
            return request;
        }
    }
    // A format without a name here, by OpenNI2's number.
    if (const auto number = parsePositive(name)) {
        request.format = static_cast<PixelFormat>(*number);
        return request;
    }
    return std::nullopt;
}

std::string pixelFormatNames()
{
    std::string names;
    for (const FormatName& known : formatNames) {
        names += (names.empty() ? "" : ", ") + std::string(known.name);
    }
    return names;
}
