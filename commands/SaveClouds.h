#pragma once

#include "ConvertFrames.h"

#include <string>

// The program without a window: the cloud of each frame of the request's device (as for runViewer) written to
// folder/frame-000001.ply, frame-000002.ply, ... (see writeCloudPly), with progress on standard
// error; each file's comments say how it was made (see cloudComments). See convertFrames for
// which frames and the exit code.
// The frame's cloud as such a file at `path`; the fault when it cannot be written.
std::optional<FileFault> writeFrameCloud(const std::filesystem::path& path, const ConvertedFrame& frame,
                                         const std::vector<std::string>& comments);

int saveClouds(const ConversionRequest& request);
