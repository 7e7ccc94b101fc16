#include "CameraRecorder.h"

#include "RecordingFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>

std::string createRecorder(const std::string& path, OniRecorder& recorder)
{
    // OpenNI2 crashes on a recorder whose file cannot be created, so that is tried here first.
    if (!std::ofstream(path, std::ios::binary)) {
        return std::strerror(errno);
    }
    OniRecorderHandle handle = nullptr;
    if (oniCreateRecorder(path.c_str(), &handle) != ONI_STATUS_OK) {
        return oniGetExtendedError();
    }
    recorder = OniRecorder(handle);
    return {};
}

void restartStreams(CameraDevice& device)
{
    device.depth().start();
    if (device.colorInUse()) {
        device.color().start();
    }
    if (device.infraredInUse()) {
        device.infrared().start();
    }
}

std::string CameraRecorder::start(const std::string& path, const CameraDevice& device, bool compressColor)
{
    if (!device.depth()) {
        return "no depth stream";
    }
    OniRecorder recorder;
    if (const std::string error = createRecorder(path, recorder); !error.empty()) {
        return error;
    }
    OniRecorderHandle handle = recorder.get();
    const OniBool lossyColor = compressColor ? TRUE : FALSE;
    if (oniRecorderAttachStream(handle, device.depth().handle(), FALSE) != ONI_STATUS_OK
        || (device.colorInUse()
            && oniRecorderAttachStream(handle, device.color().handle(), lossyColor) != ONI_STATUS_OK)
        || (device.infraredInUse()
            && oniRecorderAttachStream(handle, device.infrared().handle(), FALSE) != ONI_STATUS_OK)
        || oniRecorderStart(handle) != ONI_STATUS_OK) {
        return oniGetExtendedError();
    }
    recorder_ = std::move(recorder);
    path_ = path;
    watch_.emplace(path, RecordingWatch::Clock::now());
    return {};
}

void CameraRecorder::frameRecorded()
{
    if (watch_) {
        watch_->frameRecorded();
    }
}

std::optional<RecordingFault> CameraRecorder::fault()
{
    if (!watch_) {
        return std::nullopt;
    }
    return watch_->check(RecordingWatch::Clock::now());
}

FinishedRecording CameraRecorder::stop(CameraDevice& device)
{
    if (!recorder_) {
        return {};
    }
    const bool wasRunning = device.depth().running();
    finish(device);
    if (wasRunning) {
        // A stopped stream keeps its settings.
        restartStreams(device);
    }
    // Read without the file player, which trusts what a damaged file says.
    const RecordingCheck check = checkRecording(path_);
    FinishedRecording finished;
    finished.complete = check.state == RecordingCheck::State::complete;
    if (finished.complete || check.state == RecordingCheck::State::endsEarly) {
        finished.depthFrames = check.depthFrames;
    }
    return finished;
}

// OpenNI2 2.2 destroys a recorder holding its list of streams and then takes each stream's list
// of recorders, while a frame being delivered holds the stream's list and waits for the
// recorder's (Recorder::~Recorder against VideoStream::stream_NewFrame). With a driver that
// delivers on a thread of its own, a frame arriving just then hangs both threads for good. A
// stopped stream takes in no frames and its driver has ended its delivery, so the streams stop
// first.
void CameraRecorder::finish(CameraDevice& device)
{
    if (!recorder_) {
        return;
    }
    oniRecorderStop(recorder_.get());
    device.stopStreams();
    recorder_.reset();
    watch_.reset();
}
