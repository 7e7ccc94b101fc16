/*
 * Writes a scan as two files that name each other, a mesh and the camera's trajectory. saveScan
 * extracts the mesh from the volume and writes it first, then the poses. The outcome comes back in
 * SavedScan, whose error is empty only when both writes succeeded.
 */
#include "ScanSaving.h"

#include "MeshFile.h"
#include "SurfaceMesh.h"
#include "TrajectoryFile.h"

#include <opencv2/core.hpp>

#include <filesystem>

namespace {

const char* const coordinates = "coordinates: the first fused frame's camera, X right, Y up, Z away";

std::vector<std::string> meshComments(const Scan& scan, const std::vector<std::string>& comments,
                                      const std::string& trajectory)
{
    std::vector<std::string> lines = comments;
    lines.emplace_back("unit: 1 mm");
    lines.push_back(cv::format("voxel_mm: %g", scan.volume().settings().voxelMm));
    lines.push_back(cv::format("truncation_mm: %g", scan.volume().settings().truncationMm));
    lines.push_back("frames_fused: " + std::to_string(scan.framesFused()));
    lines.emplace_back(coordinates);
    // Only the file name, so the reference still holds when both files move to another folder
    // together.
    lines.push_back("trajectory: " + std::filesystem::path(trajectory).filename().string());
    return lines;
}

std::vector<std::string> trajectoryComments(const std::vector<std::string>& comments, const std::string& mesh)
{
    std::vector<std::string> lines = comments;
    lines.emplace_back("timestamp tx ty tz qx qy qz qw: seconds, metres, the camera's pose");
    lines.emplace_back(coordinates);
    lines.push_back("mesh: " + std::filesystem::path(mesh).filename().string());
    return lines;
}

}  // namespace

SavedScan saveScan(const Scan& scan, const std::string& meshPath, const std::vector<std::string>& comments)
{
    SavedScan saved;
    saved.mesh = meshPath;
    saved.trajectory = trajectoryFileOf(meshPath);
    const ScanMesh mesh = extractMesh(scan.volume());
    // The counts are set before anything is written, so they are filled in even when a write
    // fails.
    saved.vertices = mesh.vertices.size();
    saved.triangles = mesh.triangles.size();
    saved.error = writeMeshPly(meshPath, {mesh.vertices, mesh.normals, mesh.colors, mesh.triangles},
                               meshComments(scan, comments, saved.trajectory));
    // The path goes in front so that the message tells which of the two files failed; no
    // trajectory is attempted after a failed mesh.
    if (!saved.error.empty()) {
        saved.error = meshPath + ": " + saved.error;
        return saved;
    }
    std::vector<TimedPose> poses;
    for (const ScanPose& pose : scan.trajectory()) {
        poses.push_back({pose.seconds, cv::Affine3d(cv::Matx44d(pose.cameraToModel.matrix))});
    }
    saved.error = writeTrajectory(saved.trajectory, poses, trajectoryComments(comments, meshPath));
    if (!saved.error.empty()) {
        // Without its trajectory the mesh is not the scan that was asked for.
        std::error_code ignored;
        // The error_code overload doesn't throw when the removal fails, so the trajectory's error
        // is still the one reported.
        std::filesystem::remove(meshPath, ignored);
        saved.error = saved.trajectory + ": " + saved.error;
    }
    return saved;
}
