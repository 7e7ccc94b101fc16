/*
 * Maps a request's target to one of the page's files: the page and its script come from memory,
 * the two three.js files are read from disk anew at each request. Any other target, or a file that
 * cannot be opened, gives nothing.
 */
#include "PageFiles.h"

#include "PageContent.h"

#include <fstream>
#include <sstream>

PageFiles::PageFiles(std::string threeFolder) : threeFolder_(std::move(threeFolder)) {}

std::optional<PageFile> PageFiles::at(const std::string& target) const
{
    // "/page.js?v=2" becomes "/page.js"; without a '?' find gives npos and substr keeps the whole
    // target.
    const std::string path = target.substr(0, target.find('?'));
    if (path == "/" || path == "/index.html") {
        return PageFile{pageContent::indexHtml, "text/html; charset=utf-8"};
    }
    if (path == "/page.js") {
        return PageFile{pageContent::pageJs, "text/javascript; charset=utf-8"};
    }
    // libjs-three's own files, by fixed names: no part of the request becomes a path.
    const char* three = path == "/three.min.js"       ? "/build/three.min.js"
                        : path == "/OrbitControls.js" ? "/examples/js/controls/OrbitControls.js"
                                                      : nullptr;
    if (three == nullptr) {
        return std::nullopt;
    }
    std::ifstream in(threeFolder_ + three, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return PageFile{content.str(), "text/javascript; charset=utf-8"};
}
