#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// A scan's surface as a file that mesh tools open: a binary little-endian PLY of vertices (float
// x, y, z, float nx, ny, nz, uchar red, green, blue) and triangles (a uchar count of 3, then three
// int indices), each of `comments` one `comment` line of the header. The file appears complete or
// not at all (see SafeFile).
struct MeshData {
    const std::vector<cv::Vec3f>& vertices;
    const std::vector<cv::Vec3f>& normals;
    const std::vector<cv::Vec3b>& colors;  // red, green, blue
    const std::vector<cv::Vec3i>& triangles;
};

// Empty when the file is there, else why not.
std::string writeMeshPly(const std::string& path, const MeshData& mesh, const std::vector<std::string>& comments);

// The trajectory file beside a scan's mesh: scan-X.ply has scan-X-trajectory.txt.
std::string trajectoryFileOf(const std::string& meshPath);
