#pragma once

#include "DepthCamera.h"
#include "ExportFormat.h"
#include "ModeArgument.h"
#include "ServerAddress.h"

#include "SessionView.h"
#include "ViewSettings.h"

#include <optional>
#include <string>
#include <vector>

// The view settings asked for on the command line; what is not given stays as it was.
struct ViewOptions {
    std::optional<DepthRange> range;
    std::optional<ColorMap> colorMap;
    std::optional<ColorSource> colorSource;
    std::optional<int> decimation;
    bool temporal = false;
    std::optional<int> holeFillPixels;
};
ViewSettings applyViewOptions(const ViewOptions& options, ViewSettings settings);

// How the window starts.
struct WindowOptions {
    CloudRenderer renderer = CloudRenderer::automatic;  // who draws the window's cloud
    bool fromCamera = false;                            // the eye where the camera is
    PaneLayout layout = PaneLayout::cloudOnly;          // the images beside the cloud
    std::optional<double> targetDistance;               // millimetres to a flat target, for the region readout
    bool panel = false;                                 // the panel of controls starts open
};

// What the command line asks for. Without arguments: view the first device.
struct CommandLine {
    enum class Action {
        view,
        viewSeveral,
        list,
        saveClouds,
        exportFrames,
        measureBoxes,
        scan,
        repair,
        info,
        help,
        version,
        usageError
    };
    Action action = Action::view;
    std::string device;                  // a device URI or a .oni file; empty: the first device
    std::vector<std::string> devices;    // all those given; viewSeveral shows them in one scene
    bool allDevices = false;             // viewSeveral shows every device found
    std::string extrinsicsFile;          // where each of several devices stands
    std::string cloudFolder;             // where saveClouds writes its files
    std::string exportFolder;            // where exportFrames writes its files
    cv::Point boxPixel;                  // the depth pixel measureBoxes measures the object at
    std::string scanFile;                // the mesh scan writes, its trajectory beside it
    double voxelMm = 5.0;                // of a scan, in the window and by scan
    std::optional<ServerAddress> serve;  // where the scene is served, with the window or without
    bool noWindow = false;               // served without a window
    ExportOptions exportOptions;
    FrameSpan span;              // the part of a recording saveClouds and exportFrames convert
    std::string repairFile;      // the recording repair mends
    std::string infoFile;        // the recording info describes
    int frames = 0;              // how many frames saveClouds and exportFrames write; 0: not given
    bool compressColor = false;  // the record key stores colour compressed
    StartOptions camera;         // the camera settings asked for
    std::string frameReport;     // written when the viewer ends: frames sent, shown, their age
    ViewOptions view;
    WindowOptions window;
    bool ignoreSettings = false;  // saveClouds and exportFrames leave a recording's settings file unread
    std::string usage;            // the help text, for help and usage errors
    std::string version;          // the program's name and version, for version
    std::string error;            // what was wrong, for a usage error
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);  // without the program name
