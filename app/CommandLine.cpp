#include "CommandLine.h"

#include <CLI/CLI.hpp>


CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    CLI::App app("Shows a depth camera's live output, or a .oni recording, as a coloured 3D point cloud.",
                 "depth-cloud-viewer");
    bool list = false;
    app.add_option("DEVICE", result.device,
                   "a device URI as --list shows it, or a .oni recording (default: the first device)");
    CLI::Option* listOption = app.add_flag("--list", list, "list the devices OpenNI2 reaches and exit")->excludes("DEVICE");
    CLI::Option* save =
        app.add_option("--save-ply", result.cloudFolder,
                       "write the cloud of each frame to DIR/frame-000001.ply, ... without a window, then exit: "
                       "every frame of a recording once, or --frames of a camera")
            ->type_name("DIR")
            ->excludes(listOption);
    app.add_option("--frames", result.frames, "how many frames --save-ply writes (a recording: at most; a camera: needed)")
        ->type_name("N")
        ->check(CLI::PositiveNumber)
        ->needs(save);
    result.usage = app.help();

    // CLI11 takes its arguments last to first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        result.action = CommandLine::Action::help;
        return result;
    } catch (const CLI::ParseError& error) {
        result.action = CommandLine::Action::usageError;
        result.error = error.what();
        return result;
    }
    if (list) {
        result.action = CommandLine::Action::list;
    } else if (save->count() > 0) {
        result.action = CommandLine::Action::saveClouds;
    } else {
        result.action = CommandLine::Action::view;
    }
    return result;
}
