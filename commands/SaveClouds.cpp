#include "SaveClouds.h"

#include "CameraFacts.h"
#include "CloudFile.h"
#include "Console.h"
#include "DepthCamera.h"
#include "FileCommandText.h"
#include "PointCloud.h"
#include "SessionText.h"
#include "SettingsFile.h"
#include "StartupText.h"
#include "StopSignals.h"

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

// The folder exists, made when missing, and takes new files. Empty, or why not.
std::string prepareFolder(const fs::path& folder)
{
    if (folder.empty()) {
        return "no folder named";
    }
    std::error_code code;
    fs::create_directories(folder, code);
    if (code) {
        return code.message();
    }
    const fs::path probe = folder / ".depth-cloud-viewer-probe";
    if (!std::ofstream(probe)) {
        return std::strerror(errno);
    }
    fs::remove(probe, code);
    return {};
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
        if (inPlace_) {
            std::cerr << '\r' << message::progress(frame, total_) << std::flush;
        } else {
            printLine(std::cerr, message::progress(frame, total_));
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
    int frameIndex = 0;
};

// Writes the numbered files in turn. Each depth frame goes out with the colour frame nearest to
// it in time, so a depth frame waits for the first colour frame at least as new; a recording's
// streams each hold their frames in the order they arrived, not always a depth frame and then its
// colour frame.
class CloudWriter {
public:
    CloudWriter(DepthCamera& camera, fs::path folder, int total, ViewSettings settings)
        : camera_(camera),
          folder_(std::move(folder)),
          total_(total),
          progress_(total),
          settings_(settings),
          facts_(sourceFactsOf(camera))
    {
    }

    bool done() const { return written_ >= total_; }
    int written() const { return written_; }

    void takeDepth(const FrameImage& depth)
    {
        waitingDepth_.push_back({depth.image.clone(), depth.timestamp, depth.frameIndex});
    }

    // Writes the depth frames the colour frame is the nearest for; it is then the previous one.
    bool takeColor(const FrameImage& color)
    {
        TimedImage next{cv::Mat(), color.timestamp};
        colorFromColorFrame(color.image, next.image);
        while (!waitingDepth_.empty() && waitingDepth_.front().timestamp <= next.timestamp && !done()) {
            const std::uint64_t at = waitingDepth_.front().timestamp;
            const bool previousNearer =
                previousColor_ && timeBetween(at, previousColor_->timestamp) < timeBetween(at, next.timestamp);
            if (!writeFirstWaiting(previousNearer ? previousColor_->image : next.image)) {
                return false;
            }
        }
        previousColor_ = std::move(next);
        return true;
    }

    // Depth frames that no colour frame will come for (all, when `colorsOver`) go with the previous one.
    bool writeOverdue(bool colorsOver)
    {
        while (!waitingDepth_.empty() && !done() && (colorsOver || waitingDepth_.size() > maxWaitingDepth)) {
            if (!writeFirstWaiting(previousColor_ ? previousColor_->image : cv::Mat())) {
                return false;
            }
        }
        return true;
    }

private:
    bool writeFirstWaiting(const cv::Mat& color)
    {
        const TimedImage& depth = waitingDepth_.front();
        const CloudFrame frame =
            makeCloudFrame(depth.image, color, camera_.depthMillimetresPerUnit(), camera_, settings_, temporal_);
        const std::vector<std::string> comments = cloudComments(facts_, settings_, depth.timestamp, depth.frameIndex);
        waitingDepth_.pop_front();
        const std::string file = (folder_ / frameFileName(written_ + 1)).string();
        const CloudWrite write = writeCloudPly(file, frame.cloud, frame.color, comments);
        if (!write.error.empty()) {
            printError(std::cout, message::cannotSave(file, write.error));
            return false;
        }
        ++written_;
        progress_.show(written_);
        return true;
    }

    DepthCamera& camera_;
    fs::path folder_;
    int total_;
    Progress progress_;
    int written_ = 0;
    ViewSettings settings_;
    SourceFacts facts_;
    TemporalState temporal_;
    std::deque<TimedImage> waitingDepth_;
    std::optional<TimedImage> previousColor_;
};

int writeFrames(DepthCamera& camera, const fs::path& folder, int frames, const ViewSettings& settings)
{
    const bool recording = camera.isPlayback();
    int total = frames;
    int colorsInFile = 0;
    if (recording) {
        const std::optional<int> depthInFile = camera.recordedFrames(DepthCamera::Sensor::depth);
        if (!depthInFile) {
            printError(std::cout, message::cannotTellFrames());
            return 1;
        }
        total = frames > 0 ? std::min(frames, *depthInFile) : *depthInFile;
        colorsInFile = camera.recordedFrames(DepthCamera::Sensor::color).value_or(0);
    }

    CloudWriter writer(camera, folder, total, settings);
    int colorsRead = 0;
    while (!writer.done()) {
        // Each file is whole once written, so a stop signal ends the run between two of them.
        if (const int signal = stopSignal(); signal != 0) {
            printLine(std::cout, message::stoppedBySignal(signal, writer.written(), total, folder.string()));
            return exitCodeForSignal(signal);
        }
        const bool colorsOver = !camera.colorEnabled() || (recording && colorsRead >= colorsInFile);
        if (!writer.writeOverdue(colorsOver)) {
            return 1;
        }
        if (writer.done()) {
            break;
        }
        const auto ready = camera.waitForFrame(silenceLimitMs);
        if (!ready) {
            printError(std::cout, message::noFrameCame(silenceLimitMs / 1000, writer.written(), total));
            return 1;
        }
        if (*ready == DepthCamera::Sensor::depth) {
            if (auto depth = camera.readDepth()) {
                writer.takeDepth(*depth);
            }
        } else if (auto color = camera.readColor()) {
            ++colorsRead;
            if (!writer.takeColor(*color)) {
                return 1;
            }
        }
    }
    return 0;
}

// That a recording ends early is said once its frames are written.
std::optional<StartNote> takeEndsEarly(StartReport& report)
{
    const auto at = std::find_if(report.notes.begin(), report.notes.end(),
                                 [](const StartNote& note) { return note.step == StartStep::recordingEndsEarly; });
    if (at == report.notes.end()) {
        return std::nullopt;
    }
    const StartNote note = *at;
    report.notes.erase(at);
    return note;
}

// The settings a recording was seen with, when the record key left them beside it, under those
// of the command line; nothing when its file cannot be used, after saying why.
std::optional<ViewSettings> settingsFor(const DepthCamera& camera, const std::string& device, const SaveSettings& asked)
{
    ViewSettings settings;
    if (camera.isPlayback() && !asked.ignoreSettingsFile) {
        const fs::path file = settingsFileOf(device);
        const SettingsRead read = readSettingsFile(file);
        if (!read.error.empty()) {
            printError(std::cout, message::settingsUnreadable(file.string(), read.error));
            return std::nullopt;
        }
        if (read.found) {
            printLine(std::cout, message::settingsApplied(file.string()));
            settings = read.settings;
        }
    }
    return applyViewOptions(asked.view, settings);
}

int startAndSave(const std::string& folder, int frames, const std::string& device, const std::string& usage,
                 StartOptions options, const SaveSettings& asked)
{
    DepthCamera camera;
    options.playEachFrameOnce = true;
    StartReport report = camera.start(device, options);
    if (printStartUsageError(std::cerr, report, usage)) {
        return 2;
    }
    const std::optional<StartNote> endsEarly = takeEndsEarly(report);
    if (!camera.deviceOpen()) {
        printStartReport(std::cout, report, camera.depthMode());
        return 1;
    }
    // Whether the device is a recording is known only once it is open: the file driver knows a
    // recording by its content.
    if (!camera.isPlayback() && frames == 0) {
        printError(std::cerr, message::cameraNeedsFrames());
        std::cerr << usage;
        return 2;
    }
    if (const std::string error = prepareFolder(folder); !error.empty()) {
        printError(std::cout, message::cannotWriteTo(folder, error));
        return 1;
    }
    printStartReport(std::cout, report, camera.depthMode());
    if (!report.started) {
        return 1;
    }
    const std::optional<ViewSettings> settings = settingsFor(camera, device, asked);
    if (!settings) {
        return 1;
    }
    const int exitCode = writeFrames(camera, folder, frames, *settings);
    camera.close();
    if (exitCode == 0 && endsEarly) {
        printLine(std::cout, message::endsEarly(device, endsEarly->frames));
    }
    return exitCode;
}

}  // namespace

int saveClouds(const std::string& folder, int frames, const std::string& device, const std::string& usage,
               const StartOptions& camera, const SaveSettings& settings)
{
    try {
        return startAndSave(folder, frames, device, usage, camera, settings);
    } catch (const std::exception& error) {
        printError(std::cout, message::unexpected(error.what()));
        return 1;
    }
}
