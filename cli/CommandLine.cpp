/*
 * Turns the program's arguments into one CommandLine: the action to take, its options and, for a
 * usage error, the words to print. parseCommandLine adds the options to CLI11 group by group;
 * their callbacks write straight into the result, and Commands keeps the pointers that later
 * groups and checks need. CLI11 refuses bad values and options that exclude each other, and
 * answerOf turns its exceptions into an action. Rules that hang on values or on several options
 * are checked after the parse, and only then is the action chosen. applyViewOptions is separate:
 * it lays the view options over existing settings.
 */
#include "CommandLine.h"

#include "KeyTable.h"
#include "ModeArgument.h"
#include "PointCloud.h"
#include "SettingsFile.h"
#include "UsageErrors.h"
#include "UsageText.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// The options that stand for a whole command, which most others cannot go with.
struct Commands {
    // These point to options that the CLI::App owns, so they are valid only while it lives, and
    // null until the function that adds them has run.
    CLI::Option* list = nullptr;
    CLI::Option* save = nullptr;
    CLI::Option* exportTo = nullptr;
    CLI::Option* repair = nullptr;
    CLI::Option* info = nullptr;
    // Options of --save-ply and --export, with either.
    std::vector<CLI::Option*> ofConversions;
    // Kept because the option depends on the value of --format, which is known only after the
    // parse.
    CLI::Option* pcdUnits = nullptr;
    CLI::Option* all = nullptr;
    // Kept because either several devices or --all will do for it, a choice checked after the
    // parse.
    CLI::Option* extrinsics = nullptr;
    // Options of one camera's window only.
    CLI::Option* frameReport = nullptr;
    CLI::Option* layout = nullptr;
};

// The first device given twice; empty when none is.
std::string givenTwice(const std::vector<std::string>& devices)
{
    // Compares each device with those after it: a, b, b, a gives a, the first that comes again.
    // The comparison is of text, so two spellings of one device count as two.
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
    for (const CLI::Option* option : {commands.frameReport}) {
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
    // parse uses up the vector it is given, so the copy leaves `arguments` whole for the wording
    // of a mismatch. The handlers for single kinds of error stand before ParseError, their common
    // base, which would otherwise catch them all.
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
        // What has no wording of its own here, an unknown option for example, is reported in
        // CLI11's words.
        error = other.what();
    }
    return CommandLine::Action::usageError;
}

// Asks the same parser that reads the value later, so a text that passes the check also gives a
// value in the callback.
bool isPositive(const std::string& text)
{
    return parsePositive(text).has_value();
}

bool isMode(const std::string& text)
{
    return parseModeText(text).has_value();
}

// Only these exact lower-case words pass; ON, true or 1 is refused.
bool isOnOrOff(const std::string& text)
{
    return text == "on" || text == "off";
}

// An option taking on or off into `setting`.
CLI::Option* addSwitch(CLI::App& app, const std::string& name, std::optional<bool>& setting,
                       const std::string& description, Refusals& refusals)
{
    // The setting stays empty unless the option is given, which keeps not asked for apart from
    // off. The check runs before the callback, so a text other than on can only be off there. The
    // callback holds a reference to the setting, which must therefore outlive the parse.
    return app
        .add_option_function<std::string>(
            name, [&setting](const std::string& text) { setting = text == "on"; }, description)
        ->type_name("on|off")
        ->check(refusals.noting(name, isOnOrOff));
}

// --save-ply and --export, the commands that convert frames without a window.
void addConversionCommands(CLI::App& app, CommandLine& result, Commands& commands)
{
    // CLI11 records an exclusion on both options, so naming it on the one added later is enough.
    // DEVICE is not excluded, since it names what to convert.
    commands.save =
        app.add_option("--save-ply", result.cloudFolder,
                       "without a window, write each frame's cloud to DIR/frame-000001.ply, ... and exit; several "
                       "devices: each to DIR/<its name>/, with DIR/frames.csv of the frames taken together")
            ->type_name("DIR")
            ->excludes(commands.list);
    // Excluding --save-ply leaves at most one conversion for a run.
    commands.exportTo =
        app.add_option("--export", result.exportFolder,
                       "without a window, write each frame to DIR in the layout --format names, with DIR/frames.csv "
                       "listing the files and the frames they hold, and exit; several devices: each to DIR/<its name>/")
            ->type_name("DIR")
            ->excludes(commands.list)
            ->excludes(commands.save);
}

