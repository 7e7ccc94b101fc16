/*
 * Words a scan's course from start to saved files, one string per event, with no state kept
 * between calls. cv::format is used where a number needs its decimals set, plain joining
 * elsewhere, and this decides how a percent sign is written.
 */
#include "ScanText.h"

#include <opencv2/core.hpp>

namespace message {

std::string scanStarted(double voxelMm)
{
    // %g drops trailing zeros, so 5.0 reads "5" and 2.5 stays "2.5"; %% prints the single % that
    // names the key.
    return cv::format("Scan started at %g mm voxels: 5 stops it, %% saves it", voxelMm);
}

std::string scanStopped(int framesFused)
{
    // Joined without a format string, so the key's % stands single here.
    return "Scan stopped after " + std::to_string(framesFused) + " frames fused: % saves it, 5 starts a new one";
}

std::string trackingLost(int frame)
{
    return "Tracking lost at frame " + std::to_string(frame)
           + ": nothing is fused until a frame lines up with the model again near the last good pose";
}

std::string trackingFound(int frame)
{
    return "Tracking found again at frame " + std::to_string(frame);
}

std::string scanVolumeFull(std::size_t bytes)
{
    // Shifting by 20 divides by 1048576 and rounds down: 1073741824 bytes read "1024 MB".
    return "The scan's volume is full (" + std::to_string(bytes >> 20) + " MB): surfaces seen from now on are left out";
}

std::string scanStatus(int framesFused, int skipped, float pairedShare, float rmsMm, std::size_t voxels,
                       std::size_t bytes, bool lost)
{
    const std::string skippedText = skipped > 0 ? cv::format(" (%d skipped)", skipped) : std::string();
    // While tracking is lost, the paired share and RMS are left out and the warning takes their
    // place. Otherwise the share, 0 to 1, becomes a percentage: 0.92 reads "92 %".
    const std::string tracking =
        lost ? std::string("TRACKING LOST")
             : cv::format("tracking %.0f %% paired, %.1f mm RMS", 100.0 * pairedShare, static_cast<double>(rmsMm));
    // Voxels are counted in decimal millions, 31200000 as "31.2 M", but memory in units of 1048576
    // bytes.
    return cv::format("Scan: %d frames fused", framesFused) + skippedText + ", " + tracking
           + cv::format(", %.1f M voxels, %zu MB", static_cast<double>(voxels) / 1e6, bytes >> 20);
}

std::string scanSaved(const std::string& mesh, std::size_t vertices, std::size_t triangles,
                      const std::string& trajectory)
{
    return "Saved the scan to " + mesh + " (" + std::to_string(vertices) + " vertices, " + std::to_string(triangles)
           + " triangles) and its trajectory to " + trajectory;
}

std::string scanned(int fused, int lost, const std::string& mesh, std::size_t vertices, std::size_t triangles,
                    const std::string& trajectory)
{
    return "Scanned " + std::to_string(fused) + " frames (" + std::to_string(lost) + " lost) into " + mesh + ": "
           + std::to_string(vertices) + " vertices, " + std::to_string(triangles) + " triangles; the trajectory in "
           + trajectory;
}

std::string scanNothingFused(int frames)
{
    return "No frame of the " + std::to_string(frames) + " read lined up to be fused: nothing was written";
}

std::string scanUnwritten(const std::string& error)
{
    return "Could not save the scan: " + error;
}

std::string scanWithoutFieldOfView()
{
    return "The source gives no field of view, so its frames cannot be placed in a scan";
}

std::string scanFailed(const std::string& what)
{
    // The reason lands in mid-sentence, before a semicolon, so it should bring no full stop.
    return "The scan stopped: " + what + "; the model so far stays, to be saved";
}

std::string nothingToSave()
{
    return "Nothing to save: no frame has been fused into the scan";
}

}  // namespace message
