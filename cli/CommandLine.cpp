/*
 * Turns the program's arguments into a CommandLine: an action with its settings, or an error text.
 * Groups of options are added to a CLI11 parser, with callbacks and bindings that write into the
 * result by reference while the parse runs. Commands keeps pointers to the options that later
 * rules ask about, so a group can be added only after those it excludes. Once the parse is over, a
 * chain of tests covers the rules that CLI11's excludes and needs do not express, and the action
 * is chosen last. View options stay separate, to be laid over existing settings by
 * applyViewOptions.
 */
#include "CommandLine.h"

#include "OptionGroups.h"

#include "HelpFormat.h"
#include "KeyTable.h"
#include "ModeArgument.h"
#include "PointCloud.h"
#include "SettingsFile.h"
#include "UsageErrors.h"
#include "UsageText.h"

#include <CLI/CLI.hpp>

#include <filesystem>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// The first device given twice; empty when none is.
std::string givenTwice(const std::vector<std::string>& devices)
{
    // Compares the texts as given, each with those after it: for a, b, a the first a meets the
    // third and is returned. Two spellings of one device count as different devices.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (std::find(devices.begin() + static_cast<long>(i) + 1, devices.end(), devices[i]) != devices.end()) {
            return devices[i];
        }
    }
    return {};
}

// An option given that a view of several cameras does not take; empty when there is none.
std::string oneCameraOption(const Commands& commands)
{
    // These pointers are set by addWindowOptions and addConversionCommands, so both must have run,
    // and the parse too, before count() tells anything.
    for (const CLI::Option* option : {commands.frameReport, commands.measureBox, commands.scan}) {
        if (option->count() > 0) {
            return option->get_name();
        }
    }
    return {};
}

// What CLI11 answers by itself (help, version, a usage error); nothing when the arguments parsed.
std::optional<CommandLine::Action> answerOf(CLI::App& app, const std::vector<std::string>& arguments,
                                            const Refusals& refusals, std::string& error)
{
    // CLI11 takes its arguments last to first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    // CLI11 reports by throwing, and the types caught here all derive from ParseError. That
    // handler has to stay last, or it would also take help, the version and the refusals that
    // inWords puts into words.
    try {
        app.parse(reversed);
        return std::nullopt;
    } catch (const CLI::CallForHelp&) {
        return CommandLine::Action::help;
    } catch (const CLI::CallForVersion&) {
        return CommandLine::Action::version;
    } catch (const CLI::ValidationError& refused) {
        error = inWords(refused, refusals);
    } catch (const CLI::ArgumentMismatch& mismatch) {
        error = inWords(mismatch, app, arguments);
    } catch (const CLI::RequiresError& unmet) {
        error = inWords(unmet, app);
    } catch (const CLI::ExcludesError& excluded) {
        error = inWords(excluded, app);
    } catch (const CLI::ParseError& other) {
        error = other.what();
    }
    // Reached only from the handlers that set an error text; help and version have returned by
    // then and leave it untouched.
    return CommandLine::Action::usageError;
}

bool isPositive(const std::string& text)
{
    return parsePositive(text).has_value();
}

// "room.ply" passes, while "room" and "room.PLY" do not, as the extension is compared exactly. A
// bare ".ply" is refused too, because the standard library takes its leading dot as part of the
// name and sees no extension.
bool endsInPly(const std::string& text)
{
    const std::filesystem::path path(text);
    return path.extension() == ".ply" && path.stem() != "";
}

