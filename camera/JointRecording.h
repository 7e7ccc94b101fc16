#pragma once

#include "DepthCamera.h"
#include "FrameSource.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Several cameras recorded at once, each into a file of its own. Their streams are recorded by
// one recorder into one file, then split: OpenNI2 2.2's depth compressor
// (XnStreamCompressDepth16ZWithEmbTable in Debian's libOpenNI2 2.2.0.33) keeps its table of
// values in a static, so two recorders compressing frames at the same moment corrupt each
// other's frames. The one file stays where a split fails, or the program is stopped before.
class JointRecording {
public:
    virtual ~JointRecording() = default;

    // Empty when every camera records into `path`; otherwise why not, and none records.
    virtual std::string start(const std::string& path) = 0;
    virtual bool recording() const = 0;
    // For each frame of the first camera read while recording.
    virtual void frameRecorded() = 0;
    virtual std::optional<RecordingFault> fault() = 0;

    struct Finished {
        std::vector<FinishedRecording> files;  // what each camera's file holds, in the cameras' order
        int splitError = 0;                    // the errno of a split that failed: the one file stays
    };
    // Stops recording, starts the cameras' streams again, and splits the file into `files`, one
    // per camera in their order; the one file goes once all are written.
    virtual Finished stop(const std::vector<std::string>& files) = 0;
};

// The cameras' streams in use, recorded by the first one's library; `compressColor` as the record
// key's option. Each camera outlives it and is not recording by itself.
std::unique_ptr<JointRecording> recordingTogether(const std::vector<DepthCamera*>& cameras, bool compressColor);
