/*
 * Describes a depth source and its view settings as "key: value" lines, and reads the view
 * settings back from such lines. settingsLines puts the source's facts first and the lines of
 * viewLines after them; cloudComments adds one frame's time and index. writeSettingsFile saves
 * lines as a file, and readSettingsFile splits each line and hands it to takeLine, which knows the
 * six keys viewLines writes and passes over others. A key or format changed in viewLines therefore
 * has to change in takeLine too. parseDepthRange reads a range from "near:far" text with the same
 * number parser.
 */
#include "SettingsFile.h"

#include "Intrinsics.h"
#include "PointCloud.h"
#include "SafeFile.h"

#include <opencv2/core/utility.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

std::string metres(double value)
{
    // "inf" is a word numberOf accepts, so an open far limit can be read back.
    return std::isfinite(value) ? cv::format("%.3f", value) : "inf";
}

// As the settings lines name a depth pixel's step: "1 mm", "100 um".
std::string depthUnitOf(double millimetresPerUnit)
{
    // 0.1 mm a unit gives "100 um".
    return millimetresPerUnit == 1.0 ? std::string("1 mm") : cv::format("%g um", millimetresPerUnit * 1000.0);
}

double degrees(double radians)
{
    return radians * 180.0 / CV_PI;
}

std::vector<std::string> viewLines(const ViewSettings& settings, bool colorCamera)
{
    // Without a colour camera the line says "depth", whatever the settings ask for.
    const bool byCamera = colorCamera && settings.colorSource == ColorSource::camera;
    std::vector<std::string> lines{
        "range_m: "
            + (settings.range == DepthRange{}
                   ? "all"
                   : metres(settings.range.nearMetres) + " " + metres(settings.range.farMetres)),
        std::string("color_source: ") + (byCamera ? "camera" : "depth"),
        std::string("colormap: ") + colorMapName(settings.colorMap),
        "decimation: " + (settings.decimation > 1 ? std::to_string(settings.decimation) : "off"),
    };
    if (settings.temporal) {
        lines.push_back("temporal: alpha " + cv::format("%.2f", settings.temporal->alpha) + " threshold_mm "
                        + cv::format("%.1f", settings.temporal->thresholdMillimetres) + " hold_frames "
                        + std::to_string(settings.temporal->holdFrames));
    } else {
        lines.emplace_back("temporal: off");
    }
    lines.push_back("hole_filling: "
                    + (settings.holeFillPixels > 0 ? "max_px " + std::to_string(settings.holeFillPixels) : "off"));
    return lines;
}

std::vector<std::string> wordsOf(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// A number in decimal or exponent notation, "inf" too, and nothing else.
std::optional<double> numberOf(std::string_view word)
{
    double value = 0.0;
    // from_chars ignores the locale, so the decimal point is '.' everywhere. It stops at the first
    // character that doesn't fit, hence the check of `end`: "2m" is refused, not read as 2. NaN is
    // refused because its comparisons are false, which would let it through the callers' range
    // checks.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || std::isnan(value)) {
        return std::nullopt;
    }
    return value;
}

// Empty when the line's value was taken into `settings`; otherwise why not.
std::string takeLine(const std::string& key, const std::string& value, ViewSettings& settings)
{
    const std::vector<std::string> words = wordsOf(value);
    if (key == "range_m") {
        if (words.size() == 1 && words[0] == "all") {
            settings.range = {};
            return {};
        }
        // A wrong count of words or an unreadable number becomes -1, which the check below turns
        // down: "0.5 x" gives far -1, not above near 0.5.
        const double nearLimit = words.size() == 2 ? numberOf(words[0]).value_or(-1.0) : -1.0;
        const double farLimit = words.size() == 2 ? numberOf(words[1]).value_or(-1.0) : -1.0;
        // Equal limits are refused as well, while "0.5 inf" passes as a range without a far end.
        if (nearLimit < 0.0 || farLimit <= nearLimit) {
            return "not a range in metres, near below far";
        }
        settings.range = {nearLimit, farLimit};
    } else if (key == "color_source") {
        // The whole value is compared, not its words, so a trailing space makes it invalid.
        if (value != "camera" && value != "depth") {
            return "neither camera nor depth";
        }
        settings.colorSource = value == "camera" ? ColorSource::camera : ColorSource::depth;
    } else if (key == "colormap") {
        const auto map = colorMapNamed(value);
        if (!map) {
            return "not one of jet, turbo, viridis, gray";
        }
        settings.colorMap = *map;
    } else if (key == "decimation") {
        if (value != "off" && value != "2" && value != "4") {
            return "neither off, 2 nor 4";
        }
        // "off" is stored as 1, and viewLines writes "off" for anything not above 1.
        settings.decimation = value == "off" ? 1 : value == "2" ? 2 : 4;
    } else if (key == "temporal") {
        if (value == "off") {
            settings.temporal.reset();
            return {};
        }
        // -1 for a value that is not there, which no check lets through.
        const bool named =
            words.size() == 6 && words[0] == "alpha" && words[2] == "threshold_mm" && words[4] == "hold_frames";
        const double alpha = named ? numberOf(words[1]).value_or(-1.0) : -1.0;
        const double threshold = named ? numberOf(words[3]).value_or(-1.0) : -1.0;
        const double hold = named ? numberOf(words[5]).value_or(-1.0) : -1.0;
        // hold_frames is parsed as a double, so "2.5" has to be caught by the floor test; the
        // bounds also keep infinity away from the cast to int below.
        if (alpha <= 0.0 || alpha > 1.0 || threshold <= 0.0 || hold < 0.0 || hold > 255.0 || hold != std::floor(hold)) {
            return "not off, nor alpha (0 to 1) threshold_mm (above 0) hold_frames (0 to 255)";
        }
        settings.temporal = TemporalSmoothing{alpha, threshold, static_cast<int>(hold)};
    } else if (key == "hole_filling") {
        if (value == "off") {
            settings.holeFillPixels = 0;
            return {};
        }
        const double pixels = words.size() == 2 && words[0] == "max_px" ? numberOf(words[1]).value_or(-1.0) : -1.0;
        // "max_px 8" passes; 0 doesn't, since no filling is written "off".
        if (pixels < 1.0 || pixels > 64.0 || pixels != std::floor(pixels)) {
            return "not off, nor max_px 1 to 64";
        }
        settings.holeFillPixels = static_cast<int>(pixels);
    }
    // Reached with a value taken or a key not known here. Lines such as "device" or "fov_deg" are
    // thus no error, and a file of settingsLines can be read as it is.
    return {};
}

}  // namespace

