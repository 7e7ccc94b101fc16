#include "SaveClouds.h"

#include "CloudFile.h"
#include "DepthCamera.h"
#include "PointCloud.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A device that sends nothing for this long is taken to have stopped.
constexpr int silenceLimitMs = 5000;
// Depth frames kept waiting for a colour frame at least as new; beyond them a camera whose colour
// clock lags behind gets the newest colour there is.
constexpr std::size_t maxWaitingDepth = 2;

std::string frameFileName(int number)
{
    std::ostringstream name;
    name << "frame-" << std::setw(6) << std::setfill('0') << number << ".ply";
    return name.str();
}

// The folder exists, made when missing, and takes new files.
bool prepareFolder(const fs::path& folder, std::string& error)
{
    if (folder.empty()) {
        error = "no folder named";
        return false;
    }
    std::error_code code;
    fs::create_directories(folder, code);
    if (code) {
        error = code.message();
        return false;
    }
    const fs::path probe = folder / ".depth-cloud-viewer-probe";
    if (!std::ofstream(probe)) {
        error = std::strerror(errno);
        return false;
    }
    fs::remove(probe, code);
    return true;
}

// "frame k of N" on standard error: rewritten in place on a terminal, a line each otherwise.
class Progress {
public:
    explicit Progress(int total) : total_(total), inPlace_(isatty(STDERR_FILENO) == 1) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress()
    {
        if (inPlace_ && shown_) {
            std::cerr << std::endl;
        }
    }

    void show(int frame)
    {
        std::cerr << (inPlace_ ? "\r" : "") << "frame " << frame << " of " << total_;
        if (inPlace_) {
            std::cerr << std::flush;
        } else {
            std::cerr << std::endl;
        }
        shown_ = true;
    }

private:
    int total_;
    bool inPlace_;
    bool shown_ = false;
};

std::uint64_t timeBetween(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : b - a;
}

struct TimedImage {
    cv::Mat image;  // owns its pixels
    std::uint64_t timestamp = 0;
};

// Writes the numbered files in turn.
class CloudWriter {
public:
    CloudWriter(fs::path folder, int total) : folder_(std::move(folder)), progress_(total) {}

    int written() const { return written_; }

    bool write(const cv::Mat& cloudImage, const cv::Mat& colorImage)
    {
        const std::string file = (folder_ / frameFileName(written_ + 1)).string();
        std::string error;
        if (writeCloudPly(file, cloudImage, colorImage, error) < 0) {
            std::cout << "ERROR: Cannot save the cloud to " << file << ": " << error << std::endl << std::endl;
            return false;
        }
        ++written_;
        progress_.show(written_);
        return true;
    }

private:
    fs::path folder_;
    Progress progress_;
    int written_ = 0;
};

// Each depth frame goes out with the colour frame nearest to it in time, so a depth frame waits
// for the first colour frame at least as new; a recording's streams each hold their frames in
// the order they arrived, not always a depth frame and then its colour frame.
int writeFrames(DepthCamera& camera, const fs::path& folder, int frames)
{
    const bool recording = camera.isPlayback();
    int total = frames;
    int colorsInFile = -1;
    if (recording) {
        const int depthInFile = camera.recordedFrames(DepthCamera::Sensor::depth);
        if (depthInFile < 0) {
            std::cout << "ERROR: Cannot tell how many frames the recording holds" << std::endl << std::endl;
            return 1;
        }
        total = frames > 0 ? std::min(frames, depthInFile) : depthInFile;
        colorsInFile = camera.recordedFrames(DepthCamera::Sensor::color);
    }
    const cv::Size depthSize(camera.depthVideoMode().resolutionX, camera.depthVideoMode().resolutionY);

    CloudWriter writer(folder, total);
    std::deque<TimedImage> waitingDepth;
    std::optional<TimedImage> previousColor;
    int colorsRead = 0;
    cv::Mat colorImage;
    const auto writeDepth = [&](const TimedImage& depth, const cv::Mat& color) {
        const cv::Mat cloudImage = convertDepthToPointCloud(depth.image, camera);
        if (color.empty()) {
            colorFromDepth(depth.image, camera.depthMillimetresPerUnit(), colorImage);
            return writer.write(cloudImage, colorImage);
        }
        return writer.write(cloudImage, color);
    };

    while (writer.written() < total) {
        const bool colorsOver = !camera.colorEnabled() || (recording && colorsRead >= colorsInFile);
        while (!waitingDepth.empty() && (colorsOver || waitingDepth.size() > maxWaitingDepth)) {
            if (!writeDepth(waitingDepth.front(), previousColor ? previousColor->image : cv::Mat())) {
                return 1;
            }
            waitingDepth.pop_front();
        }
        if (writer.written() >= total) {
            break;
        }

        const auto ready = camera.waitForFrame(silenceLimitMs);
        if (!ready) {
            std::cout << "ERROR: No frame came for " << silenceLimitMs / 1000 << " seconds after frame "
                      << writer.written() << " of " << total << std::endl
                      << std::endl;
            return 1;
        }
        if (*ready == DepthCamera::Sensor::depth) {
            if (auto depth = camera.readDepth()) {
                // Held by the camera only until its next depth read.
                waitingDepth.push_back({depth->image.clone(), depth->timestamp});
            }
            continue;
        }
        auto color = camera.readColor();
        if (!color) {
            continue;
        }
        ++colorsRead;
        TimedImage next{cv::Mat(), color->timestamp};
        colorFromColorFrame(color->image, next.image);
        fitColorToDepth(next.image, depthSize);
        while (!waitingDepth.empty() && waitingDepth.front().timestamp <= next.timestamp && writer.written() < total) {
            const std::uint64_t at = waitingDepth.front().timestamp;
            const bool previousNearer =
                previousColor && timeBetween(at, previousColor->timestamp) < timeBetween(at, next.timestamp);
            if (!writeDepth(waitingDepth.front(), previousNearer ? previousColor->image : next.image)) {
                return 1;
            }
            waitingDepth.pop_front();
        }
        previousColor = std::move(next);
    }
    return 0;
}

int startAndSave(const std::string& folder, int frames, const std::string& device, const std::string& usage)
{
    DepthCamera camera;
    if (!camera.initialize() || !camera.openDevice(device.empty() ? nullptr : device.c_str())) {
        return 1;
    }
    if (!camera.isPlayback() && frames == 0) {
        std::cerr << "ERROR: A camera needs --frames N\n\n" << usage;
        return 2;
    }
    std::string error;
    if (!prepareFolder(folder, error)) {
        std::cout << "ERROR: Cannot write to " << folder << ": " << error << std::endl << std::endl;
        return 1;
    }
    if (!camera.createDepthStream()) {
        return 1;
    }
    camera.createColorStream();
    // Before the streams start, or the player hands on its first frames at the recorded pace.
    if (camera.isPlayback() && !camera.playEachFrameOnce()) {
        std::cout << "ERROR: Cannot play the recording frame by frame" << std::endl << std::endl;
        return 1;
    }
    if (!camera.start()) {
        return 1;
    }
    const int exitCode = writeFrames(camera, folder, frames);
    camera.close();
    return exitCode;
}

}  // namespace

int saveClouds(const std::string& folder, int frames, const std::string& device, const std::string& usage)
{
    try {
        return startAndSave(folder, frames, device, usage);
    } catch (const std::exception& error) {
        std::cout << "ERROR: " << error.what() << std::endl << std::endl;
        return 1;
    }
}