// The options of --export alone.
void addExportOptions(CLI::App& app, CommandLine& result, Commands& commands, Refusals& refusals)
{
    // The callback dereferences the format without a test, which holds only because the check has
    // refused unknown names before it runs. Removing or loosening the check would dereference an
    // empty optional.
    app.add_option_function<std::string>(
           "--format", [&result](const std::string& name) { result.exportOptions.format = *exportFormatNamed(name); },
           "the layout of --export: images (Open3D's: depth/000000.png in millimetres, color/000000.jpg, "
           "camera_intrinsic.json; the default), tum (the TUM RGB-D benchmark's: rgb/, depth/ by time, rgb.txt, "
           "depth.txt, associations.txt), pcd (PCL's binary PCD, organised) or ply (as --save-ply writes)")
        ->type_name("images|tum|pcd|ply")
        ->check(
            refusals.noting("--format", [](const std::string& name) { return exportFormatNamed(name).has_value(); }))
        ->needs(commands.exportTo);
    // Whatever is not m means the camera's unit, and the check lets only these two words through.
    // That the format is pcd is checked in parseCommandLine, so --format may come before or after
    // this option.
    commands.pcdUnits =
        app.add_option_function<std::string>(
               "--pcd-units", [&result](const std::string& unit) { result.exportOptions.pcdInMetres = unit == "m"; },
               "the unit of the PCD files' points: m (metres, the default) or camera (the depth's own unit, as the PLY "
               "files have it)")
            ->type_name("m|camera")
            ->check(refusals.noting("--pcd-units", CLI::IsMember({"m", "camera"})))
            ->needs(commands.exportTo);
}

// Which frames the conversions write: --from, --to and --frames.
void addSpanOptions(CLI::App& app, CommandLine& result, Commands& commands, Refusals& refusals)
{
    const std::pair<const char*, std::optional<SpanPoint>*> ends[] = {{"--from", &result.span.from},
                                                                      {"--to", &result.span.to}};
    const char* const endDescriptions[] = {"convert a recording from this frame on: its place (0 for the first) or "
                                           "a time from the first frame, MM:SS[.mmm] or H:MM:SS",
                                           "convert a recording up to this frame, included: a place or a time"};
    for (int i = 0; i < 2; ++i) {
        // Refers to the member of `result`, not to the local array, so the callback that captures
        // it can still run after this function has returned.
        std::optional<SpanPoint>& end = *ends[i].second;
        // Not tied to a command with needs, because --save-ply and --export serve equally well;
        // conversionOptionAlone looks after the parse whether one of them was given.
        commands.ofConversions.push_back(
            app.add_option_function<std::string>(
                   ends[i].first, [&end](const std::string& text) { end = parseSpanPoint(text); }, endDescriptions[i])
                ->type_name(i == 0 ? "K" : "M")
                ->check(refusals.noting(ends[i].first,
                                        [](const std::string& text) { return parseSpanPoint(text).has_value(); })));
    }
    // The fallback of 0 is not reached by text that has passed isPositive, which asks the same
    // parser.
    commands.ofConversions.push_back(
        app.add_option_function<std::string>(
               "--frames", [&result](const std::string& text) { result.frames = parsePositive(text).value_or(0); },
               "the number of frames to write (needed for a camera; a recording: all)")
            ->type_name("N")
            ->check(refusals.noting("--frames", isPositive)));
}

