#pragma once

#include "CommandLine.h"
#include "DepthCamera.h"

#include <string>

// The program without a window: the cloud of each frame of `device` (as for runViewer) written to
// folder/frame-000001.ply, frame-000002.ply, ... (see writeCloudPly), with progress on standard
// error. A recording gives every frame once, in order, at most `frames` of them when that is not
// 0; a camera gives `frames` frames, and must be given a number. `folder` is made when missing.
// Returns the exit code: 0 when all were written; 1 after a start-up failure, a file that cannot
// be written or a device that stopped sending, each with its message; 2 for a camera without a
// number of frames or a camera setting the device cannot take, after printing `usage` on standard
// error. `camera` holds the camera's settings.
//
// The clouds are made with the view settings of the settings file beside a recording (see
// settingsFileOf), unless `ignoreSettingsFile`, with the options given over them; each file's
// comments say how it was made (see cloudComments).
struct SaveSettings {
    ViewOptions view;
    bool ignoreSettingsFile = false;
};
int saveClouds(const std::string& folder, int frames, const std::string& device, const std::string& usage,
               const StartOptions& camera = {}, const SaveSettings& settings = {});
