#pragma once

#include "CommandLine.h"
#include "UsageErrors.h"

#include <CLI/CLI.hpp>

#include <vector>

// The command line's options by what they set, each group added to the parser by a function of its own.

// The options that stand for a whole command, which most others cannot go with.
struct Commands {
    CLI::Option* list = nullptr;
    CLI::Option* save = nullptr;
    CLI::Option* exportTo = nullptr;
    CLI::Option* measureBox = nullptr;
    CLI::Option* scan = nullptr;
    CLI::Option* repair = nullptr;
    CLI::Option* info = nullptr;
    // Options of --save-ply and --export, with either.
    std::vector<CLI::Option*> ofConversions;
    CLI::Option* pcdUnits = nullptr;
    CLI::Option* all = nullptr;
    CLI::Option* extrinsics = nullptr;
    // Options of one camera's window only.
    CLI::Option* frameReport = nullptr;
    CLI::Option* layout = nullptr;
};

// The settings of a live camera.
void addCameraOptions(CLI::App& app, StartOptions& camera, bool& noRegistration, const Commands& commands,
                      Refusals& refusals);
// The options of what the window shows and the clouds hold, for viewing and for --save-ply.
std::vector<CLI::Option*> addViewOptions(CLI::App& app, ViewOptions& view, Refusals& refusals);
// The options of the window alone.
void addWindowOptions(CLI::App& app, CommandLine& result, Commands& commands, Refusals& refusals);
