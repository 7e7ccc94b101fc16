#include "FileCommandText.h"

#include <opencv2/core/utility.hpp>

#include <csignal>

namespace {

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

std::string cannotTellFrames()
{
    return "ERROR: Cannot tell how many frames the recording holds";
}

std::string progress(int frame, int total)
{
    return cv::format("frame %d of %d", frame, total);
}

std::string stoppedBySignal(int signal, int written, int total, const std::string& folder)
{
    return "Stopped by " + signalName(signal) + cv::format(" after writing %d of %d files to ", written, total)
           + folder;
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

std::string nothingToRepair(const std::string& file, int frames)
{
    return file + cv::format(" is complete (%d frames); nothing to repair", frames);
}

std::string cannotRepair(const std::string& copy, const std::string& reason)
{
    return "ERROR: Cannot write " + copy + ": " + reason;
}

}  // namespace message