// --repair and --info, the commands on a recording's file.
void addRecordingFileCommands(CLI::App& app, CommandLine& result, Commands& commands)
{
    // It takes its file as its own value, so a DEVICE beside it is refused. The exclusion by name
    // is looked up at once, and CLI11 throws if DEVICE has not been added yet.
    commands.repair =
        app.add_option(
               "--repair", result.repairFile,
               "write a copy of a recording that ends early (the viewer was killed, the disk filled up) "
               "with the ending it lacks, as FILE-repaired.oni beside it (several cameras recorded together: a file "
               "each, FILE-repaired-1.oni, ...), and exit")
            ->type_name("FILE")
            ->excludes(commands.list)
            ->excludes(commands.save)
            ->excludes(commands.exportTo)
            ->excludes("DEVICE");
    // The last of the whole commands to be added, so it names all the others and none of them has
    // to name it.
    commands.info = app.add_option("--info", result.infoFile,
                                   "print what a recording holds (each stream's sensor, mode, codec, frames, first and "
                                   "last timestamp; its length, size, whether it is complete) and exit")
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
    // The devices are to be found, not named, so DEVICE is excluded; with this flag the list of
    // devices stays empty.
    commands.all =
        app.add_flag("--all", result.allDevices, "view every device found, each where it stands, in one scene")
            ->excludes("DEVICE")
            ->excludes(commands.list)
            ->excludes(commands.save)
            ->excludes(commands.exportTo)
            ->excludes(commands.repair)
            ->excludes(commands.info);
    // Excludes no command here: a conversion of several devices may carry it too. With fewer than
    // two devices and no --all it is refused after the parse.
    commands.extrinsics =
        app.add_option("--extrinsics", result.extrinsicsFile,
                       "with several devices: where each stands, read from FILE (each device's URI or name, then its "
                       "4 x 4 pose in metres) and written there by the key =")
            ->type_name("FILE");
}

// What to show or do, and the options of the commands without a window. The order of the calls is
// the order --help lists them in, and an option can exclude or need only one added before it.
Commands addCommandOptions(CLI::App& app, CommandLine& result, Refusals& refusals)
{
    Commands commands;
    // Added first because --list, --repair, --info and --all exclude it by name. It fills a
    // vector, so any number of devices can be given.
    app.add_option("DEVICE", result.devices,
                   "a device URI as --list shows it, or a .oni recording (default: the first device); several: "
                   "each camera's cloud where it stands, in one scene");
    commands.list = app.add_flag("--list", "list the devices OpenNI2 reaches and exit")->excludes("DEVICE");
    addConversionCommands(app, result, commands);
    addExportOptions(app, result, commands, refusals);
    addSpanOptions(app, result, commands, refusals);
    addRecordingFileCommands(app, result, commands);
    addSceneOptions(app, result, commands);
    // Concerns only what the record key writes, so each command that runs without a window
    // excludes it. parseCommandLine copies the flag into the camera's options at the end.
    app.add_flag("--compress-color", result.compressColor,
                 "record the colour stream compressed (lossy JPEG, several times smaller) with the record key")
        ->excludes(commands.list)
        ->excludes(commands.save)
        ->excludes(commands.exportTo)
        ->excludes(commands.repair)
        ->excludes(commands.info);
    return commands;
}

// The settings of a live camera.
void addCameraOptions(CLI::App& app, StartOptions& camera, bool& noRegistration, const Commands& commands,
                      Refusals& refusals)
{
    const std::string modeHelp = "WxH@FPS, or WxH@FPS:FORMAT as --list shows the device's modes";
    const std::pair<const char*, std::optional<ModeRequest>*> modes[] = {
        {"--depth-mode", &camera.depthMode}, {"--color-mode", &camera.colorMode}, {"--ir-mode", &camera.infraredMode}};
    const char* const modeDescriptions[] = {"the depth video mode, ", "the colour video mode, ",
                                            "the infrared video mode (with --ir), "};
    // Collects the options so that the loop at the end can give them all the same exclusions; an
    // option added here without being collected would be accepted beside --list.
    std::vector<CLI::Option*> added;
    for (int i = 0; i < 3; ++i) {
        // Refers to the member of `camera`, which outlives this function, and not to the array of
        // pairs, which does not.
        std::optional<ModeRequest>& mode = *modes[i].second;
        added.push_back(app.add_option_function<std::string>(
                               modes[i].first, [&mode](const std::string& text) { mode = parseModeText(text); },
                               modeDescriptions[i] + modeHelp)
                            ->type_name("MODE")
                            ->check(refusals.noting(modes[i].first, isMode)));
    }
    added.push_back(
        addSwitch(app, "--mirror", camera.mirroring, "show the image as a mirror does (default: off)", refusals));
    // The flag says no while the setting says yes, so it goes into a variable of the caller's,
    // which parseCommandLine turns round after the parse.
    added.push_back(app.add_flag("--no-registration", noRegistration,
                                 "colour the points by depth even where the device registers depth to colour"));
    added.push_back(
        addSwitch(app, "--auto-exposure", camera.autoExposure, "the colour camera's automatic exposure", refusals));
    added.push_back(addSwitch(app, "--auto-white-balance", camera.autoWhiteBalance,
                              "the colour camera's automatic white balance", refusals));
    CLI::Option* infrared = app.add_flag("--ir", camera.infrared,
                                         "show the infrared camera instead of colour (the key I switches); a device "
                                         "that cannot stream both stops colour meanwhile");
    added.push_back(infrared);
    // Set here because --ir-mode is added in the loop above, before --ir exists.
    app.get_option("--ir-mode")->needs(infrared);
    added.push_back(addSwitch(app, "--emitter", camera.emitter,
                              "the projector (the key D switches), where the device can switch it", refusals));
    // The conversions are left out on purpose of the rule: --save-ply and --export accept these
    // options, while listing devices or working on a recording's file does not.
    for (CLI::Option* option : added) {
        option->excludes(commands.list)->excludes(commands.repair)->excludes(commands.info);
    }
}