// --save-ply and --export, the commands that convert frames without a window.
void addConversionCommands(CLI::App& app, CommandLine& result, Commands& commands, Refusals& refusals)
{
    // An exclusion works both ways in CLI11, so naming it on the option added later refuses the
    // pair in whichever order the user types them.
    commands.save = app.add_option("--save-ply", result.cloudFolder)->type_name("DIR")->excludes(commands.list);
    commands.exportTo = app.add_option("--export", result.exportFolder)
                            ->type_name("DIR")
                            ->excludes(commands.list)
                            ->excludes(commands.save);
    // CLI11 runs the check before the callback, so a text that is no pixel is refused before it
    // could turn into the fallback (0, 0).
    commands.measureBox =
        app.add_option_function<std::string>(
               "--measure-box",
               [&result](const std::string& text) { result.boxPixel = parsePixel(text).value_or(cv::Point()); })
            ->type_name("U,V")
            ->check(
                refusals.noting("--measure-box", [](const std::string& text) { return parsePixel(text).has_value(); }))
            ->excludes(commands.list)
            ->excludes(commands.save)
            ->excludes(commands.exportTo);
    // Several devices and --all are not excluded here. parseCommandLine refuses them afterwards
    // through oneCameraOption, when the devices can be counted.
    commands.scan = app.add_option("--scan", result.scanFile)
                        ->type_name("OUT.ply")
                        ->check(refusals.noting("--scan", endsInPly))
                        ->excludes(commands.list)
                        ->excludes(commands.save)
                        ->excludes(commands.exportTo)
                        ->excludes(commands.measureBox);
    // The window's scan key takes it too.
    app.add_option("--voxel", result.voxelMm)
        ->type_name("MM")
        ->check(refusals.noting("--voxel", CLI::Range(1.0, 50.0)))
        ->excludes(commands.list)
        ->excludes(commands.save)
        ->excludes(commands.exportTo)
        ->excludes(commands.measureBox);
}

// The options of --export alone.
void addExportOptions(CLI::App& app, CommandLine& result, Commands& commands, Refusals& refusals)
{
    // The dereference relies on the check below, which CLI11 runs first and which lets through
    // only names that exportFormatNamed knows. Without it an unknown name would dereference an
    // empty optional.
    app.add_option_function<std::string>(
           "--format", [&result](const std::string& name) { result.exportOptions.format = *exportFormatNamed(name); })
        ->type_name("images|tum|pcd|ply")
        ->check(
            refusals.noting("--format", [](const std::string& name) { return exportFormatNamed(name).has_value(); }))
        ->needs(commands.exportTo);
    // needs() ties this only to --export. That the format is pcd as well is tested after the
    // parse, when --format has been read wherever it stands.
    commands.pcdUnits =
        app.add_option_function<std::string>(
               "--pcd-units", [&result](const std::string& unit) { result.exportOptions.pcdInMetres = unit == "m"; })
            ->type_name("m|camera")
            ->check(refusals.noting("--pcd-units", CLI::IsMember({"m", "camera"})))
            ->needs(commands.exportTo);
}

// Which frames the conversions write: --from, --to and --frames.
void addSpanOptions(CLI::App& app, CommandLine& result, Commands& commands, Refusals& refusals)
{
    const std::pair<const char*, std::optional<SpanPoint>*> ends[] = {{"--from", &result.span.from},
                                                                      {"--to", &result.span.to}};
    for (int i = 0; i < 2; ++i) {
        // Refers to the field in result, so the callback can capture it. Capturing the array or
        // the index by reference would leave it dangling, since CLI11 calls it after this function
        // has returned.
        std::optional<SpanPoint>& end = *ends[i].second;
        commands.ofConversions.push_back(
            app.add_option_function<std::string>(ends[i].first,
                                                 [&end](const std::string& text) { end = parseSpanPoint(text); })
                ->type_name(i == 0 ? "K" : "M")
                ->check(refusals.noting(ends[i].first,
                                        [](const std::string& text) { return parseSpanPoint(text).has_value(); })));
    }
    // Kept in ofConversions, like --from and --to, so that conversionOptionAlone can refuse it
    // without a conversion. needs() would not do, as it asks for all the options named and not for
    // one of several.
    commands.ofConversions.push_back(
        app.add_option_function<std::string>(
               "--frames", [&result](const std::string& text) { result.frames = parsePositive(text).value_or(0); })
            ->type_name("N")
            ->check(refusals.noting("--frames", isPositive)));
}

// --repair and --info, the commands on a recording's file.
void addRecordingFileCommands(CLI::App& app, CommandLine& result, Commands& commands)
{
    // Commands holds no pointer to DEVICE, so it is excluded by name. CLI11 throws if no option
    // has that name yet, which is why addCommandOptions adds DEVICE first.
    commands.repair = app.add_option("--repair", result.repairFile)
                          ->type_name("FILE")
                          ->excludes(commands.list)
                          ->excludes(commands.save)
                          ->excludes(commands.exportTo)
                          ->excludes("DEVICE");
    commands.info = app.add_option("--info", result.infoFile)
                        ->type_name("FILE")
                        ->excludes(commands.list)
                        ->excludes(commands.save)
                        ->excludes(commands.exportTo)
                        ->excludes(commands.repair)
                        ->excludes("DEVICE");
}

