#include "CommandLine.h"

#include "KeyTable.h"
#include "Messages.h"
#include "PointCloud.h"
#include "SettingsFile.h"
#include "VideoModeText.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <regex>

namespace {

// CLI11's own complaints, said as the rule that was broken.
std::string inWords(const std::string& error)
{
    std::smatch match;
    static const std::regex missing(R"(^(-[-\w]+): \d+ required .* missing$)");
    static const std::regex twice(R"(^(-[-\w]+): At Most \d+ required but received \d+$)");
    static const std::regex excludes(R"(^(\S+) excludes (\S+)$)");
    static const std::regex requires(R"(^(\S+) requires (\S+)$)");
    static const std::regex refused(R"(^(--[-\w]+): .*$)");
    if (std::regex_match(error, match, missing)) {
        return message::mustBe(match[1]);
    }
    if (std::regex_match(error, match, twice)) {
        return message::givenOnce(match[1]);
    }
    if (std::regex_match(error, match, excludes)) {
        return message::notTogether(match[1], match[2]);
    }
    if (std::regex_match(error, match, requires)) {
        return message::onlyWith(match[1], match[2]);
    }
    // A value its option's check refused.
    if (std::regex_match(error, match, refused) && message::ruleOf(match[1])) {
        return message::mustBe(match[1]);
    }
    return error;
}

// What CLI11 answers by itself (help, version, a usage error); nothing when the arguments parsed.
std::optional<CommandLine::Action> answerOf(CLI::App& app, const std::vector<std::string>& arguments,
                                            std::string& error)
{
    // CLI11 takes its arguments last to first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        return CommandLine::Action::help;
    } catch (const CLI::CallForVersion&) {
        return CommandLine::Action::version;
    } catch (const CLI::ParseError& parseError) {
        error = inWords(parseError.what());
        return CommandLine::Action::usageError;
    }
    return std::nullopt;
}

std::optional<bool> onOrOff(const std::string& text)
{
    if (text == "on") {
        return true;
    }
    if (text == "off") {
        return false;
    }
    return std::nullopt;
}

// The options whose values are checked here rather than by CLI11, each with its value as given.
struct CheckedValues {
    std::string frames;
    std::string depthMode;
    std::string colorMode;
    std::string mirror;
    std::string autoExposure;
    std::string autoWhiteBalance;
};

// Empty when every value given follows its option's rule; otherwise the first that does not.
std::string checkValues(const CheckedValues& values, CommandLine& result)
{
    if (!values.frames.empty()) {
        const auto frames = parsePositive(values.frames);
        if (!frames) {
            return message::mustBe("--frames");
        }
        result.frames = *frames;
    }
    StartOptions& camera = result.camera;
    const std::pair<const std::string&, std::optional<ModeRequest>&> modes[] = {{values.depthMode, camera.depthMode},
                                                                                {values.colorMode, camera.colorMode}};
    const char* const modeOptions[] = {"--depth-mode", "--color-mode"};
    for (int i = 0; i < 2; ++i) {
        if (!modes[i].first.empty() && !(modes[i].second = parseModeText(modes[i].first))) {
            return message::mustBe(modeOptions[i]);
        }
    }
    const std::tuple<const char*, const std::string&, std::optional<bool>&> switches[] = {
        {"--mirror", values.mirror, camera.mirroring},
        {"--auto-exposure", values.autoExposure, camera.autoExposure},
        {"--auto-white-balance", values.autoWhiteBalance, camera.autoWhiteBalance}};
    for (const auto& [option, text, setting] : switches) {
        if (!text.empty() && !(setting = onOrOff(text))) {
            return message::mustBe(option);
        }
    }
    return {};
}

