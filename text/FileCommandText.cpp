/*
 * Builds the wording for commands that export, list and repair recordings, and hands each text
 * back as a string without printing it. The functions keep no state and can be called in any
 * order. Complete failure messages begin with "ERROR: ", while a few functions give only a reason,
 * to be set into a longer sentence. File and folder names are joined on with + and never become
 * part of a format string, so a percent sign in a path stays as it is.
 */
#include "FileCommandText.h"

#include "Join.h"

#include <opencv2/core/utility.hpp>

#include <cmath>
#include <csignal>

namespace {

// The default is worded to fit the same sentence as the names: "Stopped by a signal after 3 of 10
// frames".
std::string signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

}  // namespace

namespace message {

std::string cameraNeedsFrames()
{
    return "ERROR: A camera needs --frames N";
}

std::string cannotWriteTo(const std::string& folder, const std::string& reason)
{
    return "ERROR: Cannot write to " + folder + ": " + reason;
}

std::string noFrameCame(int seconds, int written, int total)
{
    return cv::format("ERROR: No frame came for %d seconds after frame %d of %d", seconds, written, total);
}

std::string passedOver(int frame, int total)
{
    return cv::format("Passed over frame %d of %d: its depth cannot be read", frame, total);
}

std::string spanOfACamera()
{
    return "ERROR: --from and --to take a part of a recording, not of a camera";
}

std::string cannotTellFrames()
{
    return "ERROR: Cannot tell how many frames the recording holds";
}

std::string progress(int frame, int total)
{
    return cv::format("frame %d of %d", frame, total);
}

// Expects frame between 0 and total: outside that range one of the two repeat counts goes
// negative, which std::string takes as a huge length. A negative secondsLeft means the time is
// unknown and leaves it out.
std::string progressBar(int frame, int total, double framesPerSecond, double secondsLeft)
{
    const int width = 30;
    // Multiplies before dividing, as frame / total alone would be 0 until the end: 50 of 200 gives
    // 1500 / 200 = 7 marks. A total of 0 draws an empty bar.
    const int filled = total > 0 ? static_cast<int>(static_cast<long>(frame) * width / total) : 0;
    std::string bar = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
    bar += cv::format("frame %d of %d, %.1f frames/s", frame, total, framesPerSecond);
    if (secondsLeft >= 0.0) {
        // Rounded before it is split, so 59.6 shows as 1:00 and not 0:60; 3725 shows as 1:02:05.
        const long left = std::lround(secondsLeft);
        bar += left >= 3600 ? cv::format(", %ld:%02ld:%02ld left", left / 3600, left / 60 % 60, left % 60)
                            : cv::format(", %ld:%02ld left", left / 60, left % 60);
    }
    return bar;
}

std::string recordingGrowing(const std::string& file, std::uintmax_t bytes)
{
    return file + cv::format(", %.1f MB", static_cast<double>(bytes) / 1e6);
}

// An empty folder selects the wording that counts frames and names no destination.
std::string stoppedBySignal(int signal, int written, int total, const std::string& folder)
{
    if (folder.empty()) {
        return "Stopped by " + signalName(signal) + cv::format(" after %d of %d frames", written, total);
    }
    return "Stopped by " + signalName(signal) + cv::format(" after writing %d of %d files to ", written, total)
           + folder;
}

std::string exported(int frames, const std::string& format, const std::string& folder)
{
    return cv::format("Exported %d frames as %s to ", frames, format.c_str()) + folder;
}

std::string listedTogether(int frames, int cameras, const std::string& file)
{
    return cv::format("Listed %d frames of %d cameras taken together in ", frames, cameras) + file;
}

std::string cannotWriteFile(const std::string& file, const std::string& reason)
{
    return "ERROR: Cannot write " + file + ": " + reason;
}

// Only a reason, without prefix or capital, to follow other words.
std::string noFieldOfView()
{
    return "the source gives no field of view to work its intrinsics out from";
}

// "its" needs the caller to name the frame or file first.
std::string timestampNotAfter()
{
    return "its timestamp is not after the previous depth frame's, and the TUM layout names files by their time";
}

std::string settingsApplied(const std::string& file)
{
    return "Using the view settings of " + file;
}

std::string settingsUnreadable(const std::string& file, const std::string& reason)
{
    return "ERROR: Cannot use the view settings of " + file + ": " + reason
           + " (--ignore-settings converts without them)";
}

std::string repaired(const std::string& file, int frames, const std::string& copy)
{
    return "Repaired " + file + cv::format(": %d whole frames in ", frames) + copy;
}

std::string repairedCameras(const std::string& file, const std::vector<std::string>& copies)
{
    return "Wrote each camera of " + file + " to " + join(copies, ", ");
}

std::string nothingToRepair(const std::string& file, int frames)
{
    return file + cv::format(" is complete (%d frames); nothing to repair", frames);
}

std::string cannotRepair(const std::string& copy, const std::string& reason)
{
    return "ERROR: Cannot write " + copy + ": " + reason;
}

}  // namespace message
