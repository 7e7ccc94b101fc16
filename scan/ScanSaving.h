#pragma once

#include "Scan.h"

#include <cstddef>
#include <string>
#include <vector>

// A scan saved as two files: its surface (see writeMeshPly) and beside it, named by
// trajectoryFileOf, the pose of every frame fused (see writeTrajectory). Both are there whole, or
// neither is and `error` says which and why ("scan.ply: No space left on device").
struct SavedScan {
    std::string error;
    std::string mesh;
    std::string trajectory;
    std::size_t vertices = 0;
    std::size_t triangles = 0;
};

// `comments` say where the frames came from; the files add the unit, the voxel size and the coordinates.
SavedScan saveScan(const Scan& scan, const std::string& meshPath, const std::vector<std::string>& comments);
