/*
 * Turns the command line into one action and its exit code. Help, version, listing and cloud
 * saving return from inside the switch; only viewing leaves it, checks for a display and hands
 * over to runViewer.
 */
#include "CommandLine.h"
#include "Multisampling.h"
#include "SaveClouds.h"
#include "SharedDisplay.h"
#include "Viewer.h"
#include "WindowWorkaround.h"

#include <iostream>

int main(int argc, char** argv)
{
    const CommandLine command = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.action) {
    case CommandLine::Action::help:
        std::cout << command.usage;
        return 0;
    case CommandLine::Action::version:
        std::cout << command.version << '\n';
        return 0;
    case CommandLine::Action::usageError:
        std::cerr << "ERROR: " << command.error << "\n\n" << command.usage;
        return 2;
    case CommandLine::Action::list:
        return listDevices();
    case CommandLine::Action::saveClouds:
        // No window: nothing of the renderer is touched, so no display is needed.
        return saveClouds(command.cloudFolder, command.frames, command.device, command.usage);
    case CommandLine::Action::view:
        break;
    }
    // Without a display the viewer library aborts the process.
    if (sharedXDisplay() == nullptr) {
        std::cout << "ERROR: Cannot connect to the X display DISPLAY='" << displayName() << "'\n\n";
        return 1;
    }
    // Both calls come before runViewer, which creates the window.
    installWindowWorkaround();
    turnOffMultisampling();
    // Only the device is passed on, so colour stays uncompressed in recordings and no frame report
    // is written.
    return runViewer(command.device);
}
