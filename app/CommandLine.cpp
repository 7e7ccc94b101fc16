#include "CommandLine.h"

#include <CLI/CLI.hpp>


CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    CLI::App app("Shows a depth camera's live output, or a .oni recording, as a coloured 3D point cloud.",
                 "depth-cloud-viewer");
    bool list = false;
    app.add_option("DEVICE", result.device,
                   "a device URI as --list shows it, or a .oni recording (default: the first device)");
    app.add_flag("--list", list, "list the devices OpenNI2 reaches and exit")->excludes("DEVICE");
    result.version = std::string("depth-cloud-viewer ") + DCV_VERSION;
    app.set_version_flag("--version", result.version, "print the version and exit");
    result.usage = app.help();

    // CLI11 takes its arguments last to first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        result.action = CommandLine::Action::help;
        return result;
    } catch (const CLI::CallForVersion&) {
        result.action = CommandLine::Action::version;
        return result;
    } catch (const CLI::ParseError& error) {
        result.action = CommandLine::Action::usageError;
        result.error = error.what();
        return result;
    }
    result.action = list ? CommandLine::Action::list : CommandLine::Action::view;
    return result;
}
