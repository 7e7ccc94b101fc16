/*
 * Runs a viewing session over one or several cameras, in a window or only as a server. Both ways
 * read the poses first, then start the cameras, place them in a scene and turn the session until
 * it ends or a stop signal is noted. The vector of started cameras owns the devices, while the
 * scene is built on plain pointers to them, so the vector has to outlive scene and session.
 * Exceptions from either way end in runViewer as exit code 1.
 */
#include "Viewer.h"

#include "CameraFacts.h"
#include "Console.h"
#include "DepthCamera.h"
#include "FrameStatistics.h"
#include "HeadlessView.h"
#include "JointRecording.h"
#include "PrefixedLines.h"
#include "RigText.h"
#include "SafeFile.h"
#include "SceneCameras.h"
#include "SceneServer.h"
#include "SceneSession.h"
#include "SceneView.h"
#include "ServeText.h"
#include "SessionText.h"
#include "StartupText.h"
#include "StopSignals.h"
#include "WindowKeys.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>

namespace {

// False once the failure has been said; viewUntilStopped turns that into exit code 1.
bool writeFrameReport(const std::string& file, const FrameStatistics& statistics, const std::string& renderer)
{
    if (saveFile(file, frameReport(statistics, renderer)) != 0) {
        printError(std::cout, message::cannotWriteFrameReport(file));
        return false;
    }
    return true;
}

// The scene served at `address` with the cameras' names and facts, its addresses said; nothing,
// with why, when it cannot listen there.
std::unique_ptr<SceneServer> serveScene(const ServerAddress& address, const std::vector<SceneCamera>& scene)
{
    // Filled side by side, so that names[i] and facts[i] belong to the same camera.
    std::vector<std::string> names;
    std::vector<SourceFacts> facts;
    for (const SceneCamera& camera : scene) {
        // The first device, when none was named, by its URI.
        const std::string& source =
            camera.facts.recordingFile.empty() ? camera.facts.deviceUri : camera.facts.recordingFile;
        names.push_back(camera.name.empty() ? source : camera.name);
        facts.push_back(camera.facts);
    }
    auto server = std::make_unique<SceneServer>(names, facts);
    // An empty string means the server is listening. Otherwise it is destroyed on return and the
    // caller gets null, which it has to check.
    if (const std::string error = server->start(address); !error.empty()) {
        printError(std::cout, message::cannotServe(address.host, address.port, error));
        return nullptr;
    }
    printLine(std::cout, message::servedPage(address.host, server->port()));
    printLine(std::cout, message::servedWebSocket(address.host, server->port()));
    return server;
}

// Owns the device beside the name it was asked for by. The camera sits behind a pointer, so its
// address stays the same when the vector grows or the struct is moved.
struct StartedCamera {
    std::string name;
    std::unique_ptr<DepthCamera> camera;
};

// Each camera started with its report, each line after its name when there are several. Exit
// code 2 or 1 when the start-up of any failed, with the cameras closed; else 0.
int startCameras(const std::vector<std::string>& devices, const StartOptions& options, const std::string& usage,
                 std::vector<StartedCamera>& started)
{
    // The cameras start one after another in the order given, and the first failure ends the loop,
    // so later devices are not tried.
    for (const std::string& device : devices) {
        StartedCamera next{device, std::make_unique<DepthCamera>()};
        const StartReport report = next.camera->start(device, options);
        const std::string prefix = devices.size() > 1 ? message::cameraPrefix(device) : std::string();
        PrefixedLines out(std::cout, prefix);
        PrefixedLines err(std::cerr, prefix);
        // A usage error goes to standard error and takes the place of the start report on standard
        // output.
        const bool usageError = printStartUsageError(err, report, usage);
        if (!usageError) {
            printStartReport(out, report, next.camera->depthMode());
        }
        // Moved into the list before the check below, so that the loop there closes the camera
        // that failed along with those started earlier.
        started.push_back(std::move(next));
        if (usageError || !report.started) {
            for (StartedCamera& camera : started) {
                camera.camera->close();
            }
            return usageError ? 2 : 1;
        }
    }
    return 0;
}

// Each camera of the scene, where the poses put it in the first camera's coordinates.
std::vector<SceneCamera> sceneOf(std::vector<StartedCamera>& cameras, const std::vector<CameraPose>& poses,
                                 const std::string& extrinsicsFile)
{
    // Kept in the order of `cameras`, so that places[i] further down is the place of cameras[i].
    std::vector<AskedCamera> asked;
    for (const StartedCamera& started : cameras) {
        asked.push_back({started.name, started.camera.get()});
    }
    const std::vector<std::optional<cv::Affine3d>> places = placesOf(asked, poses, extrinsicsFile, std::cout);
    std::vector<SceneCamera> scene;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        SceneCamera camera{cameras[i].camera.get(), cameras[i].name, sourceFactsOf(*cameras[i].camera)};
        // A camera without a pose is drawn at the first camera's place, and `placed` tells it from
        // one that really stands there. With unrotated poses at x = 1 m and x = 3 m, the first
        // camera gets 0 and the second 2 m.
        camera.pose = places[i].value_or(cv::Affine3d::Identity());
        camera.placed = places[i].has_value();
        scene.push_back(camera);
    }
    return scene;
}

// Both ways of running take their options from here, so a scene served without a window gets the
// same settings and scan volume as one in a window.
SessionOptions sessionOptionsOf(const CommandLine& command)
{
    SessionOptions options;
    options.extrinsicsFile = command.extrinsicsFile;
    options.reading = SessionOptions::Reading::alongside;
    options.settings = applyViewOptions(command.view, {});
    options.fromCamera = command.window.fromCamera;
    options.layout = command.window.layout;
    options.targetDistance = command.window.targetDistance;
    options.scan = volumeSettingsFor(command.voxelMm);
    return options;
}

