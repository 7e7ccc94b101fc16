#pragma once

#include "CommandLine.h"
#include "DepthCamera.h"
#include "ModeArgument.h"
#include "PointCloud.h"
#include "SettingsFile.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The commands without a window that turn each frame of a device into files: --save-ply and
// --export. A recording gives every frame once, in order, at most `frames` of them when that is
// not 0; a camera gives `frames` frames, and must be given a number. The folder is made when
// missing. The frames are made with the view settings of the settings file beside a recording
// (see settingsFileOf), unless `ignoreSettingsFile`, with the options given over them.
//
// Returns the exit code: 0 when all were written; 1 after a start-up failure, a file that cannot
// be written or a device that stopped sending, each with its message; 2 for a camera without a
// number of frames or a camera setting the device cannot take, after printing `usage` on standard
// error; after a stop signal, the signal's exit code, once the files written so far are whole and
// listed.

struct SaveSettings {
    ViewOptions view;
    bool ignoreSettingsFile = false;
};

// With several devices (or all), each is converted at the same time as the others into
// folder/<its name>/, the name a camera has in the file names of a recording of several (see
// folderNameOf), each cloud placed where the extrinsics file puts its camera in the first
// camera's coordinates (said in its comments); folder/frames.csv lists which of their frames were
// taken together. Each line said of one of them is said after its name.
struct ConversionRequest {
    std::string folder;
    int frames = 0;
    std::string device;                // of one
    std::vector<std::string> devices;  // with several
    bool allDevices = false;           // every device found
    std::string extrinsicsFile;
    std::string usage;
    StartOptions camera;
    SaveSettings settings;
    FrameSpan span;           // of a recording: only its frames are written, numbered as in the whole
    bool writesFiles = true;  // false: the frames are only measured, and no folder is made
};

// A depth frame as the settings have it and the colour frame paired with it.
struct ConvertedFrame {
    int position = 0;                  // among the source's depth frames, from 0: what its files are numbered by
    cv::Mat depth;                     // filtered, cut to the range, perhaps decimated; in the depth's own unit
    cv::Mat color;                     // the colour frame, blue-green-red, at the depth image's size; empty: none
    CloudFrame cloud;                  // empty unless the writer needs it
    std::uint64_t depthTimestamp = 0;  // microseconds
    int depthIndex = -1;
    std::optional<std::uint64_t> colorTimestamp;  // of the colour frame, when there is one
    int colorIndex = -1;
    std::chrono::steady_clock::time_point arrived{};  // when the depth frame was read
    std::vector<std::string> comments;                // more lines for its cloud files' comments
};

struct FileFault {
    std::string file;
    std::string reason;
};

// The files of one format, frame after frame.
class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    virtual bool needsCloud() const { return true; }
    // The frame's files, whole, or the first that could not be written.
    virtual std::optional<FileFault> write(const ConvertedFrame& frame) = 0;
    // Saves what lists the frames written so far; once the frames end, stop or fail.
    virtual std::optional<FileFault> finish() { return std::nullopt; }
    // The last line once all are written; empty: none.
    virtual std::string summary(int written) const = 0;
    // What a fault is said as.
    virtual std::string faultLine(const FileFault& fault) const;
    // The file that stands for the frame written last (its cloud, or its depth image), in the folder.
    virtual std::string lastFile() const = 0;
};

// Where a conversion's lines go.
struct ConversionConsole {
    std::ostream& out;
    std::ostream& err;
    bool progressInPlace = false;  // a bar rewritten in place, else a line now and then
};

// The writer for a started source of these facts, its files in `folder`.
using WriterMaker =
    std::function<std::unique_ptr<FrameWriter>(const std::string& folder, const SourceFacts&, const ViewSettings&)>;

int convertFrames(const ConversionRequest& request, const WriterMaker& makeWriter);
