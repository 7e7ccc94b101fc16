/*
 * Turns the program's arguments into one CommandLine value: the action to carry out, the values
 * that go with it and the usage text. The options are bound to the result's fields, so parsing
 * writes straight into them. An answer from CLI11 itself settles the action first; otherwise the
 * options given do, with viewing as the fallback.
 */
#include "CommandLine.h"

#include "KeyTable.h"
#include "Messages.h"

#include <CLI/CLI.hpp>

#include <optional>

namespace {

// What CLI11 answers by itself (help, version, a usage error); nothing when the arguments parsed.
std::optional<CommandLine::Action> answerOf(CLI::App& app, const std::vector<std::string>& arguments,
                                            std::string& error)
{
    // CLI11 takes its arguments last to first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    // Help and version are exceptions derived from ParseError, so they are caught before it; the
    // other way round, asking for help would end as a usage error.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        return CommandLine::Action::help;
    } catch (const CLI::CallForVersion&) {
        return CommandLine::Action::version;
    } catch (const CLI::ParseError& parseError) {
        error = parseError.what();
        return CommandLine::Action::usageError;
    }
    return std::nullopt;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine result;
    CLI::App app("Shows a depth camera's live output, or a .oni recording, as a coloured 3D point cloud.",
                 "depth-cloud-viewer");
    bool list = false;
    app.add_option("DEVICE", result.device,
                   "a device URI as --list shows it, or a .oni recording (default: the first device)");
    CLI::Option* listOption =
        app.add_flag("--list", list, "list the devices OpenNI2 reaches and exit")->excludes("DEVICE");
    // DEVICE stays allowed here, unlike with --list and --repair, since it names the camera or
    // recording to read.
    CLI::Option* save =
        app.add_option("--save-ply", result.cloudFolder,
                       "without a window, write each frame's cloud to DIR/frame-000001.ply, ... and exit")
            ->type_name("DIR")
            ->excludes(listOption);
    // saveClouds takes 0 as no count given, so a typed 0 is refused here as a usage error.
    app.add_option("--frames", result.frames, "the number of frames to write (needed for a camera; a recording: all)")
        ->type_name("N")
        ->check(CLI::PositiveNumber)
        ->needs(save);
    CLI::Option* repair =
        app.add_option("--repair", result.repairFile,
                       "write a copy of a recording that ends early (the viewer was killed, the disk filled up) "
                       "with the ending it lacks, as FILE-repaired.oni beside it, and exit")
            ->type_name("FILE")
            ->excludes(listOption)
            ->excludes(save)
            ->excludes("DEVICE");
    app.add_flag("--compress-color", result.compressColor,
                 "record the colour stream compressed (lossy JPEG, several times smaller) with the record key")
        ->excludes(listOption)
        ->excludes(save)
        ->excludes(repair);
    app.add_option("--frame-report", result.frameReport,
                   "when the viewer ends, write to FILE how many frames the camera sent and the window showed, "
                   "and how old the shown frames were")
        ->type_name("FILE")
        ->excludes(listOption)
        ->excludes(save)
        ->excludes(repair);
    result.version = std::string("depth-cloud-viewer ") + DCV_VERSION;
    app.set_version_flag("--version", result.version, "print the version and exit");
    app.footer(message::windowKeysHeading() + "\n" + keyHelp());
    // Taken once the options and the footer are in place, or the text would lack them, and before
    // parsing, so that it is filled whatever the arguments turn out to be.
    result.usage = app.help();

    if (const auto answer = answerOf(app, arguments, result.error)) {
        result.action = *answer;
    } else if (list) {
        // The exclusions above let through at most one of --list, --save-ply and --repair, so the
        // order of these tests does not matter.
        result.action = CommandLine::Action::list;
    } else if (save->count() > 0) {
        result.action = CommandLine::Action::saveClouds;
    } else if (repair->count() > 0) {
        result.action = CommandLine::Action::repair;
    } else {
        result.action = CommandLine::Action::view;
    }
    return result;
}
