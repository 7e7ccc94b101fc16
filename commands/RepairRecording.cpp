#include "RepairRecording.h"

#include "Console.h"
#include "DepthCamera.h"
#include "FileCommandText.h"
#include "FileNames.h"
#include "StartupText.h"

#include <cstring>
#include <filesystem>
#include <iostream>

int repairRecording(const std::string& file)
{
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
    case MendResult::State::notMendable:
    case MendResult::State::sameFile:
        break;
    }
    const StartNote refusal = refusalOf(mended.source).value_or(StartNote{StartStep::notARecording, {}});
    printError(std::cout, message::startNote(refusal, {}, file));
    return 1;
}
