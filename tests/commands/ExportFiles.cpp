/*
 * Turns the files of an export back into values a test can compare. Both list readers split lines
 * with one helper, and a line with the wrong number of parts is reported as a test failure and
 * skipped, so the lines after it are still read.
 */
#include "ExportFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> fieldsOf(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) {
        fields.push_back(field);
    }
    // std::getline gives no field after a final separator. A row without colour such as "a,0,5,,,"
    // would yield five fields, and this adds the sixth.
    if (!line.empty() && line.back() == separator) {
        fields.emplace_back();
    }
    return fields;
}

}  // namespace

std::vector<ListedFrame> framesListed(const fs::path& folder)
{
    std::ifstream in(folder / "frames.csv");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "file,depth_index,depth_timestamp_us,color_file,color_index,color_timestamp_us");
    std::vector<ListedFrame> frames;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = fieldsOf(line, ',');
        if (fields.size() != 6) {
            ADD_FAILURE() << "frames.csv: " << line;
            continue;
        }
        ListedFrame frame;
        frame.file = fields[0];
        frame.depthIndex = std::stoi(fields[1]);
        frame.depthTimestamp = std::stoull(fields[2]);
        frame.colorFile = fields[3];
        // Without a colour index, both colour values keep their defaults: -1 and no timestamp.
        if (!fields[4].empty()) {
            frame.colorIndex = std::stoi(fields[4]);
            frame.colorTimestamp = std::stoull(fields[5]);
        }
        frames.push_back(frame);
    }
    return frames;
}

std::set<std::string> filesUnder(const fs::path& folder)
{
    std::set<std::string> files;
    std::error_code code;
    // With the error code nothing is thrown here: a missing folder gives an empty set, and an
    // error midway ends the walk with the files found so far.
    for (fs::recursive_directory_iterator entry(folder, code), end; !code && entry != end; entry.increment(code)) {
        if (entry->is_regular_file()) {
            files.insert(fs::relative(entry->path(), folder).string());
        }
    }
    return files;
}

std::vector<TumEntry> tumList(const fs::path& file, std::size_t words)
{
    std::ifstream in(file);
    std::vector<TumEntry> entries;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> items = fieldsOf(line, ' ');
        if (items.size() != words) {
            ADD_FAILURE() << file << ": " << line;
            continue;
        }
        TumEntry entry;
        // Takes time and file in pairs, so `words` must be even: 4 gives two of each.
        for (std::size_t i = 0; i < items.size(); i += 2) {
            entry.times.push_back(items[i]);
            entry.files.push_back(items[i + 1]);
        }
        entries.push_back(entry);
    }
    return entries;
}

std::string contentOf(const fs::path& file)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
