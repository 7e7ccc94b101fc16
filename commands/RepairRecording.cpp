/*
 * Writes repaired copies beside a recording and turns the outcome into one printed line and an
 * exit code. The streams are first grouped by camera: several cameras are split into a file each,
 * and otherwise the recording is mended into a single copy. Both ways ask freshName for the
 * target, so the name printed is the one really used.
 */
#include "RepairRecording.h"

#include "Console.h"
#include "DepthCamera.h"
#include "FileCommandText.h"
#include "FileNames.h"
#include "StartupText.h"

#include <cstring>
#include <filesystem>
#include <iostream>

namespace {

// A recording of several cameras at once (the viewer stopped before it split it): a file per
// camera, each with every whole frame of its streams and the recorder's ending.
int splitByCamera(const std::string& file, const std::vector<std::vector<std::uint32_t>>& cameras)
{
    const std::filesystem::path source(file);
    std::vector<std::string> targets;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        // Numbered from 1: walk.oni with two cameras asks for walk-repaired-1.oni and
        // walk-repaired-2.oni.
        const std::string name = source.stem().string() + "-repaired-" + std::to_string(i + 1) + ".oni";
        targets.push_back(freshName(source.parent_path(), name).string());
    }
    if (const int error = splitRecording(file, cameras, targets)) {
        printError(std::cout, message::cannotRepair(targets.front(), std::strerror(error)));
        return 1;
    }
    printLine(std::cout, message::repairedCameras(file, targets));
    return 0;
}

}  // namespace

int repairRecording(const std::string& file)
{
    // No camera found or just one goes on to the mending below, which also reports what is no
    // recording.
    if (const auto cameras = cameraStreamsOf(file); cameras.size() > 1) {
        return splitByCamera(file, cameras);
    }
    const std::filesystem::path source(file);
    const std::string target = freshName(source.parent_path(), source.stem().string() + "-repaired.oni").string();
    const MendResult mended = mendRecording(file, target);
    switch (mended.state) {
    case MendResult::State::written:
        printLine(std::cout, message::repaired(file, mended.source.depthFrames, target));
        return 0;
    case MendResult::State::notNeeded:
        printLine(std::cout, message::nothingToRepair(file, mended.source.depthFrames));
        return 0;
    case MendResult::State::cannotWrite:
        printError(std::cout, message::cannotRepair(target, std::strerror(mended.error)));
        return 1;
    // Neither wrote a copy, so both leave the switch for the refusal below.
    case MendResult::State::notMendable:
    case MendResult::State::sameFile:
        break;
    }
    // The reason comes from what was read of the source; where that gives none, the file is
    // reported as not a recording.
    const StartNote refusal = refusalOf(mended.source).value_or(StartNote{StartStep::notARecording, {}});
    printError(std::cout, message::startNote(refusal, {}, file));
    return 1;
}
