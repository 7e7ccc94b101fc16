#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What an export left, read as a test reads it.

// A line of frames.csv.
struct ListedFrame {
    std::string file;
    int depthIndex = -1;
    std::uint64_t depthTimestamp = 0;
    std::string colorFile;
    int colorIndex = -1;
    std::optional<std::uint64_t> colorTimestamp;
};
// The lines of folder/frames.csv after its header; a line that is not six fields fails the test.
std::vector<ListedFrame> framesListed(const std::filesystem::path& folder);

// Every file under the folder, hidden ones too, by its path from there ("depth/000000.png").
std::set<std::string> filesUnder(const std::filesystem::path& folder);

// A line of a TUM list: "time file" or "time file time file".
struct TumEntry {
    std::vector<std::string> times;
    std::vector<std::string> files;
};
// The lines of the list that are not comments; one of another number of words fails the test.
std::vector<TumEntry> tumList(const std::filesystem::path& file, std::size_t words);

std::string contentOf(const std::filesystem::path& file);
