/*
 * Pairs each channel's pose with the name at the same index, writes the list and reports success
 * or the error's reason.
 */
#include "CameraPoses.h"

#include "Console.h"
#include "ExtrinsicsFile.h"
#include "RigText.h"
#include "SafeFile.h"

void writeCameraPoses(const std::filesystem::path& file, const std::vector<std::unique_ptr<CameraChannel>>& channels,
                      const std::vector<std::string>& cameras, std::ostream& console)
{
    std::vector<CameraPose> poses;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // Needs a name in cameras for every channel.
        poses.push_back({cameras[i], channels[i]->pose()});
    }
    // front() requires at least one channel.
    const std::vector<std::string> comments{"in the coordinates of " + channels.front()->name()};
    if (const int error = writeExtrinsicsFile(file, poses, comments)) {
        printError(console, message::cannotWriteExtrinsics(file.string(), reasonOf(error)));
    } else {
        printLine(console, message::extrinsicsWritten(file.string()));
    }
}
