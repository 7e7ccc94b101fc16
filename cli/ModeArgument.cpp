#include "ModeArgument.h"

#include "VideoModeText.h"

#include <charconv>
#include <string>

std::optional<int> parsePositive(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes a leading minus sign, which is no digit.
    if (text.empty() || text.front() == '-' || std::from_chars(text.data(), end, value).ptr != end || value < 1) {
        return std::nullopt;
    }
    return value;
}

std::optional<ModeRequest> parseModeText(std::string_view text)
{
    const auto x = text.find('x');
    const auto at = text.find('@');
    const auto colon = text.find(':');
    if (x == std::string_view::npos || at == std::string_view::npos || at < x
        || (colon != std::string_view::npos && colon < at)) {
        return std::nullopt;
    }
    const auto width = parsePositive(text.substr(0, x));
    const auto height = parsePositive(text.substr(x + 1, at - x - 1));
    // A device may offer 0 frames a second: as fast as it can.
    const std::string_view fpsText = text.substr(at + 1, colon == std::string_view::npos ? colon : colon - at - 1);
    const auto fps = fpsText == "0" ? std::optional<int>(0) : parsePositive(fpsText);
    if (!width || !height || !fps) {
        return std::nullopt;
    }
    ModeRequest request{*width, *height, *fps, std::nullopt};
    if (colon == std::string_view::npos) {
        return request;
    }
    const std::string_view name = text.substr(colon + 1);
    // A format without a name here, by OpenNI2's number.
    request.format = pixelFormatNamed(std::string(name));
    if (const auto number = request.format ? std::nullopt : parsePositive(name)) {
        request.format = static_cast<PixelFormat>(*number);
    }
    return request.format ? std::optional<ModeRequest>(request) : std::nullopt;
}
