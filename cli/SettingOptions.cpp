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
    return app
        .add_option_function<std::string>(
            name, [&setting](const std::string& text) { setting = text == "on"; }, description)
        ->type_name("on|off")
        ->check(refusals.noting(name, isOnOrOff));
}

// Excludes the commands that have no window: a window's option goes with none of them.
CLI::Option* ofTheWindow(CLI::Option* option, const Commands& commands)
{
    for (CLI::Option* command :
         {commands.list, commands.save, commands.exportTo, commands.measureBox, commands.repair, commands.info}) {
        option->excludes(command);
    }
    return option;
}

}  // namespace

void addCameraOptions(CLI::App& app, StartOptions& camera, bool& noRegistration, const Commands& commands,
                      Refusals& refusals)
{
    const std::string modeHelp = "WxH@FPS, or WxH@FPS:FORMAT as --list shows the device's modes";
    const std::pair<const char*, std::optional<ModeRequest>*> modes[] = {
        {"--depth-mode", &camera.depthMode}, {"--color-mode", &camera.colorMode}, {"--ir-mode", &camera.infraredMode}};
    const char* const modeDescriptions[] = {"the depth video mode, ", "the colour video mode, ",
                                            "the infrared video mode (with --ir), "};
    std::vector<CLI::Option*> added;
    for (int i = 0; i < 3; ++i) {
        std::optional<ModeRequest>& mode = *modes[i].second;
        added.push_back(app.add_option_function<std::string>(
                               modes[i].first, [&mode](const std::string& text) { mode = parseModeText(text); },
                               modeDescriptions[i] + modeHelp)
                            ->type_name("MODE")
                            ->check(refusals.noting(modes[i].first, isMode)));
    }
    added.push_back(
        addSwitch(app, "--mirror", camera.mirroring, "show the image as a mirror does (default: off)", refusals));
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
    app.get_option("--ir-mode")->needs(infrared);
    added.push_back(addSwitch(app, "--emitter", camera.emitter,
                              "the projector (the key D switches), where the device can switch it", refusals));
    for (CLI::Option* option : added) {
        option->excludes(commands.list)->excludes(commands.repair)->excludes(commands.info);
    }
}

std::vector<CLI::Option*> addViewOptions(CLI::App& app, ViewOptions& view, Refusals& refusals)
{
    std::vector<CLI::Option*> added;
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
                               view.colorSource = source == "depth" ? ColorSource::depth : ColorSource::camera;
                           },
                           "colour the points by the colour camera (default, where there is one) or by depth")
                        ->type_name("camera|depth")
                        ->check(refusals.noting("--color-by", CLI::IsMember({"camera", "depth"}))));
    added.push_back(app.add_option_function<int>(
                           "--decimate", [&view](int factor) { view.decimation = factor; },
                           "one point per N x N pixels, the median of their depths (2 or 4)")
                        ->type_name("N")
                        ->check(refusals.noting("--decimate", CLI::IsMember({2, 4}))));
    added.push_back(
        app.add_flag("--smooth", view.temporal, "smooth each pixel's depth over time, keeping moving edges sharp"));
    added.push_back(app.add_option_function<int>(
                           "--fill-holes", [&view](int pixels) { view.holeFillPixels = pixels; },
                           "fill gaps in depth up to N pixels wide from their neighbours (1 to 64)")
                        ->type_name("N")
                        ->check(refusals.noting("--fill-holes", CLI::Range(1, 64))));
    return added;
}

void addWindowOptions(CLI::App& app, CommandLine& result, Commands& commands, Refusals& refusals)
{
    commands.frameReport = ofTheWindow(
        app.add_option("--frame-report", result.frameReport,
                       "when the viewer ends, write to FILE how many frames the camera sent and the window showed, "
                       "and how old the shown frames were")
            ->type_name("FILE"),
        commands);
    ofTheWindow(
        app.add_option_function<std::string>(
               "--renderer", [&result](const std::string& name) { result.window.renderer = *cloudRendererNamed(name); },
               "who draws the cloud: points (the viewer's own, the default on software OpenGL) or vtk "
               "(OpenGL's points, the default on a graphics card)")
            ->type_name("points|vtk")
            ->check(refusals.noting("--renderer",
                                    [](const std::string& name) { return cloudRendererNamed(name).has_value(); })),
        commands);
    ofTheWindow(
        app.add_option_function<double>(
               "--target-distance", [&result](double millimetres) { result.window.targetDistance = millimetres; },
               "the distance in millimetres of a flat target square on to the camera: the region readout (key g) adds "
               "the depth error against it, and its spread over the frames")
            ->type_name("MM")
            ->check(refusals.noting("--target-distance", CLI::PositiveNumber)),
        commands);
    ofTheWindow(app.add_option_function<std::string>(
                       "--view", [&result](const std::string&) { result.window.fromCamera = true; },
                       "camera: the window starts with the eye where the camera is, looking along its axis with its "
                       "field of view (the key V switches between that and the view as turned)")
                    ->type_name("camera")
                    ->check(refusals.noting("--view", CLI::IsMember({"camera"}))),
                commands);
    const std::map<std::string, PaneLayout> layouts{
        {"cloud", PaneLayout::cloudOnly}, {"insets", PaneLayout::cloudWithImages}, {"images", PaneLayout::imagesOnly}};
    commands.layout = ofTheWindow(
        app.add_option_function<std::string>(
               "--layout", [&result, layouts](const std::string& name) { result.window.layout = layouts.at(name); },
               "the window starts with the cloud alone (the default), the cloud with the depth and colour (or "
               "infrared) images at its top, or the images alone (the key G steps through them)")
            ->type_name("cloud|insets|images")
            ->check(refusals.noting("--layout", CLI::IsMember({"cloud", "insets", "images"}))),
        commands);
}
