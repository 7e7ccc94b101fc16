#include "ConvertFrames.h"

#include "ConversionSteps.h"

#include "CameraFacts.h"
#include "Console.h"
#include "FileCommandText.h"
#include "FrameConverter.h"
#include "FramePairing.h"
#include "InfraredImage.h"
#include "RecordedFrames.h"
#include "SessionText.h"
#include "StartupText.h"
#include "StopSignals.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unordered_map>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A device that sends nothing for this long is taken to have stopped.
constexpr int silenceLimitMs = 5000;
// A recording played frame by frame hands each frame on at once: after this long the file player
// has stopped, or has only damaged frames left. With whole frames still to come, a busy machine
// may be holding it back, and it is waited for as long as a device.
constexpr int recordingSilenceMs = 2000;

// Where each depth frame of a recording is among them, by its timestamp, as its file has them;
// none when the file cannot be read so.
std::unordered_map<std::uint64_t, int> placesIn(const std::optional<RecordedFrames>& frames)
{
    std::unordered_map<std::uint64_t, int> places;
    for (int place = 0; frames && place < frames->depthFrames(); ++place) {
        places.emplace(frames->depthTimestamp(place), place);
    }
    return places;
}

// OpenNI2's file player passes over a frame it cannot read: those after the last one handed on,
// said so, when none of them can be read from the file either.
bool passedOverTheRest(const std::optional<RecordedFrames>& frames, int lastPlace, std::ostream& out)
{
    if (!frames || lastPlace < 0) {
        return false;
    }
    for (int place = lastPlace + 1; place < frames->depthFrames(); ++place) {
        if (frames->depth(place)) {
            return false;
        }
    }
    for (int place = lastPlace + 1; place < frames->depthFrames(); ++place) {
        printLine(out, message::passedOver(place + 1, frames->depthFrames()));
    }
    return true;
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

// The depth frames to read: all of a recording's, or a camera's `frames`; nothing when a
// recording's count cannot be told.
std::optional<int> framesToRead(DepthCamera& camera, int frames)
{
    if (!camera.isPlayback()) {
        return frames;
    }
    return camera.recordedFrames(DepthCamera::Sensor::depth);
}

bool finished(FrameWriter& writer, std::ostream& out)
{
    if (const std::optional<FileFault> fault = writer.finish()) {
        printError(out, writer.faultLine(*fault));
        return false;
    }
    return true;
}

// An infrared frame as the grey that colours the points (the same in either channel order).
std::optional<FrameImage> infraredAsGrey(std::optional<FrameImage> infrared)
{
    if (infrared) {
        cv::Mat grey;
        colorFromInfrared(infrared->image, infraredSpanOf(infrared->image), grey);
        infrared->image = grey;
    }
    return infrared;
}

// Each frame's files are whole once written, so a stop signal ends the run between two of them:
// the exit code once the lists are saved; nothing without a signal.
std::optional<int> stoppedBySignal(FrameWriter& writer, const FrameConverter& converter, const std::string& folder,
                                   std::ostream& out)
{
    const int signal = stopSignal();
    if (signal == 0) {
        return std::nullopt;
    }
    if (!finished(writer, out)) {
        return 1;
    }
    printLine(out, message::stoppedBySignal(signal, converter.written(), converter.expected(), folder));
    return exitCodeForSignal(signal);
}

// Reads the frame that is ready into the pairing; false when a colour frame cannot be paired.
bool takeReady(DepthCamera& camera, DepthCamera::Sensor ready, DepthCamera::Sensor second, FramePairing& pairing,
               int& colorsRead)
{
    if (ready == DepthCamera::Sensor::depth) {
        if (auto depth = camera.readDepth()) {
            pairing.takeDepth(*depth);
        }
        return true;
    }
    if (ready != second) {
        camera.readColor();  // colour a device streams beside infrared goes unused
        return true;
    }
    std::optional<FrameImage> color =
        second == DepthCamera::Sensor::infrared ? infraredAsGrey(camera.readInfrared()) : camera.readColor();
    if (!color) {
        return true;
    }
    ++colorsRead;
    return pairing.takeColor(*color);
}

int writeFrames(DepthCamera& camera, const std::string& folder, int toRead, FrameConverter& converter,
                FrameWriter& writer, const std::optional<RecordedFrames>& recorded, std::ostream& out)
{
    const bool recording = camera.isPlayback();
    const int silenceMs = recording ? recordingSilenceMs : silenceLimitMs;
    // Infrared, when on, colours the points in colour's place.
    const bool infrared = camera.infraredEnabled();
    const DepthCamera::Sensor second = infrared ? DepthCamera::Sensor::infrared : DepthCamera::Sensor::color;
    const int colorsInFile = recording ? camera.recordedFrames(second).value_or(0) : 0;
    const int total = converter.expected();
    FramePairing pairing(toRead, [&converter](const TimedImage& depth, const TimedImage* color) {
        return converter.write(depth, color);
    });
    int colorsRead = 0;
    int silentMs = 0;
    while (!pairing.done() && !converter.over()) {
        if (const std::optional<int> stopped = stoppedBySignal(writer, converter, folder, out)) {
            return *stopped;
        }
        const bool colorsOver = (!infrared && !camera.colorEnabled()) || (recording && colorsRead >= colorsInFile);
        if (!pairing.handOverdue(colorsOver)) {
            finished(writer, out);
            return 1;
        }
        if (pairing.done() || converter.over()) {
            break;
        }
        // The waits of a silent recording add up to a device's at most.
        const int waitMs = std::min(silenceMs, silenceLimitMs - silentMs);
        const auto ready = camera.waitForFrame(waitMs);
        if (!ready) {
            silentMs += waitMs;
            if (recording && passedOverTheRest(recorded, converter.lastPlace(), out)) {
                if (!pairing.handOverdue(true)) {
                    finished(writer, out);
                    return 1;
                }
                break;
            }
            if (silentMs < silenceLimitMs) {
                continue;
            }
            finished(writer, out);
            printError(out, message::noFrameCame(silentMs / 1000, converter.written(), total));
            return 1;
        }
        silentMs = 0;
        if (!takeReady(camera, *ready, second, pairing, colorsRead)) {
            finished(writer, out);
            return 1;
        }
    }
    return finished(writer, out) ? 0 : 1;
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
std::optional<ViewSettings> settingsFor(const DepthCamera& camera, const std::string& device, const SaveSettings& asked,
                                        std::ostream& out)
{
    ViewSettings settings;
    if (camera.isPlayback() && !asked.ignoreSettingsFile) {
        const fs::path file = settingsFileOf(device);
        const SettingsRead read = readSettingsFile(file);
        if (!read.error.empty()) {
            printError(out, message::settingsUnreadable(file.string(), read.error));
            return std::nullopt;
        }
        if (read.found) {
            printLine(out, message::settingsApplied(file.string()));
            settings = read.settings;
        }
    }
    return applyViewOptions(asked.view, settings);
}

}  // namespace

std::string FrameWriter::faultLine(const FileFault& fault) const
{
    return message::cannotWriteFile(fault.file, fault.reason);
}

int startSource(const ConversionRequest& request, StartedSource& source, const ConversionConsole& console)
{
    std::ostream& out = console.out;
    std::ostream& err = console.err;
    const std::string& device = request.device;
    StartOptions options = request.camera;
    options.playEachFrameOnce = true;
    source.device = device;
    source.folder = request.folder;
    source.camera = std::make_unique<DepthCamera>();
    DepthCamera& camera = *source.camera;
    StartReport report = camera.start(device, options);
    if (printStartUsageError(err, report, request.usage)) {
        return 2;
    }
    source.endsEarly = takeEndsEarly(report);
    if (!camera.deviceOpen()) {
        printStartReport(out, report, camera.depthMode());
        return 1;
    }
    // Whether the device is a recording is known only once it is open: the file driver knows a
    // recording by its content.
    if (!camera.isPlayback() && request.frames == 0) {
        printError(err, message::cameraNeedsFrames());
        err << request.usage;
        return 2;
    }
    if (!camera.isPlayback() && (request.span.from || request.span.to)) {
        printError(err, message::spanOfACamera());
        err << request.usage;
        return 2;
    }
    if (const std::string error = request.writesFiles ? prepareFolder(request.folder) : std::string(); !error.empty()) {
        printError(out, message::cannotWriteTo(request.folder, error));
        return 1;
    }
    printStartReport(out, report, camera.depthMode());
    if (!report.started) {
        return 1;
    }
    const std::optional<ViewSettings> settings = settingsFor(camera, device, request.settings, out);
    if (!settings) {
        return 1;
    }
    source.settings = *settings;
    const std::optional<int> toRead = framesToRead(camera, request.frames);
    if (!toRead) {
        printError(out, message::cannotTellFrames());
        return 1;
    }
    source.toRead = *toRead;
    if (camera.isPlayback()) {
        source.recorded = RecordedFrames::open(device);
    }
    return 0;
}

int convertStarted(StartedSource& source, const ConversionRequest& request, FrameWriter& writer,
                   const ConversionConsole& console)
{
    DepthCamera& camera = *source.camera;
    FrameConverter converter(camera, writer, source.settings, request.span, request.frames, source.toRead, console,
                             placesIn(source.recorded));
    const int exitCode =
        writeFrames(camera, source.folder, source.toRead, converter, writer, source.recorded, console.out);
    if (exitCode == 0) {
        if (const std::string summary = writer.summary(converter.written()); !summary.empty()) {
            printLine(console.out, summary);
        }
    }
    if (exitCode == 0 && source.endsEarly) {
        printLine(console.out, message::endsEarly(source.device, source.endsEarly->frames));
    }
    return exitCode;
}

int convertFrames(const ConversionRequest& request, const WriterMaker& makeWriter)
{
    try {
        if (request.allDevices || request.devices.size() > 1) {
            return convertSeveral(request, makeWriter);
        }
        const ConversionConsole console{std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
        StartedSource source;
        if (const int failed = startSource(request, source, console)) {
            return failed;
        }
        const std::unique_ptr<FrameWriter> writer =
            makeWriter(source.folder, sourceFactsOf(*source.camera), source.settings);
        const int exitCode = convertStarted(source, request, *writer, console);
        source.camera->close();
        return exitCode;
    } catch (const std::exception& error) {
        printError(std::cout, message::unexpected(error.what()));
        return 1;
    }
}
