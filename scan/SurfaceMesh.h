#pragma once

#include "ScanVolume.h"

#include <opencv2/core.hpp>

#include <vector>

// The surface of a scan's volume as triangles: a vertex in each cell of eight voxels that the
// surface passes through, at the mean of the points where it crosses the cell's edges, and two
// triangles for each voxel edge it crosses, joining the four cells round that edge (surface
// nets). Triangles wind anticlockwise seen from in front of the surface; the normals point out of
// it, towards where the camera was.
struct ScanMesh {
    std::vector<cv::Vec3f> vertices;  // millimetres, the volume's coordinates
    std::vector<cv::Vec3f> normals;   // unit
    std::vector<cv::Vec3b> colors;    // red, green, blue
    std::vector<cv::Vec3i> triangles;
};

ScanMesh extractMesh(const ScanVolume& volume);