// The options of what the window shows and the clouds hold, for viewing and for --save-ply.
std::vector<CLI::Option*> addViewOptions(CLI::App& app, ViewOptions& view, Refusals& refusals)
{
    // Returned to the caller, which sets what these options exclude, so that this function needs
    // no knowledge of the commands.
    std::vector<CLI::Option*> added;
    // Each callback here fills a member of `view` only when its option is given; applyViewOptions
    // takes an empty member to mean that the present setting stays.
    added.push_back(app.add_option_function<std::string>(
                           "--range", [&view](const std::string& text) { view.range = parseDepthRange(text); },
                           "show only depths from NEAR to FAR metres (either may be left out: 0.5:, :2.5)")
                        ->type_name("NEAR:FAR")
                        ->check(refusals.noting(
                            "--range", [](const std::string& text) { return parseDepthRange(text).has_value(); })));
    added.push_back(app.add_option_function<std::string>(
                           "--colormap", [&view](const std::string& name) { view.colorMap = colorMapNamed(name); },
                           "the false colour of depth: jet (default), turbo, viridis or gray")
                        ->type_name("NAME")
                        ->check(refusals.noting(
                            "--colormap", [](const std::string& name) { return colorMapNamed(name).has_value(); })));
    added.push_back(app.add_option_function<std::string>(
                           "--color-by",
                           [&view](const std::string& source) {
                               // The check admits camera and depth only, so anything but depth is
                               // camera.
                               view.colorSource = source == "depth" ? ColorSource::depth : ColorSource::camera;
                           },
                           "colour the points by the colour camera (default, where there is one) or by depth")
                        ->type_name("camera|depth")
                        ->check(refusals.noting("--color-by", CLI::IsMember({"camera", "depth"}))));
    // Takes 2 or 4 and nothing between: 3 is refused.
    added.push_back(app.add_option_function<int>(
                           "--decimate", [&view](int factor) { view.decimation = factor; },
                           "one point per N x N pixels, the median of their depths (2 or 4)")
                        ->type_name("N")
                        ->check(refusals.noting("--decimate", CLI::IsMember({2, 4}))));
    added.push_back(
        app.add_flag("--smooth", view.temporal, "smooth each pixel's depth over time, keeping moving edges sharp"));
    // Both ends of the range are allowed: 1 and 64 pass, 0 and 65 are refused.
    added.push_back(app.add_option_function<int>(
                           "--fill-holes", [&view](int pixels) { view.holeFillPixels = pixels; },
                           "fill gaps in depth up to N pixels wide from their neighbours (1 to 64)")
                        ->type_name("N")
                        ->check(refusals.noting("--fill-holes", CLI::Range(1, 64))));
    return added;
}

