#pragma once

#include <filesystem>
#include <string>

// A text file of one line per item that grows as items are written (frames.csv, the TUM lists),
// saved whole each time (see SafeFile): at any moment the file on the disk lists items that are
// all there, and is never cut in the middle of a line.
class ListFile {
public:
    ListFile(std::filesystem::path path, std::string header);

    void add(const std::string& line);
    // Empty, or why not. A file unchanged since it was last saved is not written again.
    std::string save();
    // The lines added since it was last saved (all of them, before it was) are forgotten.
    void dropUnsaved();
    const std::filesystem::path& path() const { return path_; }
    std::size_t bytes() const { return content_.size(); }

private:
    std::filesystem::path path_;
    std::string content_;
    std::size_t savedBytes_ = 0;  // of the content last saved
    bool saved_ = false;
};