// --all and --extrinsics, the scene of several cameras.
void addSceneOptions(CLI::App& app, CommandLine& result, Commands& commands)
{
    commands.all = app.add_flag("--all", result.allDevices)
                       ->excludes("DEVICE")
                       ->excludes(commands.list)
                       ->excludes(commands.save)
                       ->excludes(commands.exportTo)
                       ->excludes(commands.repair)
                       ->excludes(commands.info);
    // Goes with either --all or at least two devices, a choice that needs() cannot express, so
    // parseCommandLine tests it after the parse.
    commands.extrinsics = app.add_option("--extrinsics", result.extrinsicsFile)->type_name("FILE");
}

// What to show or do, and the options of the commands without a window. The order of the calls is
// the order --help lists them in, and an option can exclude or need only one added before it.
Commands addCommandOptions(CLI::App& app, CommandLine& result, Refusals& refusals)
{
    // The pointers start null and are filled by the calls below. Moving a call ahead of one whose
    // options it excludes would hand CLI11 a null pointer.
    Commands commands;
    app.add_option("DEVICE", result.devices);
    commands.list = app.add_flag("--list")->excludes("DEVICE");
    addConversionCommands(app, result, commands, refusals);
    addExportOptions(app, result, commands, refusals);
    addSpanOptions(app, result, commands, refusals);
    addRecordingFileCommands(app, result, commands);
    addSceneOptions(app, result, commands);
    app.add_flag("--compress-color", result.compressColor)
        ->excludes(commands.list)
        ->excludes(commands.save)
        ->excludes(commands.exportTo)
        ->excludes(commands.repair)
        ->excludes(commands.info);
    return commands;
}

// The options that go with viewing or with --save-ply, and the version.
void addOtherOptions(CLI::App& app, CommandLine& result, Commands& commands, Refusals& refusals)
{
    // Also sets commands.frameReport, which oneCameraOption reads after the parse.
    addWindowOptions(app, result, commands, refusals);
    // Joins --from, --to and --frames, so giving it with a plain view is a usage error and not
    // silently ignored.
    commands.ofConversions.push_back(app.add_flag("--ignore-settings", result.ignoreSettings));
    for (CLI::Option* option : addViewOptions(app, result.view, refusals)) {
        option->excludes(commands.list)->excludes(commands.repair)->excludes(commands.info);
    }
    // As help does, the version answers as soon as it is read, whatever else the arguments hold.
    result.version = std::string("depth-cloud-viewer ") + DCV_VERSION;
    app.set_version_flag("--version", result.version)->trigger_on_parse();
    app.footer(message::windowKeysHeading() + "\n" + keyHelp());
}

// An option of the conversions given without either; empty when there is none.
std::string conversionOptionAlone(const Commands& commands)
{
    // --measure-box and --scan count as conversions here too: "--from 10 --scan room.ply" passes,
    // while "--from 10" alone returns "--from".
    if (commands.save->count() > 0 || commands.exportTo->count() > 0 || commands.measureBox->count() > 0
        || commands.scan->count() > 0) {
        return {};
    }
    for (const CLI::Option* option : commands.ofConversions) {
        if (option->count() > 0) {
            return option->get_name();
        }
    }
    return {};
}

// The command the options name, once they are known to go together.
CommandLine::Action commandGiven(const Commands& commands, const CommandLine& result)
{
    // Searched from the top, so the first option found to be given decides. A new command needs a
    // row here, or it would fall through to a view.
    const std::pair<const CLI::Option*, CommandLine::Action> named[] = {
        {commands.list, CommandLine::Action::list},
        {commands.save, CommandLine::Action::saveClouds},
        {commands.exportTo, CommandLine::Action::exportFrames},
        {commands.measureBox, CommandLine::Action::measureBoxes},
        {commands.scan, CommandLine::Action::scan},
        {commands.repair, CommandLine::Action::repair},
        {commands.info, CommandLine::Action::info},
    };
    for (const auto& [option, action] : named) {
        if (option->count() > 0) {
            return action;
        }
    }
    // No command was named, so this is a view: of one scene for two or more devices or --all,
    // otherwise of a single device.
    return result.devices.size() > 1 || result.allDevices ? CommandLine::Action::viewSeveral
                                                          : CommandLine::Action::view;
}

}  // namespace