// The options that go with viewing or with --save-ply, and the version.
void addOtherOptions(CLI::App& app, CommandLine& result, Commands& commands, Refusals& refusals)
{
    // The exclusions keep it to runs with a window. That there is only one camera cannot be said
    // with them, so oneCameraOption helps to check it after the parse.
    commands.frameReport =
        app.add_option("--frame-report", result.frameReport,
                       "when the viewer ends, write to FILE how many frames the camera sent and the window showed, "
                       "and how old the shown frames were")
            ->type_name("FILE")
            ->excludes(commands.list)
            ->excludes(commands.save)
            ->excludes(commands.exportTo)
            ->excludes(commands.repair)
            ->excludes(commands.info);
    // As with --format, the dereference in the callback relies on the check having refused names
    // that cloudRendererNamed does not know.
    app.add_option_function<std::string>(
           "--renderer", [&result](const std::string& name) { result.window.renderer = *cloudRendererNamed(name); },
           "who draws the cloud: points (the viewer's own, the default on software OpenGL) or vtk "
           "(OpenGL's points, the default on a graphics card)")
        ->type_name("points|vtk")
        ->check(
            refusals.noting("--renderer", [](const std::string& name) { return cloudRendererNamed(name).has_value(); }))
        ->excludes(commands.list)
        ->excludes(commands.save)
        ->excludes(commands.exportTo)
        ->excludes(commands.repair)
        ->excludes(commands.info);
    // The callback can ignore its text, because camera is the one word the check lets through.
    // Another word added to the check would need the callback to tell them apart.
    app.add_option_function<std::string>(
           "--view", [&result](const std::string&) { result.window.fromCamera = true; },
           "camera: the window starts with the eye where the camera is, looking along its axis with its "
           "field of view (the key V switches between that and the view as turned)")
        ->type_name("camera")
        ->check(refusals.noting("--view", CLI::IsMember({"camera"})))
        ->excludes(commands.list)
        ->excludes(commands.save)
        ->excludes(commands.exportTo)
        ->excludes(commands.repair)
        ->excludes(commands.info);
    const std::map<std::string, PaneLayout> layouts{
        {"cloud", PaneLayout::cloudOnly}, {"insets", PaneLayout::cloudWithImages}, {"images", PaneLayout::imagesOnly}};
    // The callback runs after this function has returned, so it holds its own copy of the map. The
    // names in the check must be the map's keys: a name only in the check would make at() throw
    // during the parse, and one only in the map could not be chosen.
    commands.layout =
        app.add_option_function<std::string>(
               "--layout", [&result, layouts](const std::string& name) { result.window.layout = layouts.at(name); },
               "the window starts with the cloud alone (the default), the cloud with the depth and colour (or "
               "infrared) images at its top, or the images alone (the key G steps through them)")
            ->type_name("cloud|insets|images")
            ->check(refusals.noting("--layout", CLI::IsMember({"cloud", "insets", "images"})))
            ->excludes(commands.list)
            ->excludes(commands.save)
            ->excludes(commands.exportTo)
            ->excludes(commands.repair)
            ->excludes(commands.info);
    // Joins the options of the conversions, so that giving it without --save-ply or --export is a
    // usage error.
    commands.ofConversions.push_back(app.add_flag(
        "--ignore-settings", result.ignoreSettings,
        "with --save-ply or --export on a recording: leave the settings file the record key wrote beside it unread"));
    // The conversions are not excluded, since the clouds they write are shaped by these options
    // too.
    for (CLI::Option* option : addViewOptions(app, result.view, refusals)) {
        option->excludes(commands.list)->excludes(commands.repair)->excludes(commands.info);
    }
    // As help does, the version answers as soon as it is read, whatever else the arguments hold.
    result.version = std::string("depth-cloud-viewer ") + DCV_VERSION;
    app.set_version_flag("--version", result.version, "print the version and exit")->trigger_on_parse();
    // Must be set before parseCommandLine takes the help text, or the usage would lack the
    // window's keys.
    app.footer(message::windowKeysHeading() + "\n" + keyHelp());
}

// An option of the conversions given without either; empty when there is none.
std::string conversionOptionAlone(const Commands& commands)
{
    // Either command is enough for all the options collected, so nothing is left to report.
    if (commands.save->count() > 0 || commands.exportTo->count() > 0) {
        return {};
    }
    // Goes by the order in which the options were added, not the order typed: --frames 5 --from 3
    // without a conversion reports --from.
    for (const CLI::Option* option : commands.ofConversions) {
        if (option->count() > 0) {
            return option->get_name();
        }
    }
    return {};
}

}  // namespace