// Closes the devices but keeps the objects, so pointers held by the scene still lead to existing
// cameras afterwards.
void closeAll(std::vector<StartedCamera>& cameras)
{
    for (StartedCamera& started : cameras) {
        started.camera->close();
    }
}

// The scene served with no window: the session turns against a view that shows nothing until a
// stop signal comes.
int serveUntilStopped(const std::vector<std::string>& devices, const CommandLine& command)
{
    // Read before a device is opened, so an unreadable file ends the run with nothing to close. A
    // missing file gives an empty list and the run goes on.
    const std::optional<std::vector<CameraPose>> poses = posesIn(command.extrinsicsFile, std::cout);
    if (!poses) {
        return 1;
    }
    std::vector<StartedCamera> cameras;
    // Any code but 0 is passed on as the exit code; startCameras has closed the cameras by then.
    if (const int failed = startCameras(devices, command.camera, command.usage, cameras)) {
        return failed;
    }
    const std::vector<SceneCamera> scene = sceneOf(cameras, *poses, command.extrinsicsFile);
    // Needs command.serve to be set, since the address is taken from it directly.
    std::unique_ptr<SceneServer> server = serveScene(*command.serve, scene);
    if (!server) {
        closeAll(cameras);
        return 1;
    }
    HeadlessView view;
    SceneSession session(scene, nullptr, view, std::cout, sessionOptionsOf(command));
    session.addSink(*server);
    // The signal is looked at only after a turn, so the turn in which it comes is completed.
    while (session.turn() && stopSignal() == 0) {
    }
    // The server's threads end before the cameras' workers do.
    server.reset();
    session.finish();
    closeAll(cameras);
    // 0 when the session ended by itself; after SIGINT, which is signal 2, the code is 130.
    return stopSignal() == 0 ? 0 : exitCodeForSignal(stopSignal());
}

int viewUntilStopped(const std::vector<std::string>& devices, const CommandLine& command)
{
    const std::string& extrinsicsFile = command.extrinsicsFile;
    const std::optional<std::vector<CameraPose>> poses = posesIn(extrinsicsFile, std::cout);
    if (!poses) {
        return 1;
    }
    // Declared before the cameras and the session, and so destroyed after them.
    SceneView view("Point Cloud", command.window.renderer);
    std::vector<StartedCamera> cameras;
    if (const int failed = startCameras(devices, command.camera, command.usage, cameras)) {
        return failed;
    }
    // There is a first camera: runViewer turns away an empty device list, and startCameras
    // returned 0 for the whole list.
    const DepthCamera& first = *cameras.front().camera;
    const VideoMode mode = first.depthMode();
    const FieldOfView fov = first.depthFieldOfView();
    // The first camera's view lays out the scene because the others are placed in its coordinates.
    view.layoutScene(makeCameraModel(cv::Vec2d(fov.horizontal, fov.vertical), mode.width, mode.height));
    if (command.window.panel) {
        view.togglePanel();
    }

    const SessionOptions options = sessionOptionsOf(command);
    std::unique_ptr<JointRecording> together;
    // With a single camera `together` stays null, and the session is given no joint recording.
    if (cameras.size() > 1) {
        std::vector<DepthCamera*> recorded;
        for (StartedCamera& started : cameras) {
            recorded.push_back(started.camera.get());
        }
        together = recordingTogether(recorded, command.camera.compressColorRecordings);
    }
    const std::vector<SceneCamera> scene = sceneOf(cameras, *poses, extrinsicsFile);
    std::unique_ptr<SceneServer> server = command.serve ? serveScene(*command.serve, scene) : nullptr;
    // A null server is a failure only when serving was asked for; otherwise the window simply runs
    // without one.
    if (command.serve && !server) {
        closeAll(cameras);
        return 1;
    }
    // The session takes over the joint recording; `together` is empty from here on.
    SceneSession session(scene, std::move(together), view, std::cout, options);
    if (server) {
        session.addSink(*server);
    }
    // Set only now because the handler keeps a reference to the session and calls it for each
    // action.
    view.setKeyHandler(windowKeys([&session](KeyAction action) { session.press(action); }, view));
    while (session.turn() && stopSignal() == 0) {
    }

    // The server's threads end before the cameras' workers do.
    server.reset();
    session.finish();
    view.removeFrameWidgets();
    closeAll(cameras);
    // Written after the session has finished, from its final statistics. A report that cannot be
    // written gives 1 even when a stop signal ended the run.
    if (!command.frameReport.empty()
        && !writeFrameReport(command.frameReport, session.statistics(), view.rendererName())) {
        return 1;
    }
    return stopSignal() == 0 ? 0 : exitCodeForSignal(stopSignal());
}

}  // namespace

int runViewer(const CommandLine& command)
{
    try {
        std::string libraryError;
        const std::vector<std::string> toOpen = devicesToOpen(command.devices, command.allDevices, libraryError);
        // Only a search for all devices can come back empty: without it, devicesToOpen gives at
        // least one entry, an empty string standing for the first device. A library error explains
        // the empty list better than "none found", so it goes first.
        if (toOpen.empty()) {
            printError(std::cout, libraryError.empty() ? message::noDevicesFound() : libraryError);
            return 1;
        }
        return command.noWindow ? serveUntilStopped(toOpen, command) : viewUntilStopped(toOpen, command);
    } catch (const std::exception& error) {
        // cv::Exception included: the image library's and its viewer's refusals end the run here.
        printError(std::cout, message::unexpected(error.what()));
        // The stack has been unwound by now, so the cameras' owners in the called function are
        // already destroyed.
        return 1;
    }
}
