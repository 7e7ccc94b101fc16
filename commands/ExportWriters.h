#pragma once

#include "ConvertFrames.h"
#include "ExportFormat.h"

#include <memory>
#include <string>

// The writer of each export format (see ExportFormat), its files in `folder`. Each also lists the
// frames it wrote in folder/frames.csv, a line per frame: its file, the depth frame's index and
// timestamp, the colour file and the colour frame's index and timestamp (empty without colour).
std::unique_ptr<FrameWriter> makeExportWriter(const ExportOptions& options, const std::string& folder,
                                              const SourceFacts& facts, const ViewSettings& settings);
