#pragma once

#include "CameraDevice.h"
#include "FrameSource.h"
#include "OniHandles.h"
#include "RecordingWatch.h"

#include <optional>
#include <string>

// OpenNI2's recorder writing `path` into `recorder`; empty when made, otherwise why not.
std::string createRecorder(const std::string& path, OniRecorder& recorder);
// The device's streams in use started again after a recording, each on its own: one that will
// not start again gives failed reads, as a camera that stalls does.
void restartStreams(CameraDevice& device);

// OpenNI2's recorder on the device's streams in use, and the watch over the file it writes.
class CameraRecorder {
public:
    // Records the depth stream losslessly, and the colour stream when in use (with the recorder's
    // lossy compression when asked), into `path`. Empty when recording; otherwise why the file
    // cannot be made.
    std::string start(const std::string& path, const CameraDevice& device, bool compressColor);
    bool recording() const { return static_cast<bool>(recorder_); }
    // For each depth frame read while recording.
    void frameRecorded();
    std::optional<RecordingFault> fault();

    // Finishes the file, starts the streams again where they ran, and reads back what it holds.
    FinishedRecording stop(CameraDevice& device);
    // Stops the recorder and the device's streams, then finishes the file.
    void finish(CameraDevice& device);

private:
    OniRecorder recorder_;
    std::string path_;
    std::optional<RecordingWatch> watch_;
};
