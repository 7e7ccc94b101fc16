#pragma once

#include "ConvertFrames.h"

#include <string>

// The program without a window: the request's frames (which frames, and the exit code, as for
// convertFrames), filtered as the view settings say, tracked and fused into a scan at voxels of
// `voxelMm`; at the end, or on a stop signal, its surface saved to `meshFile` with its trajectory
// beside it (see saveScan). Exit 1, and no file, when no frame was fused or the files cannot be written.
int scanFrames(const ConversionRequest& request, const std::string& meshFile, double voxelMm);
