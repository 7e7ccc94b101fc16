/*
 * Records the streams in use of several devices into one OpenNI2 file, then splits that into the
 * files given to stop(). Starting attaches the streams device by device and notes the number each
 * one gets in the joint file; the split later needs those numbers. A set recorder is what marks a
 * recording as under way, and the watch over the growing file comes and goes with it.
 */
#include "JointRecording.h"

#include "CameraDevice.h"
#include "CameraRecorder.h"
#include "OniHandles.h"
#include "RecordingFile.h"
#include "RecordingWatch.h"

#include <cstdio>

namespace {

class CameraJointRecording final : public JointRecording {
public:
    CameraJointRecording(std::vector<CameraDevice*> devices, bool compressColor)
        : devices_(std::move(devices)), compressColor_(compressColor)
    {
    }
    // Dropped while recording, it finishes the joint file but neither splits nor removes it.
    ~CameraJointRecording() override { finish(); }

    std::string start(const std::string& path) override
    {
        // Held locally until it has started, so every early return destroys it and recording()
        // stays false.
        OniRecorder recorder;
        if (const std::string error = createRecorder(path, recorder); !error.empty()) {
            return error;
        }
        OniRecorderHandle handle = recorder.get();
        // The recorder numbers the streams from 1 in the order it takes them.
        std::uint32_t next = 1;
        // One list per device, in device order. Two devices, the first with depth and colour, the
        // second with depth and infrared, give {1, 2} and {3, 4}.
        streams_.assign(devices_.size(), {});
        const OniBool lossyColor = compressColor_ ? TRUE : FALSE;
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            CameraDevice& device = *devices_[i];
            const auto attach = [&](OniStreamHandle stream, OniBool lossy) {
                if (oniRecorderAttachStream(handle, stream, lossy) != ONI_STATUS_OK) {
                    return false;
                }
                streams_[i].push_back(next++);
                return true;
            };
            // Stops at the first stream that fails. Depth comes first, so it has the lowest number
            // in its device's list; only colour may be compressed with loss.
            if (!device.depth() || !attach(device.depth().handle(), FALSE)
                || (device.colorInUse() && !attach(device.color().handle(), lossyColor))
                || (device.infraredInUse() && !attach(device.infrared().handle(), FALSE))) {
                // The condition also fails without any library call when depth is missing, and
                // then the library has no error text for it.
                return device.depth() ? oniGetExtendedError() : "no depth stream";
            }
        }
        if (oniRecorderStart(handle) != ONI_STATUS_OK) {
            return oniGetExtendedError();
        }
        recorder_ = std::move(recorder);
        path_ = path;
        watch_.emplace(path, RecordingWatch::Clock::now());
        return {};
    }

    bool recording() const override { return static_cast<bool>(recorder_); }

    void frameRecorded() override
    {
        if (watch_) {
            watch_->frameRecorded();
        }
    }

    std::optional<RecordingFault> fault() override
    {
        return watch_ ? watch_->check(RecordingWatch::Clock::now()) : std::nullopt;
    }

    Finished stop(const std::vector<std::string>& files) override
    {
        Finished finished;
        if (!recorder_) {
            return finished;
        }
        // Noted before finish() stops every stream, so that a device that was idle stays idle.
        std::vector<bool> wasRunning;
        for (CameraDevice* device : devices_) {
            wasRunning.push_back(device->depth().running());
        }
        finish();
        // Restarted before the split, so the cameras do not wait for the file work.
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            if (wasRunning[i]) {
                restartStreams(*devices_[i]);
            }
        }
        finished.splitError = splitRecording(path_, streams_, files);
        for (const std::string& file : files) {
            // Read without the file player, which trusts what a damaged file says.
            const RecordingCheck check = checkRecording(file);
            FinishedRecording one;
            // After a failed split each file still gets an entry, marked incomplete and without a
            // frame count.
            one.complete = finished.splitError == 0 && check.state == RecordingCheck::State::complete;
            if (finished.splitError == 0 && one.complete) {
                one.depthFrames = check.depthFrames;
            }
            finished.files.push_back(one);
        }
        // After a failed split the joint file is kept, as it still holds the recording.
        if (finished.splitError == 0) {
            std::remove(path_.c_str());
        }
        return finished;
    }

private:
    // OpenNI2 2.2 hangs when a recorder is destroyed while a frame is being delivered to it (see
    // CameraRecorder::finish), so every stream it records stops first.
    void finish()
    {
        // Makes a second call harmless, as when the destructor follows stop().
        if (!recorder_) {
            return;
        }
        oniRecorderStop(recorder_.get());
        for (CameraDevice* device : devices_) {
            device->stopStreams();
        }
        // The path and the stream numbers are left set, because stop() splits the file after this.
        recorder_.reset();
        watch_.reset();
    }

    std::vector<CameraDevice*> devices_;
    bool compressColor_;
    OniRecorder recorder_;
    std::vector<std::vector<std::uint32_t>> streams_;
    std::string path_;
    std::optional<RecordingWatch> watch_;
};

}  // namespace

// The recording keeps plain pointers into the cameras, which must outlive it; none may be null.
// Their order decides the stream numbering.
std::unique_ptr<JointRecording> recordingTogether(const std::vector<DepthCamera*>& cameras, bool compressColor)
{
    std::vector<CameraDevice*> devices;
    for (DepthCamera* camera : cameras) {
        devices.push_back(&camera->device());
    }
    return std::make_unique<CameraJointRecording>(std::move(devices), compressColor);
}
