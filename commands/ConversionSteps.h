#pragma once

#include "ConvertFrames.h"
#include "RecordedFrames.h"

#include <memory>
#include <optional>
#include <string>

// The steps of a conversion, so that several sources can be converted at once (see convertSeveral).

// A source started and checked, ready to be converted into its folder.
struct StartedSource {
    std::string device;
    std::string folder;
    std::unique_ptr<DepthCamera> camera;
    std::optional<StartNote> endsEarly;  // said once its frames are written
    ViewSettings settings;
    int toRead = 0;  // depth frames
    // A recording's frames as its file holds them, read once: each frame's place, whichever the
    // file player hands on, and its first timestamp.
    std::optional<RecordedFrames> recorded;
};

// Starts `request.device` and makes `request.folder`, saying so; 0, or the exit code of its
// failure (see convertFrames).
int startSource(const ConversionRequest& request, StartedSource& source, const ConversionConsole& console);
// Writes the source's frames with `writer`; the exit code. It leaves the device open.
int convertStarted(StartedSource& source, const ConversionRequest& request, FrameWriter& writer,
                   const ConversionConsole& console);

// Every device of the request into its own folder at once, each after the others started.
int convertSeveral(const ConversionRequest& request, const WriterMaker& makeWriter);
