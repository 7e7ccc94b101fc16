/*
 * Keeps the whole text in memory and rewrites the file from it on save; savedBytes_ marks where
 * the unsaved lines begin.
 */
#include "ListFile.h"

#include "SafeFile.h"

#include <algorithm>

ListFile::ListFile(std::filesystem::path path, std::string header)
    : path_(std::move(path)), content_(std::move(header)), savedBytes_(content_.size())
{
}

void ListFile::add(const std::string& line)
{
    content_ += line;
    content_ += '\n';
    saved_ = false;
}

std::string ListFile::save()
{
    if (saved_) {
        return {};
    }
    if (const int error = saveFile(path_, content_)) {
        return reasonOf(error);
    }
    saved_ = true;
    savedBytes_ = content_.size();
    return {};
}

void ListFile::dropUnsaved()
{
    // savedBytes_ starts at the header's length, so the header survives even before a first save.
    content_.resize(std::min(savedBytes_, content_.size()));
    saved_ = false;
}
