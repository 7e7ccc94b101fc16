#pragma once

#include <string>
#include <utility>
#include <vector>

// Variables set for a child process, or for the library in a test's own process, as name and value.
using Environment = std::vector<std::pair<std::string, std::string>>;
