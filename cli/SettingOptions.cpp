/*
 * Adds the options for the camera's settings, for what the view shows and for the window. Each
 * value is checked as text by a validator wrapped in refusals.noting, then converted by a callback
 * that writes into the caller's struct during the parse, so that struct must outlive it. An option
 * not given leaves its field as it was. The camera and window functions set their own exclusions
 * from Commands, whose command pointers must be filled beforehand, while addViewOptions returns
 * its options for the caller to restrict.
 */
#include "OptionGroups.h"

#include "ModeArgument.h"
#include "PointCloud.h"
#include "SettingsFile.h"

#include <map>
#include <optional>

namespace {

bool isMode(const std::string& text)
{
    return parseModeText(text).has_value();
}

bool isOnOrOff(const std::string& text)
{
    return text == "on" || text == "off";
}

// An option taking on or off into `setting`.
CLI::Option* addSwitch(CLI::App& app, const std::string& name, std::optional<bool>& setting,
                       const std::string& description, Refusals& refusals)
{
    // The optional keeps three states apart: on, off and not given, which leaves it empty. The
    // callback treats whatever is not "on" as off, so it relies on the check to admit just the two
    // words.
    return app
        .add_option_function<std::string>(
            name, [&setting](const std::string& text) { setting = text == "on"; }, description)
        ->type_name("on|off")
        ->check(refusals.noting(name, isOnOrOff));
}

// Excludes the commands that have no window: a window's option goes with none of them.
CLI::Option* ofTheWindow(CLI::Option* option, const Commands& commands)
{
    // Each pointer must already be set, so the commands have to be added before the window's
    // options. The option is returned so that calls can be chained or its pointer kept.
    for (CLI::Option* command : {commands.list, commands.save, commands.exportTo, commands.measureBox, commands.scan,
                                 commands.repair, commands.info}) {
        option->excludes(command);
    }
    return option;
}

}  // namespace

void addCameraOptions(CLI::App& app, StartOptions& camera, bool& noRegistration, const Commands& commands,
                      Refusals& refusals)
{
    const std::pair<const char*, std::optional<ModeRequest>*> modes[] = {
        {"--depth-mode", &camera.depthMode}, {"--color-mode", &camera.colorMode}, {"--ir-mode", &camera.infraredMode}};
    std::vector<CLI::Option*> added;
    for (int i = 0; i < 3; ++i) {
        // Refers to the field in camera, not to the array's element, so the callback can still use
        // it after this function has returned.
        std::optional<ModeRequest>& mode = *modes[i].second;
        added.push_back(app.add_option_function<std::string>(
                               modes[i].first, [&mode](const std::string& text) { mode = parseModeText(text); })
                            ->type_name("MODE")
                            ->check(refusals.noting(modes[i].first, isMode)));
    }
    added.push_back(
        addSwitch(app, "--mirror", camera.mirroring, "show the image as a mirror does (default: off)", refusals));
    // Only records that the flag was given; parseCommandLine turns it into camera.registration
    // after the parse.
    added.push_back(app.add_flag("--no-registration", noRegistration));
    added.push_back(
        addSwitch(app, "--auto-exposure", camera.autoExposure, "the colour camera's automatic exposure", refusals));
    added.push_back(addSwitch(app, "--auto-white-balance", camera.autoWhiteBalance,
                              "the colour camera's automatic white balance", refusals));
    CLI::Option* infrared = app.add_flag("--ir", camera.infrared);
    added.push_back(infrared);
    // --ir is added after the loop that makes --ir-mode, so the requirement is set here, once both
    // exist. It works one way: --ir may be given without a mode.
    app.get_option("--ir-mode")->needs(infrared);
    added.push_back(addSwitch(app, "--emitter", camera.emitter,
                              "the projector (the key D switches), where the device can switch it", refusals));
    // Saving, exporting, measuring and scanning are not excluded, so camera settings can be
    // combined with them.
    for (CLI::Option* option : added) {
        option->excludes(commands.list)->excludes(commands.repair)->excludes(commands.info);
    }
}

