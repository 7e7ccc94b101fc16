/*
 * Turns a folder of recorded images into an ordered list of depth and colour paths without opening
 * an image. sequenceLayoutOf tries the layouts in a fixed order and hands the folder to the one
 * function that fits. An empty search for frameN files means the next layout is tried, while a
 * failed listing ends the search. Numbered layouts get their order from a std::map, the TUM layout
 * from the order of its list lines. No state is kept between calls; failures reach the caller as
 * an empty optional with the reason in error.
 */
#include "SequenceLayout.h"

#include <opencv2/core.hpp>

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace virtualcam {

namespace {

// The files in `folder` whose names match `name`, by the number its first group holds.
std::optional<std::map<long, fs::path>> numberedFiles(const fs::path& folder, const std::regex& name,
                                                      const std::string& prefix, std::string& error)
{
    std::error_code code;
    std::map<long, fs::path> files;
    // The error_code overloads keep a missing or unreadable folder from throwing. A failure to
    // open or to advance sets code and ends the loop, so the check after it covers both cases.
    for (fs::directory_iterator entry(folder, code), end; !code && entry != end; entry.increment(code)) {
        std::smatch match;
        const std::string file = entry->path().filename().string();
        if (std::regex_match(file, match, name)) {
            // The callers' patterns allow at most nine digits, so the largest number is 999999999,
            // which fits even a 32-bit long and keeps std::stol from throwing. The map sorts by
            // value, so 10 comes after 9, where sorting by name would put it before.
            files[std::stol(match[1].str())] = entry->path();
        }
    }
    if (code) {
        error = prefix + "cannot list " + folder.string() + ": " + code.message();
        return std::nullopt;
    }
    return files;
}

std::optional<SequenceLayout> framePairs(const fs::path& folder, const std::map<long, fs::path>& depthFiles)
{
    SequenceLayout layout;
    for (const auto& [number, depth] : depthFiles) {
        // The colour path is built from the number and not looked up on disk, so a pair here does
        // not prove that the colour image exists.
        layout.frames.push_back({depth, folder / ("frame" + std::to_string(number) + "-rgb.png")});
    }
    return layout;
}

// Open3D's camera_intrinsic.json, as far as the fields of view go.
void readIntrinsics(const fs::path& file, SequenceLayout& layout)
{
    std::error_code code;
    // The file is optional: without it, or with unusable values in it, the fields of view stay
    // unset and the sequence is still accepted.
    if (!fs::exists(file, code)) {
        return;
    }
    cv::FileStorage json(file.string(), cv::FileStorage::READ | cv::FileStorage::FORMAT_JSON);
    const double width = json["width"].real();
    const double height = json["height"].real();
    const cv::FileNode matrix = json["intrinsic_matrix"];
    if (!matrix.isSeq() || matrix.size() != 9 || width <= 0.0 || height <= 0.0) {
        return;
    }
    // Elements 0 and 4 lie on the diagonal of a 3x3 matrix, so they are fx and fy whether it is
    // stored by rows or by columns.
    const double fx = matrix[0].real();
    const double fy = matrix[4].real();
    if (fx > 0.0 && fy > 0.0) {
        // Half the image width over the focal length is the tangent of half the angle: width 640
        // and fx 525 give 2 * atan(0.6095), about 1.09 radians.
        layout.hfov = 2.0 * std::atan(width / (2.0 * fx));
        layout.vfov = 2.0 * std::atan(height / (2.0 * fy));
    }
}

std::optional<SequenceLayout> open3dLayout(const fs::path& folder, const std::string& prefix, std::string& error)
{
    const auto depthFiles = numberedFiles(folder / "depth", std::regex("([0-9]{1,9})\\.png"), prefix, error);
    if (!depthFiles) {
        return std::nullopt;
    }
    // An empty map is not a listing error, so numberedFiles leaves error alone and the reason has
    // to be given here.
    if (depthFiles->empty()) {
        error = prefix + "depth/ holds no numbered .png files";
        return std::nullopt;
    }
    const auto colorFiles = numberedFiles(folder / "color", std::regex("([0-9]{1,9})\\.(jpg|png)"), prefix, error);
    if (!colorFiles) {
        return std::nullopt;
    }
    SequenceLayout layout;
    // Pairs go by number, not by spelling, so depth/00001.png finds color/1.jpg. A depth image
    // without a colour image fails the whole sequence, while a colour image without depth is
    // passed over.
    for (const auto& [number, depth] : *depthFiles) {
        const auto color = colorFiles->find(number);
        if (color == colorFiles->end()) {
            error = prefix + "color/ has no image numbered as depth/" + depth.filename().string();
            return std::nullopt;
        }
        layout.frames.push_back({depth, color->second});
    }
    readIntrinsics(folder / "camera_intrinsic.json", layout);
    return layout;
}

struct TimedFile {
    double time = 0.0;
    std::string file;
};

// The "time file" lines of a TUM list; '#' begins a comment.
std::vector<std::vector<std::string>> listLines(const fs::path& file)
{
    // A file that cannot be opened gives no lines rather than an error; tumLayout then ends up
    // with no frames and reports that.
    std::ifstream in(file);
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Splitting on whitespace accepts any run of spaces or tabs between words. A line of
        // blanks alone gives an empty item list, which the callers refuse by its word count.
        std::istringstream words(line);
        std::vector<std::string> items;
        for (std::string word; words >> word;) {
            items.push_back(word);
        }
        lines.push_back(items);
    }
    return lines;
}

std::optional<double> timeOf(const std::string& word)
{
    double value = 0.0;
    const auto [end, fault] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word has to be consumed: "12.5" is a time, "12.5s" is not.
    return fault == std::errc() && end == word.data() + word.size() ? std::optional<double>(value) : std::nullopt;
}

std::optional<std::vector<TimedFile>> timedFiles(const fs::path& list, const std::string& prefix, std::string& error)
{
    std::vector<TimedFile> files;
    for (const auto& words : listLines(list)) {
        const auto time = words.size() == 2 ? timeOf(words[0]) : std::nullopt;
        if (!time) {
            error = prefix + list.filename().string() + " has a line that is not a time and a file";
            return std::nullopt;
        }
        files.push_back({*time, words[1]});
    }
    return files;
}

std::optional<SequenceLayout> tumLayout(const fs::path& folder, const std::string& prefix, std::string& error)
{
    SequenceLayout layout;
    // Replaces the default of 1000 units per metre for both the associations.txt and the two-list
    // branch.
    layout.depthScale = 5000.0;
    std::error_code code;
    if (fs::exists(folder / "associations.txt", code)) {
        for (const auto& words : listLines(folder / "associations.txt")) {
            const bool pair = words.size() == 4 && timeOf(words[0]) && timeOf(words[2]);
            if (!pair) {
                error = prefix + "associations.txt has a line that is not two times and two files";
                return std::nullopt;
            }
            // Only the start of the first file path decides the order. For "1.0 rgb/a.png 1.1
            // depth/b.png" it is false, so depth is words[3] and colour words[1]; with the pairs
            // swapped, the indexes swap too.
            const bool depthFirst = words[1].rfind("depth", 0) == 0;
            layout.frames.push_back({folder / words[depthFirst ? 1 : 3], folder / words[depthFirst ? 3 : 1]});
        }
    } else {
        const auto depths = timedFiles(folder / "depth.txt", prefix, error);
        // Skipped when the depth list failed, so that error keeps the first reason and the single
        // test of colors below covers both lists.
        const auto colors = depths ? timedFiles(folder / "rgb.txt", prefix, error) : std::nullopt;
        if (!colors) {
            return std::nullopt;
        }
        for (const TimedFile& depth : *depths) {
            const TimedFile* nearest = nullptr;
            for (const TimedFile& color : *colors) {
                // The strict comparison keeps the earlier listed image on a tie: for depth at 1.0
                // and colours at 0.5 and 1.5, the one at 0.5 stays. One colour image may serve
                // several depth images, and there is no limit on the time difference.
                if (nearest == nullptr || std::abs(color.time - depth.time) < std::abs(nearest->time - depth.time)) {
                    nearest = &color;
                }
            }
            if (nearest != nullptr) {
                layout.frames.push_back({folder / depth.file, folder / nearest->file});
            }
        }
    }
    // Reached with no frames when a list is missing or holds only comments, as neither counts as a
    // malformed line.
    if (layout.frames.empty()) {
        error = prefix + "lists no depth image with a colour image";
        return std::nullopt;
    }
    readIntrinsics(folder / "camera_intrinsic.json", layout);
    return layout;
}

}  // namespace

std::optional<SequenceLayout> sequenceLayoutOf(const fs::path& folder, const std::string& prefix, std::string& error)
{
    std::error_code code;
    if (!fs::is_directory(folder, code)) {
        error = prefix + "no such folder";
        return std::nullopt;
    }
    const auto depthFiles = numberedFiles(folder, std::regex("frame([0-9]{1,9})-depth\\.png"), prefix, error);
    if (!depthFiles) {
        return std::nullopt;
    }
    if (!depthFiles->empty()) {
        return framePairs(folder, *depthFiles);
    }
    // This test has to come before the one for depth/: a TUM folder usually keeps its images in a
    // depth/ folder too and would otherwise be taken for Open3D's layout.
    if (fs::exists(folder / "associations.txt", code) || fs::exists(folder / "depth.txt", code)) {
        return tumLayout(folder, prefix, error);
    }
    if (fs::is_directory(folder / "depth", code)) {
        return open3dLayout(folder, prefix, error);
    }
    error = prefix + "holds no frameN-depth.png files, no depth/ folder and no associations.txt or depth.txt";
    return std::nullopt;
}

}  // namespace virtualcam