// Works on its own copy of the settings, where value_or keeps the old value for an option not
// given: a decimation of 4 stays 4 without --decimate and becomes 2 with --decimate 2.
ViewSettings applyViewOptions(const ViewOptions& options, ViewSettings settings)
{
    settings.range = options.range.value_or(settings.range);
    settings.colorMap = options.colorMap.value_or(settings.colorMap);
    settings.colorSource = options.colorSource.value_or(settings.colorSource);
    settings.decimation = options.decimation.value_or(settings.decimation);
    // --smooth can only switch smoothing on. Settings that already smooth keep their own values
    // and are not reset to the defaults.
    if (options.temporal && !settings.temporal) {
        settings.temporal = TemporalSmoothing{};
    }
    settings.holeFillPixels = options.holeFillPixels.value_or(settings.holeFillPixels);
    return settings;
}

// Adds the options, renders the help, parses, tests the rules and then chooses the action. The
// tests form one chain, so only the first problem is reported, and it is returned in action and
// error, not thrown.
CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    // The options added below hold references into this object, so it must stay in place until the
    // parse is done.
    CommandLine result;
    CLI::App app("Shows a depth camera's live output, or a .oni recording, as a coloured 3D point cloud.",
                 "depth-cloud-viewer");
    // Help answers as soon as it is read, whatever else the arguments hold.
    app.set_help_flag();
    // With trigger_on_parse the callback runs in the middle of the parse; its exception ends the
    // parse, and answerOf turns it into Action::help.
    app.add_flag_callback("-h,--help", [] { throw CLI::CallForHelp(); })->trigger_on_parse();
    Refusals refusals;
    Commands commands = addCommandOptions(app, result, refusals);
    // Bound to --no-registration, which says the opposite of the setting it controls, and turned
    // round after the parse.
    bool noRegistration = false;
    addCameraOptions(app, result.camera, noRegistration, commands, refusals);
    addOtherOptions(app, result, commands, refusals);
    // Has to follow the last option added, as it looks options up by name, and precede help(),
    // which prints what it sets.
    describeOptions(app);
    app.formatter(groupedHelp());
    result.usage = app.help();

    // Everything below depends on this parse: before it, the counts and the fields of result hold
    // only their starting values.
    if (const auto answer = answerOf(app, arguments, refusals, result.error)) {
        result.action = *answer;
    } else if (const std::string lone = conversionOptionAlone(commands); !lone.empty()) {
        result.action = CommandLine::Action::usageError;
        result.error = message::onlyWith(lone, "--save-ply, --export, --measure-box or --scan");
    } else if (const auto& span = result.span;
               span.from && span.to && span.from->kind == span.to->kind && span.to->value < span.from->value) {
        // Only ends of the same kind are compared: --from 1:30 --to 0:50 is 90,000,000 against
        // 50,000,000 microseconds and refused, while --from 100 --to 0:50 is not judged here.
        // Equal ends pass.
        result.action = CommandLine::Action::usageError;
        result.error = message::notBefore("--to", "--from");
    } else if (commands.pcdUnits->count() > 0 && result.exportOptions.format != ExportFormat::pcd) {
        result.action = CommandLine::Action::usageError;
        result.error = message::onlyWith("--pcd-units", "--format pcd");
    } else if (const std::string twice = givenTwice(result.devices); !twice.empty()) {
        result.action = CommandLine::Action::usageError;
        result.error = message::givenTwice(twice);
    } else if (const std::string one = oneCameraOption(commands);
               !one.empty() && (result.devices.size() > 1 || result.allDevices)) {
        result.action = CommandLine::Action::usageError;
        result.error = message::oneDeviceOnly(one);
    } else if (commands.extrinsics->count() > 0 && result.devices.size() < 2 && commands.all->count() == 0) {
        result.action = CommandLine::Action::usageError;
        result.error = message::onlyWith("--extrinsics", "several devices or --all");
    } else {
        result.action = commandGiven(commands, result);
    }
    result.device = result.devices.empty() ? std::string() : result.devices.front();
    result.camera.registration = !noRegistration;
    result.camera.compressColorRecordings = result.compressColor;
    return result;
}
