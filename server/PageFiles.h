#pragma once

#include <optional>
#include <string>

// The files of our page, as the server hands them out: the page and its script, built into the
// program, and three.js from Debian's libjs-three where it installs them. Nothing else is
// ever read.
struct PageFile {
    std::string content;
    std::string type;  // its Content-Type
};

class PageFiles {
public:
    // `threeFolder`: where libjs-three's files are.
    explicit PageFiles(std::string threeFolder = "/usr/share/javascript/three");
    // The file at `target` (the request's path, a query left out), or nothing: 404.
    std::optional<PageFile> at(const std::string& target) const;

private:
    std::string threeFolder_;
};
