/*
 * Parses numbers, pixels, places in a recording and video modes from text. The longer forms are
 * split at their separators, and the pieces go to parsePositive or parseWhole, which accept digits
 * only. An empty optional means the text was refused, so the same functions serve both to check an
 * argument and to convert it.
 */
#include "ModeArgument.h"

#include "VideoModeText.h"

#include <charconv>
#include <string>

std::optional<int> parsePositive(std::string_view text)
{
    // Starts at 0 because from_chars leaves it alone when the number does not fit: 3000000000
    // still ends as 0 and fails the value < 1 test.
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes a leading minus sign, which is no digit.
    if (text.empty() || text.front() == '-' || std::from_chars(text.data(), end, value).ptr != end || value < 1) {
        return std::nullopt;
    }
    return value;
}

std::optional<cv::Point> parsePixel(std::string_view text)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    // "0" is a pixel's place too.
    const auto place = [](std::string_view part) -> std::optional<int> {
        return part == "0" ? std::optional<int>(0) : parsePositive(part);
    };
    // The split is at the first comma, so "320,0" gives (320, 0), and "3,4,5" fails because "4,5"
    // is no number. Whether the pixel lies inside an image is not tested here.
    const auto u = place(text.substr(0, comma));
    const auto v = place(text.substr(comma + 1));
    if (!u || !v) {
        return std::nullopt;
    }
    return cv::Point(*u, *v);
}

namespace {

// Digits only, any number of them (0 too).
std::optional<std::int64_t> parseWhole(std::string_view text)
{
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || text.front() == '-' || text.front() == '+') {
        return std::nullopt;
    }
    // A number beyond 64 bits is refused, not read as 0.
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (ptr != end || error != std::errc()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// "1:02:05.25" splits into 1 hour, 2 minutes, 5 seconds and 250 milliseconds: 3,725,250
// milliseconds, returned as 3,725,250,000 microseconds. A text without a colon is a frame's place.
std::optional<SpanPoint> parseSpanPoint(std::string_view text)
{
    if (text.find(':') == std::string_view::npos) {
        const auto frame = parseWhole(text);
        return frame ? std::optional<SpanPoint>({SpanPoint::Kind::frame, *frame}) : std::nullopt;
    }
    // The seconds, with a fraction of up to three digits, after the last colon.
    const auto colon = text.rfind(':');
    const std::string_view secondsText = text.substr(colon + 1);
    const auto dot = secondsText.find('.');
    const auto seconds = parseWhole(secondsText.substr(0, dot));
    std::int64_t milliseconds = 0;
    if (dot != std::string_view::npos) {
        const std::string_view fraction = secondsText.substr(dot + 1);
        const auto digits = parseWhole(fraction);
        if (!digits || fraction.size() > 3) {
            return std::nullopt;
        }
        // Scales by the number of digits: "5" is 500, "25" is 250 and "007" is 7.
        milliseconds = *digits * (fraction.size() == 1 ? 100 : fraction.size() == 2 ? 10 : 1);
    }
    // Minutes, or hours and minutes.
    const std::string_view front = text.substr(0, colon);
    const auto hoursColon = front.find(':');
    const auto minutes = parseWhole(hoursColon == std::string_view::npos ? front : front.substr(hoursColon + 1));
    const auto hours =
        hoursColon == std::string_view::npos ? std::optional<std::int64_t>(0) : parseWhole(front.substr(0, hoursColon));
    // Minutes may pass 59 only when no hours are given: 90:00 is accepted, 1:90:00 is not.
    const bool sixties = hoursColon == std::string_view::npos || (minutes && *minutes < 60);
    if (!seconds || !minutes || !hours || *seconds >= 60 || !sixties || *hours > 1000000 || *minutes > 60000000) {
        return std::nullopt;
    }
    // Cannot overflow, as the limits above keep the hours or the minutes to about 3.6e15
    // microseconds, far below what 64 bits hold.
    const std::int64_t totalMilliseconds = ((*hours * 60 + *minutes) * 60 + *seconds) * 1000 + milliseconds;
    return SpanPoint{SpanPoint::Kind::time, totalMilliseconds * 1000};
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
    // In "640x480@30:1mm" the x is at 3, the @ at 7 and the colon at 10, so the height is 7 - 3 -
    // 1 = 3 characters from 4. The order tested above keeps these unsigned lengths from wrapping
    // round.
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
    // A name goes before a number. The number need not be one that PixelFormat lists.
    if (const auto number = request.format ? std::nullopt : parsePositive(name)) {
        request.format = static_cast<PixelFormat>(*number);
    }
    return request.format ? std::optional<ModeRequest>(request) : std::nullopt;
}
