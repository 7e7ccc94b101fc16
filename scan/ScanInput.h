#pragma once

#include "PointCloud.h"
#include "Scan.h"
#include "SettingsFile.h"

#include <cstdint>

// A frame of a source as a scan takes it: its cloud (in the source's depth units, perhaps
// decimated) in millimetres, its colours, and the intrinsics of its pixels from the source's
// field of view.
ScanFrame scanFrameOf(const CloudFrame& frame, const SourceFacts& facts, std::uint64_t timestampUs);