std::vector<std::string> settingsLines(const SourceFacts& facts, const ViewSettings& settings)
{
    // Computed before the angles are checked, but used in the lines only when `known` holds.
    const PinholeIntrinsics pinhole = intrinsicsOf({facts.width, facts.height}, facts.hfov, facts.vfov);
    // No file claims intrinsics its source did not give.
    const bool known = isFieldOfViewAngle(facts.hfov) && isFieldOfViewAngle(facts.vfov);
    std::vector<std::string> lines{
        "generator: depth-cloud-viewer " DCV_VERSION,
        "device: " + facts.deviceName,
        facts.recordingFile.empty() ? "uri: " + facts.deviceUri : "recording: " + facts.recordingFile,
        "depth_mode: " + std::to_string(facts.width) + "x" + std::to_string(facts.height) + " @ "
            + std::to_string(facts.fps) + " fps",
        "depth_unit: " + depthUnitOf(facts.millimetresPerUnit),
        "fov_deg: " + (known ? cv::format("%.3f %.3f", degrees(facts.hfov), degrees(facts.vfov)) : "unknown"),
        "intrinsics_px: "
            + (known ? cv::format("fx %.3f fy %.3f cx %.3f cy %.3f", pinhole.fx, pinhole.fy, pinhole.cx, pinhole.cy)
                     : "unknown"),
    };
    for (std::string& line : viewLines(settings, facts.colorCamera)) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> cloudComments(const SourceFacts& facts, const ViewSettings& settings,
                                       std::uint64_t timestampMicroseconds, int frameIndex)
{
    // The frame's own lines come last, so the start is the same for each cloud of one source and
    // settings.
    std::vector<std::string> lines = settingsLines(facts, settings);
    lines.push_back("timestamp_us: " + std::to_string(timestampMicroseconds));
    lines.push_back("frame_index: " + std::to_string(frameIndex));
    return lines;
}

std::optional<DepthRange> parseDepthRange(const std::string& text)
{
    // Exactly one colon is required. Either side may be empty and then keeps DepthRange's default:
    // "0.5:3" sets both limits, ":3" only the far one.
    const auto colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) {
        return std::nullopt;
    }
    DepthRange range;
    const std::string nearText = text.substr(0, colon);
    const std::string farText = text.substr(colon + 1);
    if (!nearText.empty()) {
        const auto value = numberOf(nearText);
        // The near limit has to be finite, whereas the far one may be "inf".
        if (!value || !std::isfinite(*value)) {
            return std::nullopt;
        }
        range.nearMetres = *value;
    }
    if (!farText.empty()) {
        const auto value = numberOf(farText);
        if (!value) {
            return std::nullopt;
        }
        range.farMetres = *value;
    }
    // Checked after both sides are in place, so a single given limit is also compared with the
    // other's default: "3:1" and "2:2" are refused.
    if (range.nearMetres < 0.0 || range.farMetres <= range.nearMetres) {
        return std::nullopt;
    }
    return range;
}

fs::path settingsFileOf(const fs::path& recording)
{
    // replace_extension changes the path it is called on, hence the copy: "a.oni" gives
    // "a.settings".
    fs::path file = recording;
    return file.replace_extension(".settings");
}

std::string writeSettingsFile(const fs::path& file, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + '\n';
    }
    const int error = saveFile(file, text);
    return error == 0 ? std::string() : reasonOf(error);
}

SettingsRead readSettingsFile(const fs::path& file)
{
    SettingsRead read;
    std::error_code error;
    // Having no settings file is not an error: `found` is left unset and no reason is given. The
    // overload with an error code reports failures without throwing.
    if (!fs::is_regular_file(file, error)) {
        return read;
    }
    read.found = true;
    std::ifstream in(file);
    if (!in) {
        read.error = std::strerror(errno);
        return read;
    }
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before any line is skipped, so the number in an error is the line's place in the
        // file.
        ++number;
        // Split at the first ": ", so a value may hold more of them. Lines without one are passed
        // over.
        const auto colon = line.find(": ");
        if (line.empty() || colon == std::string::npos) {
            continue;
        }
        const std::string reason = takeLine(line.substr(0, colon), line.substr(colon + 2), read.settings);
        // Reading stops at the first bad value; what earlier lines set stays in read.settings, so
        // callers need to look at `error` before using it.
        if (!reason.empty()) {
            read.error = "line " + std::to_string(number) + " (" + line + "): " + reason;
            return read;
        }
    }
    return read;
}