// The options of what the window shows and the clouds hold, for viewing and for --save-ply.
void addViewOptions(CLI::App& app, ViewOptions& view, std::vector<CLI::Option*>& added)
{
    added.push_back(app.add_option_function<std::string>(
                           "--range", [&view](const std::string& text) { view.range = parseDepthRange(text); },
                           "show only depths from NEAR to FAR metres (either may be left out: 0.5:, :2.5)")
                        ->type_name("NEAR:FAR")
                        ->check([](const std::string& text) {
                            return parseDepthRange(text) ? std::string() : "not a range in metres, near below far";
                        }));
    added.push_back(app.add_option_function<std::string>(
                           "--colormap", [&view](const std::string& name) { view.colorMap = colorMapNamed(name); },
                           "the false colour of depth: jet (default), turbo, viridis or gray")
                        ->type_name("NAME")
                        ->check([](const std::string& name) {
                            return colorMapNamed(name) ? std::string() : "not one of jet, turbo, viridis, gray";
                        }));
    added.push_back(app.add_option_function<std::string>(
                           "--color-by",
                           [&view](const std::string& source) {
                               view.colorSource = source == "depth" ? ColorSource::depth : ColorSource::camera;
                           },
                           "colour the points by the colour camera (default, where there is one) or by depth")
                        ->type_name("camera|depth")
                        ->check(CLI::IsMember({"camera", "depth"})));
    added.push_back(app.add_option_function<int>(
                           "--decimate", [&view](int factor) { view.decimation = factor; },
                           "one point per N x N pixels, the median of their depths (2 or 4)")
                        ->type_name("N")
                        ->check(CLI::IsMember({2, 4})));
    added.push_back(
        app.add_flag("--smooth", view.temporal, "smooth each pixel's depth over time, keeping moving edges sharp"));
    added.push_back(app.add_option_function<int>(
                           "--fill-holes", [&view](int pixels) { view.holeFillPixels = pixels; },
                           "fill gaps in depth up to N pixels wide from their neighbours (1 to 64)")
                        ->type_name("N")
                        ->check(CLI::Range(1, 64)));
}

}  // namespace

ViewSettings applyViewOptions(const ViewOptions& options, ViewSettings settings)
{
    settings.range = options.range.value_or(settings.range);
    settings.colorMap = options.colorMap.value_or(settings.colorMap);
    settings.colorSource = options.colorSource.value_or(settings.colorSource);
    settings.decimation = options.decimation.value_or(settings.decimation);
    if (options.temporal && !settings.temporal) {
        settings.temporal = TemporalSmoothing{};
    }
    settings.holeFillPixels = options.holeFillPixels.value_or(settings.holeFillPixels);
    return settings;
}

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
    CLI::Option* save =
        app.add_option("--save-ply", result.cloudFolder,
                       "without a window, write each frame's cloud to DIR/frame-000001.ply, ... and exit")
            ->type_name("DIR")
            ->excludes(listOption);
    CheckedValues values;
    app.add_option("--frames", values.frames, "the number of frames to write (needed for a camera; a recording: all)")
        ->type_name("N")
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
    const std::string modeHelp = "WxH@FPS, or WxH@FPS:FORMAT as --list shows the device's modes";
    const auto cameraOption = [&](CLI::Option* option) {
        option->excludes(listOption)->excludes(repair);
        return option;
    };
    cameraOption(app.add_option("--depth-mode", values.depthMode, "the depth video mode, " + modeHelp))
        ->type_name("MODE");
    cameraOption(app.add_option("--color-mode", values.colorMode, "the colour video mode, " + modeHelp))
        ->type_name("MODE");
    cameraOption(app.add_option("--mirror", values.mirror, "show the image as a mirror does (default: off)"))
        ->type_name("on|off");
    bool noRegistration = false;
    cameraOption(app.add_flag("--no-registration", noRegistration,
                              "colour the points by depth even where the device registers depth to colour"));
    cameraOption(app.add_option("--auto-exposure", values.autoExposure, "the colour camera's automatic exposure"))
        ->type_name("on|off");
    cameraOption(
        app.add_option("--auto-white-balance", values.autoWhiteBalance, "the colour camera's automatic white balance"))
        ->type_name("on|off");
    app.add_option("--frame-report", result.frameReport,
                   "when the viewer ends, write to FILE how many frames the camera sent and the window showed, "
                   "and how old the shown frames were")
        ->type_name("FILE")
        ->excludes(listOption)
        ->excludes(save)
        ->excludes(repair);
    app.add_flag("--ignore-settings", result.ignoreSettings,
                 "with --save-ply on a recording: leave the settings file the record key wrote beside it unread")
        ->needs(save);
    std::vector<CLI::Option*> viewOptions;
    addViewOptions(app, result.view, viewOptions);
    for (CLI::Option* option : viewOptions) {
        option->excludes(listOption)->excludes(repair);
    }
    result.version = std::string("depth-cloud-viewer ") + DCV_VERSION;
    app.set_version_flag("--version", result.version, "print the version and exit");
    app.footer(message::windowKeysHeading() + "\n" + keyHelp());
    result.usage = app.help();

    if (const auto answer = answerOf(app, arguments, result.error)) {
        result.action = *answer;
    } else if (result.error = checkValues(values, result); !result.error.empty()) {
        result.action = CommandLine::Action::usageError;
    } else if (list) {
        result.action = CommandLine::Action::list;
    } else if (save->count() > 0) {
        result.action = CommandLine::Action::saveClouds;
    } else if (repair->count() > 0) {
        result.action = CommandLine::Action::repair;
    } else {
        result.action = CommandLine::Action::view;
    }
    result.camera.registration = !noRegistration;
    result.camera.compressColorRecordings = result.compressColor;
    return result;
}
