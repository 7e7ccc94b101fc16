#pragma once

#include <cstddef>
#include <string>

// A scan's lines: on the console, in the window's overlay, in its files' comments.
namespace message {
// "Scan started at 5 mm voxels: 5 stops it, % saves it"
std::string scanStarted(double voxelMm);
std::string scanStopped(int framesFused);
// "Tracking lost at frame 41: nothing is fused until a frame lines up with the model again"
std::string trackingLost(int frame);
std::string trackingFound(int frame);
// "The scan's volume is full (1024 MB): surfaces seen from now on are left out"
std::string scanVolumeFull(std::size_t bytes);
// "Scan: 120 frames fused (3 skipped), tracking 92 % paired, 1.8 mm RMS, 31.2 M voxels, 480 MB"
std::string scanStatus(int framesFused, int skipped, float pairedShare, float rmsMm, std::size_t voxels,
                       std::size_t bytes, bool lost);
// "Scanned 300 frames (2 lost) into scan.ply: 412031 vertices, 820114 triangles; the trajectory in scan-trajectory.txt"
std::string scanned(int fused, int lost, const std::string& mesh, std::size_t vertices, std::size_t triangles,
                    const std::string& trajectory);
// "Saved the scan to scan-X.ply (412031 vertices, 820114 triangles) and its trajectory to scan-X-trajectory.txt"
std::string scanSaved(const std::string& mesh, std::size_t vertices, std::size_t triangles,
                      const std::string& trajectory);
std::string scanNothingFused(int frames);
std::string scanUnwritten(const std::string& error);
std::string scanWithoutFieldOfView();
std::string nothingToSave();
// "The scan stopped: std::bad_alloc": what stopped it; the model so far stays, to be saved.
std::string scanFailed(const std::string& what);
}  // namespace message
