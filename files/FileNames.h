#pragma once

#include <filesystem>
#include <string>

// A name for now in local time: "<prefix>YYYYMMDD-HHMMSS", then "-mmm" when asked, then the ending.
std::string timestampedFileName(const char* prefix, bool withMilliseconds, const char* ending);

// folder/name, or when a file of that name is there folder/name with "-2", "-3", ... before its
// ending, so that nothing is overwritten.
std::filesystem::path freshName(const std::filesystem::path& folder, const std::string& name);

// A camera's URI or name as a part of a file name: letters (of any script), digits, '.' and '_'
// kept, each run of anything else one '-' ("virtualcam://1" gives "virtualcam-1").
std::string fileNamePartOf(const std::string& text);

// A camera's name in the file names of a recording of several cameras: its URI's part (see
// fileNamePartOf); of a recording, the camera's part of its file name
// ("recording-20261218-101010-virtualcam-1.oni" gives "virtualcam-1"), else the name without its ending.
std::string cameraNameInFileName(const std::string& device, bool recording);
