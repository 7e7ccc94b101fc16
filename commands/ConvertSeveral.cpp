#include "ConversionSteps.h"

#include "CameraFacts.h"
#include "CloudPlacement.h"
#include "Console.h"
#include "DeviceText.h"
#include "FileCommandText.h"
#include "FileNames.h"
#include "PrefixedLines.h"
#include "RigText.h"
#include "SafeFile.h"
#include "SceneCameras.h"
#include "SessionText.h"
#include "StartupText.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A frame written: when it was taken and the file that stands for it.
struct TakenFrame {
    std::int64_t time = 0;  // µs since a recording's first frame, or since the run began for a camera
    std::string file;
};

// Writes with another writer each cloud moved to where its camera stands, and notes each frame written.
class PlacedWriter : public FrameWriter {
public:
    // `first`: a recording's first depth timestamp, which its times count from.
    PlacedWriter(std::unique_ptr<FrameWriter> writer, std::optional<cv::Affine3d> place,
                 std::vector<std::string> comments, bool recording, Clock::time_point start,
                 std::optional<std::uint64_t> first)
        : writer_(std::move(writer)),
          place_(place),
          comments_(std::move(comments)),
          recording_(recording),
          start_(start),
          first_(first)
    {
    }

    bool needsCloud() const override { return writer_->needsCloud(); }
    std::optional<FileFault> write(const ConvertedFrame& frame) override
    {
        const std::int64_t time = takenAt(frame);
        ConvertedFrame placed = frame;
        if (place_ && !frame.cloud.cloud.empty()) {
            placed.cloud.cloud = placeCloud(frame.cloud.cloud, *place_);
        }
        placed.comments.insert(placed.comments.end(), comments_.begin(), comments_.end());
        std::optional<FileFault> fault = writer_->write(placed);
        if (!fault) {
            taken_.push_back({time, writer_->lastFile()});
        }
        return fault;
    }
    std::optional<FileFault> finish() override { return writer_->finish(); }
    std::string summary(int written) const override { return writer_->summary(written); }
    std::string faultLine(const FileFault& fault) const override { return writer_->faultLine(fault); }
    std::string lastFile() const override { return writer_->lastFile(); }

    const std::vector<TakenFrame>& taken() const { return taken_; }

private:
    // A recording's own clock says when its frames were taken; cameras' clocks differ, so theirs
    // is when they were read.
    std::int64_t takenAt(const ConvertedFrame& frame)
    {
        if (!recording_) {
            return std::chrono::duration_cast<std::chrono::microseconds>(frame.arrived - start_).count();
        }
        if (!first_) {
            first_ = frame.depthTimestamp;
        }
        return frame.depthTimestamp >= *first_ ? static_cast<std::int64_t>(frame.depthTimestamp - *first_) : 0;
    }

    std::unique_ptr<FrameWriter> writer_;
    std::optional<cv::Affine3d> place_;  // in the camera's own depth units
    std::vector<std::string> comments_;
    bool recording_;
    Clock::time_point start_;
    std::optional<std::uint64_t> first_;
    std::vector<TakenFrame> taken_;
};

// Each device's folder name, as its camera is named in a recording of several; the same name
// twice is told apart by "-2", "-3", ...
std::vector<std::string> folderNames(const std::vector<std::string>& devices)
{
    std::vector<std::string> names;
    for (const std::string& device : devices) {
        std::error_code ignored;
        const std::string name = cameraNameInFileName(device, fs::is_regular_file(device, ignored));
        std::string unique = name;
        for (int n = 2; std::find(names.begin(), names.end(), unique) != names.end(); ++n) {
            unique = name + "-" + std::to_string(n);
        }
        names.push_back(unique);
    }
    return names;
}

// The frame of `taken` nearest to `time`, when one is within `within`.
const TakenFrame* nearest(const std::vector<TakenFrame>& taken, std::int64_t time, std::int64_t within)
{
    const auto after = std::lower_bound(taken.begin(), taken.end(), time,
                                        [](const TakenFrame& frame, std::int64_t at) { return frame.time < at; });
    const TakenFrame* best = nullptr;
    for (auto at : {after, after == taken.begin() ? after : after - 1}) {
        if (at != taken.end() && std::llabs(at->time - time) <= within
            && (best == nullptr || std::llabs(at->time - time) < std::llabs(best->time - time))) {
            best = &*at;
        }
    }
    return best;
}

// frames.csv of the whole folder: a line per frame of the first camera, its time, then the file
// of each camera's frame nearest to it in time, within half the first camera's frame period
// (empty where none is), each in the camera's folder.
std::string framesTakenTogether(const std::vector<std::string>& names, const std::vector<const PlacedWriter*>& writers,
                                int firstFps)
{
    const std::int64_t within = 500000 / std::max(firstFps, 1);
    std::string text = "time_us";
    for (const std::string& name : names) {
        text += "," + name;
    }
    text += "\n";
    for (const TakenFrame& first : writers.front()->taken()) {
        text += std::to_string(first.time);
        for (std::size_t i = 0; i < writers.size(); ++i) {
            const TakenFrame* frame = i == 0 ? &first : nearest(writers[i]->taken(), first.time, within);
            text += "," + (frame != nullptr ? names[i] + "/" + frame->file : std::string());
        }
        text += "\n";
    }
    return text;
}

