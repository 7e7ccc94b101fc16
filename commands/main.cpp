/*
 * Parses the command line into one command and hands it to the function that carries it out, whose
 * result becomes the exit code. Actions without a viewer return straight from the switch; the two
 * viewing ones leave it for runWindowed, which prepares the process before the window exists. Stop
 * signals are caught only just before work that runs over frames, so the other actions leave them
 * as they were.
 */
#include "CommandLine.h"
#include "Console.h"
#include "DescribeRecording.h"
#include "ExportFrames.h"
#include "ListDevices.h"
#include "MeasureBoxes.h"
#include "MemoryReuse.h"
#include "Multisampling.h"
#include "RasteriserThreads.h"
#include "RepairRecording.h"
#include "SanitizedLoops.h"
#include "SaveClouds.h"
#include "ScanFrames.h"
#include "SharedDisplay.h"
#include "StartupText.h"
#include "StopSignals.h"
#include "UsageText.h"
#include "Viewer.h"
#include "WindowWorkaround.h"

#include <iostream>

namespace {

// What the commands without a window are asked to convert, into `folder`.
ConversionRequest conversionInto(const std::string& folder, const CommandLine& command)
{
    // The values go in by position, so their order has to follow the fields of ConversionRequest.
    ConversionRequest request{folder,          command.frames,     command.device,
                              command.devices, command.allDevices, command.extrinsicsFile,
                              command.usage,   command.camera,     {command.view, command.ignoreSettings},
                              command.span};
    return request;
}

// The viewer, with its window unless it only serves the scene.
int runWindowed(const CommandLine& command)
{
    if (command.noWindow) {
        // Nothing of the renderer is touched, so no display is needed.
        catchStopSignals();
        return runViewer(command);
    }
    // Without a display the viewer library aborts the process.
    if (sharedXDisplay() == nullptr) {
        printError(std::cout, message::noDisplay(displayName()));
        return 1;
    }
    // The process-wide settings from here on come before runViewer, because that is where the
    // window is created.
    catchStopSignals();
    installWindowWorkaround();
    turnOffMultisampling();
    if (command.window.renderer != CloudRenderer::vtk) {
        useTwoRasteriserThreads();
    }
    keepFreedMemoryForReuse();
    return runViewer(command);
}

}  // namespace

int main(int argc, char** argv)
{
    // Comes first, ahead of whatever loops the chosen command runs.
    keepParallelLoopsOnTheirThreadForTheSanitizer();
    const CommandLine command = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // There is no default: an action without a case here would end up in the viewer.
    switch (command.action) {
    case CommandLine::Action::help:
        std::cout << command.usage;
        return 0;
    case CommandLine::Action::version:
        printLine(std::cout, command.version);
        return 0;
    case CommandLine::Action::usageError:
        printError(std::cerr, message::usageError(command.error));
        // The usage goes to standard error with exit code 2, the same as when a device cannot take
        // a setting.
        std::cerr << command.usage;
        return 2;
    case CommandLine::Action::list:
        return listDevices();
    case CommandLine::Action::saveClouds:
        catchStopSignals();
        // No window: nothing of the renderer is touched, so no display is needed.
        return saveClouds(conversionInto(command.cloudFolder, command));
    case CommandLine::Action::exportFrames:
        catchStopSignals();
        return exportFrames(conversionInto(command.exportFolder, command), command.exportOptions);
    case CommandLine::Action::measureBoxes: {
        catchStopSignals();
        ConversionRequest request = conversionInto({}, command);
        // The folder above is empty, so the request has to say that no files go into it.
        request.writesFiles = false;
        return measureBoxes(request, command.boxPixel);
    }
    case CommandLine::Action::scan: {
        catchStopSignals();
        ConversionRequest request = conversionInto({}, command);
        // Concerns the frames only: the mesh is still saved, to the path scanFrames is given
        // separately.
        request.writesFiles = false;
        return scanFrames(request, command.scanFile, command.voxelMm);
    }
    case CommandLine::Action::info:
        return describeRecording(command.infoFile);
    case CommandLine::Action::repair:
        return repairRecording(command.repairFile);
    case CommandLine::Action::view:
    case CommandLine::Action::viewSeveral:
        break;
    }
    return runWindowed(command);
}
