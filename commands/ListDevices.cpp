/*
 * Prints each reachable device with its mode lines, and tells a library that did not start (an
 * error line, exit code 1) from one that started but found no device (a plain line, still 0).
 */
#include "ListDevices.h"

#include "Console.h"
#include "DepthCamera.h"
#include "DeviceText.h"
#include "StartupText.h"

#include <iostream>

int listDevices()
{
    const DeviceList list = reachableDevices();
    if (!list.libraryStarted) {
        printError(std::cout, message::startNote({StartStep::libraryNotInitialized, list.libraryError}, {}, {}));
        return 1;
    }
    if (list.devices.empty()) {
        printLine(std::cout, message::noDevice());
    }
    for (const DeviceEntry& device : list.devices) {
        printLine(std::cout, message::deviceLine(device));
        for (const std::string& line : message::modeLines(device)) {
            printLine(std::cout, line);
        }
    }
    return 0;
}