// What the files of a camera placed by the extrinsics file say of their coordinates.
std::vector<std::string> coordinateComments(const std::string& firstCamera, const std::string& extrinsicsFile)
{
    return {"coordinates: " + firstCamera + "'s", "extrinsics: " + extrinsicsFile};
}

// One of the sources converted at once: where its lines and files go, and how it went.
struct SourceRun {
    SourceRun(const ConversionRequest& asked, const std::string& device, const std::string& name)
        : request(asked),
          out(std::cout, message::cameraPrefix(device)),
          err(std::cerr, message::cameraPrefix(device)),
          console{out, err, false}
    {
        request.device = device;
        request.folder = (fs::path(asked.folder) / name).string();
    }

    ConversionRequest request;
    PrefixedLines out;
    PrefixedLines err;
    ConversionConsole console;
    StartedSource source;
    std::unique_ptr<PlacedWriter> writer;
    int exitCode = 0;
};

// Each run's writer, placing its clouds where the poses put its camera when an extrinsics file is given.
void makeWriters(std::vector<std::unique_ptr<SourceRun>>& runs, const std::vector<CameraPose>& poses,
                 const WriterMaker& makeWriter)
{
    const std::string& extrinsicsFile = runs.front()->request.extrinsicsFile;
    std::vector<AskedCamera> asked;
    for (const auto& run : runs) {
        asked.push_back({run->request.device, run->source.camera.get()});
    }
    const std::vector<std::optional<cv::Affine3d>> places = placesOf(asked, poses, extrinsicsFile, std::cout);
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const StartedSource& source = runs[i]->source;
        const SourceFacts facts = sourceFactsOf(*source.camera);
        std::optional<cv::Affine3d> place;
        std::vector<std::string> comments;
        if (!extrinsicsFile.empty() && (i == 0 || places[i])) {
            const double unit = facts.millimetresPerUnit;
            place = poseInUnits(places[i].value_or(cv::Affine3d::Identity()), unit, unit);
            comments = coordinateComments(runs.front()->request.device, extrinsicsFile);
        }
        const auto& frames = source.recorded;
        const auto first = frames && frames->depthFrames() > 0 ? std::optional<std::uint64_t>(frames->depthTimestamp(0))
                                                               : std::nullopt;
        runs[i]->writer = std::make_unique<PlacedWriter>(makeWriter(source.folder, facts, source.settings), place,
                                                         comments, source.camera->isPlayback(), start, first);
    }
}

// Every run converted, each on a thread of its own, so that the cameras' frames are taken together.
void convertAtOnce(std::vector<std::unique_ptr<SourceRun>>& runs)
{
    std::vector<std::thread> threads;
    for (const auto& run : runs) {
        threads.emplace_back([&run = *run] {
            try {
                run.exitCode = convertStarted(run.source, run.request, *run.writer, run.console);
            } catch (const std::exception& error) {
                printError(run.console.out, message::unexpected(error.what()));
                run.exitCode = 1;
            } catch (...) {
                printError(run.console.out, message::unexpected("an unknown exception"));
                run.exitCode = 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Every camera started is closed, as one alone is, however the conversion ends: the file player
// needs its streams stopped before they go.
struct ClosedAtTheEnd {
    std::vector<std::unique_ptr<SourceRun>>& runs;
    ~ClosedAtTheEnd()
    {
        for (const auto& run : runs) {
            if (run->source.camera) {
                run->source.camera->close();
            }
        }
    }
};

int convertEach(const std::vector<std::string>& devices, const ConversionRequest& request,
                const WriterMaker& makeWriter, const std::vector<CameraPose>& poses)
{
    const std::vector<std::string> names = folderNames(devices);
    std::vector<std::unique_ptr<SourceRun>> runs;
    const ClosedAtTheEnd closing{runs};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        runs.push_back(std::make_unique<SourceRun>(request, devices[i], names[i]));
        if (const int failed = startSource(runs.back()->request, runs.back()->source, runs.back()->console)) {
            return failed;
        }
    }
    makeWriters(runs, poses, makeWriter);
    const int firstFps = sourceFactsOf(*runs.front()->source.camera).fps;
    convertAtOnce(runs);
    std::vector<const PlacedWriter*> writers;
    for (const auto& run : runs) {
        run->source.camera->close();
        writers.push_back(run->writer.get());
    }
    const fs::path list = fs::path(request.folder) / "frames.csv";
    if (const int error = saveFile(list, framesTakenTogether(names, writers, firstFps))) {
        printError(std::cout, message::cannotWriteFile(list.string(), std::strerror(error)));
        return 1;
    }
    printLine(std::cout, message::listedTogether(static_cast<int>(writers.front()->taken().size()),
                                                 static_cast<int>(runs.size()), list.string()));
    for (const auto& run : runs) {
        if (run->exitCode != 0) {
            return run->exitCode;
        }
    }
    return 0;
}

}  // namespace

int convertSeveral(const ConversionRequest& request, const WriterMaker& makeWriter)
{
    std::string libraryError;
    const std::vector<std::string> devices = devicesToOpen(request.devices, request.allDevices, libraryError);
    if (devices.empty()) {
        printError(std::cout, libraryError.empty() ? message::noDevicesFound() : libraryError);
        return 1;
    }
    const std::optional<std::vector<CameraPose>> poses = posesIn(request.extrinsicsFile, std::cout);
    if (!poses) {
        return 1;
    }
    return convertEach(devices, request, makeWriter, *poses);
}