// Makes no exclusions of its own: the returned list lets addOtherOptions exclude --list, --repair
// and --info. An option missing from that list would be accepted with those commands.
std::vector<CLI::Option*> addViewOptions(CLI::App& app, ViewOptions& view, Refusals& refusals)
{
    std::vector<CLI::Option*> added;
    added.push_back(app.add_option_function<std::string>(
                           "--range", [&view](const std::string& text) { view.range = parseDepthRange(text); })
                        ->type_name("NEAR:FAR")
                        ->check(refusals.noting(
                            "--range", [](const std::string& text) { return parseDepthRange(text).has_value(); })));
    added.push_back(app.add_option_function<std::string>(
                           "--colormap", [&view](const std::string& name) { view.colorMap = colorMapNamed(name); })
                        ->type_name("NAME")
                        ->check(refusals.noting(
                            "--colormap", [](const std::string& name) { return colorMapNamed(name).has_value(); })));
    added.push_back(app.add_option_function<std::string>("--color-by",
                                                         [&view](const std::string& source) {
                                                             // The check admits only "camera" and "depth", so
                                                             // whatever is not "depth" here is "camera".
                                                             view.colorSource = source == "depth" ? ColorSource::depth
                                                                                                  : ColorSource::camera;
                                                         })
                        ->type_name("camera|depth")
                        ->check(refusals.noting("--color-by", CLI::IsMember({"camera", "depth"}))));
    // Only 2 and 4 are accepted. To keep the factor already in the settings, the option is left
    // out.
    added.push_back(app.add_option_function<int>("--decimate", [&view](int factor) { view.decimation = factor; })
                        ->type_name("N")
                        ->check(refusals.noting("--decimate", CLI::IsMember({2, 4}))));
    added.push_back(app.add_flag("--smooth", view.temporal));
    added.push_back(app.add_option_function<int>("--fill-holes", [&view](int pixels) { view.holeFillPixels = pixels; })
                        ->type_name("N")
                        ->check(refusals.noting("--fill-holes", CLI::Range(1, 64))));
    return added;
}

void addWindowOptions(CLI::App& app, CommandLine& result, Commands& commands, Refusals& refusals)
{
    // The pointer is kept because oneCameraOption refuses this option when several devices or
    // --all are given.
    commands.frameReport =
        ofTheWindow(app.add_option("--frame-report", result.frameReport)->type_name("FILE"), commands);
    // The callback dereferences without a test of its own, as the check has by then refused names
    // that cloudRendererNamed does not know.
    ofTheWindow(
        app.add_option_function<std::string>(
               "--renderer", [&result](const std::string& name) { result.window.renderer = *cloudRendererNamed(name); })
            ->type_name("points|vtk")
            ->check(refusals.noting("--renderer",
                                    [](const std::string& name) { return cloudRendererNamed(name).has_value(); })),
        commands);
    // Zero and negative distances are refused, and the field stays empty when no distance is
    // given.
    ofTheWindow(
        app.add_option_function<double>("--target-distance",
                                        [&result](double millimetres) { result.window.targetDistance = millimetres; })
            ->type_name("MM")
            ->check(refusals.noting("--target-distance", CLI::PositiveNumber)),
        commands);
    ofTheWindow(app.add_flag("--panel", result.window.panel), commands);
    CLI::Option* serve =
        ofTheWindow(app.add_option_function<std::string>(
                           "--serve", [&result](const std::string& text) { result.serve = parseServerAddress(text); })
                        ->type_name("[HOST:]PORT")
                        ->check(refusals.noting(
                            "--serve", [](const std::string& text) { return parseServerAddress(text).has_value(); })),
                    commands);
    // Running without a window makes sense only while the scene is served, so the flag needs
    // --serve, which must be added before it.
    ofTheWindow(app.add_flag("--no-window", result.noWindow), commands)->needs(serve);
    // The callback ignores its text because the check admits a single word; a second one would
    // have to be told apart here.
    ofTheWindow(app.add_option_function<std::string>("--view",
                                                     [&result](const std::string&) { result.window.fromCamera = true; })
                    ->type_name("camera")
                    ->check(refusals.noting("--view", CLI::IsMember({"camera"}))),
                commands);
    const std::map<std::string, PaneLayout> layouts{
        {"cloud", PaneLayout::cloudOnly}, {"insets", PaneLayout::cloudWithImages}, {"images", PaneLayout::imagesOnly}};
    // The map is captured by value, since it is gone when the parse calls the callback. Its keys
    // and the names in the check must stay the same: a name added to the check alone would make
    // at() throw.
    commands.layout = ofTheWindow(
        app.add_option_function<std::string>(
               "--layout", [&result, layouts](const std::string& name) { result.window.layout = layouts.at(name); })
            ->type_name("cloud|insets|images")
            ->check(refusals.noting("--layout", CLI::IsMember({"cloud", "insets", "images"}))),
        commands);
}
