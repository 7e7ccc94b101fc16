/*
 * Builds and takes apart the pieces of file names: a local-time stamp, a number that tells a new
 * file from an existing one, and a camera's name cut down to characters that suit a file name.
 * cameraNameInFileName passes its result through fileNamePartOf, whether it starts from a URI or
 * from a recording's file name.
 */
#include "FileNames.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <regex>
#include <sstream>

std::string timestampedFileName(const char* prefix, bool withMilliseconds, const char* ending)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    std::ostringstream name;
    name << prefix << std::put_time(&local, "%Y%m%d-%H%M%S");
    if (withMilliseconds) {
        // The remainder comes from the same `now` as the seconds, so both parts name one instant.
        const auto milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        // Padded to three digits: 7 ms gives "-007", which keeps names in time order when sorted
        // as text.
        name << '-' << std::setw(3) << std::setfill('0') << milliseconds;
    }
    name << ending;
    return name.str();
}

// Two saves within a millisecond, or two recordings within a second, would otherwise share a name.
std::filesystem::path freshName(const std::filesystem::path& folder, const std::string& name)
{
    const std::filesystem::path first = folder / name;
    std::filesystem::path candidate = first;
    std::error_code error;
    for (int n = 2; std::filesystem::exists(candidate, error); ++n) {
        // Built from `first`, not from the last candidate, so the numbers don't pile up: "a.png",
        // "a-2.png", "a-3.png".
        candidate = folder / (first.stem().string() + "-" + std::to_string(n) + first.extension().string());
    }
    return candidate;
}

std::string fileNamePartOf(const std::string& text)
{
    std::string part;
    for (const char c : text) {
        // Bytes of UTF-8's letters beyond ASCII are kept as they are.
        const bool kept = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_'
                          || static_cast<unsigned char>(c) > 0x7F;
        if (kept) {
            part += c;
        } else if (!part.empty() && part.back() != '-') {
            part += '-';
        }
    }
    // A leading run adds no '-' above, but a trailing one does: "cam//" is "cam-" until here.
    while (!part.empty() && part.back() == '-') {
        part.pop_back();
    }
    return part.empty() ? "camera" : part;
}

std::string cameraNameInFileName(const std::string& device, bool recording)
{
    if (!recording) {
        return fileNamePartOf(device);
    }
    // A recording of several cameras names each file after the whole recording's name.
    static const std::regex ofSeveral(R"(recording-\d{8}-\d{6}(-\d+)?-(.+))");
    // The optional number in the pattern is one freshName may have added:
    // "recording-20261218-101010-2-virtualcam-1" still gives "virtualcam-1".
    const std::string stem = std::filesystem::path(device).stem().string();
    std::smatch match;
    return fileNamePartOf(std::regex_match(stem, match, ofSeveral) ? match[2].str() : stem);
}