// Works on its own copy of the settings and returns it: an option that was given replaces the
// setting, and one left empty keeps what was there.
ViewSettings applyViewOptions(const ViewOptions& options, ViewSettings settings)
{
    settings.range = options.range.value_or(settings.range);
    settings.colorMap = options.colorMap.value_or(settings.colorMap);
    settings.colorSource = options.colorSource.value_or(settings.colorSource);
    settings.decimation = options.decimation.value_or(settings.decimation);
    // Smoothing already on keeps its own parameters, and only smoothing that is off starts with
    // the default ones. The option can switch it on but not off.
    if (options.temporal && !settings.temporal) {
        settings.temporal = TemporalSmoothing{};
    }
    settings.holeFillPixels = options.holeFillPixels.value_or(settings.holeFillPixels);
    return settings;
}

// The steps depend on their order: options are added, the help text is taken, the arguments are
// parsed, the remaining rules are checked, and the action is chosen. Arguments that cannot be used
// do not throw out of here through CLI11's parse errors; they come back as the action usageError
// with the message in `error`.
CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine result;
    CLI::App app("Shows a depth camera's live output, or a .oni recording, as a coloured 3D point cloud.",
                 "depth-cloud-viewer");
    // Help answers as soon as it is read, whatever else the arguments hold.
    app.set_help_flag();
    // The exception ends the parse on the spot, before CLI11 checks which options exclude or need
    // each other, and answerOf turns it into the help action.
    app.add_flag_callback(
           "-h,--help", [] { throw CLI::CallForHelp(); }, "Print this help message and exit")
        ->trigger_on_parse();
    // Shared by the checks of the options and by answerOf, which uses it to word a refused value.
    Refusals refusals;
    // Comes before the other two groups, which exclude the commands through the pointers it
    // returns.
    Commands commands = addCommandOptions(app, result, refusals);
    // The flag writes here during the parse, so the variable must live until then; it is read at
    // the end.
    bool noRegistration = false;
    addCameraOptions(app, result.camera, noRegistration, commands, refusals);
    addOtherOptions(app, result, commands, refusals);
    // Taken before the parse, so that it is filled whatever the arguments turn out to be.
    result.usage = app.help();

    // The first branch that applies decides. The usage errors stand before the actions, so a
    // command is chosen only when no rule is broken.
    if (const auto answer = answerOf(app, arguments, refusals, result.error)) {
        result.action = *answer;
    } else if (const std::string lone = conversionOptionAlone(commands); !lone.empty()) {
        result.action = CommandLine::Action::usageError;
        result.error = message::onlyWith(lone, "--save-ply or --export");
    } else if (const auto& span = result.span;
               span.from && span.to && span.from->kind == span.to->kind && span.to->value < span.from->value) {
        // Only two places or two times are compared: --from 40 --to 10 is refused, --from 10 --to
        // 10 is one frame and passes. A place and a time cannot be set against each other here and
        // go through.
        result.action = CommandLine::Action::usageError;
        result.error = message::notBefore("--to", "--from");
    } else if (commands.pcdUnits->count() > 0 && result.exportOptions.format != ExportFormat::pcd) {
        // Looks at the format as it stands after the whole parse, so the order of the two options
        // does not matter.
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
        // One device with --extrinsics is refused; two devices pass, and so does --all, whose
        // devices are not counted yet.
        result.action = CommandLine::Action::usageError;
        result.error = message::onlyWith("--extrinsics", "several devices or --all");
    } else if (commands.list->count() > 0) {
        // The commands exclude one another, so at most one of these five branches can apply and
        // their order does not matter.
        result.action = CommandLine::Action::list;
    } else if (commands.save->count() > 0) {
        result.action = CommandLine::Action::saveClouds;
    } else if (commands.exportTo->count() > 0) {
        result.action = CommandLine::Action::exportFrames;
    } else if (commands.repair->count() > 0) {
        result.action = CommandLine::Action::repair;
    } else if (commands.info->count() > 0) {
        result.action = CommandLine::Action::info;
    } else if (result.devices.size() > 1 || result.allDevices) {
        // Reached only without a command: several devices given with --save-ply or --export have
        // been dealt with above.
        result.action = CommandLine::Action::viewSeveral;
    } else {
        result.action = CommandLine::Action::view;
    }
    // The first device given, or empty when none was, as with --all. This and the lines below run
    // for usage errors too.
    result.device = result.devices.empty() ? std::string() : result.devices.front();
    // Done after the parse because the flag has its final value only then.
    result.camera.registration = !noRegistration;
    result.camera.compressColorRecordings = result.compressColor;
    return result;
}
