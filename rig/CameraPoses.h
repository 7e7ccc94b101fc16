#pragma once

#include "CameraChannel.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Writes where each channel stands to `file` under the name of it in `cameras` (its URI, or the
// file it was recorded to), whole or not at all, saying so on `console`.
void writeCameraPoses(const std::filesystem::path& file, const std::vector<std::unique_ptr<CameraChannel>>& channels,
                      const std::vector<std::string>& cameras, std::ostream& console);
