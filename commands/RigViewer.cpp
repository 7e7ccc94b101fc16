/*
 * Shows several cameras in one scene until the session ends or a stop signal arrives. The devices
 * are settled first, then the poses are read, the cameras started, and each camera is wrapped in a
 * member that the session drives turn by turn. The cameras are owned here, while members,
 * recording and session only refer to them, so they are closed after the session has finished.
 * Failures before the loop print a line and become the exit code.
 */
#include "RigViewer.h"

#include "CameraFacts.h"
#include "Console.h"
#include "DepthCamera.h"
#include "DeviceList.h"
#include "ExtrinsicsFile.h"
#include "JointRecording.h"
#include "PrefixedLines.h"
#include "RigSession.h"
#include "RigText.h"
#include "SceneView.h"
#include "SessionText.h"
#include "StartupText.h"
#include "StatusBoard.h"
#include "StopSignals.h"
#include "WindowKeys.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>

namespace {

// The devices given, or every one found; `error` says why the library could not tell.
std::vector<std::string> devicesToOpen(const std::vector<std::string>& devices, bool all, std::string& error)
{
    // Devices named by the user are passed on unchecked, and `error` keeps its value; a wrong name
    // shows up when that camera is started.
    if (!all) {
        return devices;
    }
    const DeviceList list = reachableDevices();
    error = list.libraryError;
    std::vector<std::string> found;
    for (const DeviceEntry& entry : list.devices) {
        found.push_back(entry.uri);
    }
    return found;
}

// The names a camera goes by in an extrinsics file: as asked for, its URI, a recording's file
// name (so that recordings played from another folder still find theirs), and its model's
// name where no other camera of the scene has it (a URI may change when a camera is plugged
// in elsewhere).
std::vector<std::string> namesOf(const std::string& asked, const DepthCamera& camera, int camerasOfItsModel)
{
    std::vector<std::string> names{asked, camera.deviceUri()};
    if (camera.isPlayback()) {
        names.push_back(std::filesystem::path(asked).filename().string());
    } else if (camerasOfItsModel == 1) {
        names.push_back(camera.deviceName());
    }
    return names;
}

// One camera with the name it was asked for by, which labels its lines and helps find its pose.
// Held by pointer, the camera stays at the same address when the vector grows or the entry is
// moved, so references to it stay valid.
struct StartedCamera {
    std::string name;
    std::unique_ptr<DepthCamera> camera;
};

// Each camera started with its report, each line after its name. Exit code 2 or 1 when the
// start-up of any failed, with the cameras closed; else 0.
int startCameras(const std::vector<std::string>& devices, const StartOptions& options, const std::string& usage,
                 std::vector<StartedCamera>& started)
{
    for (const std::string& device : devices) {
        StartedCamera next{device, std::make_unique<DepthCamera>()};
        const StartReport report = next.camera->start(device, options);
        PrefixedLines out(std::cout, message::cameraPrefix(device));
        PrefixedLines err(std::cerr, message::cameraPrefix(device));
        // A usage error prints its own text in place of the start report, and decides between exit
        // codes 2 and 1 below.
        const bool usageError = printStartUsageError(err, report, usage);
        if (!usageError) {
            printStartReport(out, report, next.camera->depthMode());
        }
        // Stored before the failure check, so that the loop below closes the failed camera along
        // with those started earlier.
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

// Needs at least one device, as the first camera lays out the scene. Objects declared later refer
// to earlier ones (the status board to the view, the members to the cameras), so the order of
// declarations matters: locals are destroyed in reverse.
int viewUntilStopped(const std::vector<std::string>& devices, const std::string& extrinsicsFile,
                     const StartOptions& options, const std::string& usage, const ViewOptions& viewOptions,
                     const WindowOptions& window)
{
    std::vector<CameraPose> poses;
    // A file that does not exist yet is no error: the run goes on without poses. One that exists
    // but cannot be read ends it before any camera is opened.
    if (!extrinsicsFile.empty() && std::filesystem::exists(extrinsicsFile)) {
        ExtrinsicsRead read = readExtrinsicsFile(extrinsicsFile);
        if (!read.error.empty()) {
            printError(std::cout, message::cannotReadExtrinsics(extrinsicsFile, read.error));
            return 1;
        }
        poses = std::move(read.poses);
    }
    SceneView view("Point Cloud", window.renderer);
    std::vector<StartedCamera> cameras;
    if (const int failed = startCameras(devices, options, usage, cameras)) {
        return failed;
    }
    const DepthCamera& first = *cameras.front().camera;
    const VideoMode mode = first.depthMode();
    const FieldOfView fov = first.depthFieldOfView();
    view.layoutScene(makeCameraModel(cv::Vec2d(fov.horizontal, fov.vertical), mode.width, mode.height));

    // The camera counts itself, so 1 means that no other camera here has its model name.
    const auto ofItsModel = [&](const DepthCamera& camera) {
        return static_cast<int>(std::count_if(cameras.begin(), cameras.end(), [&](const StartedCamera& other) {
            return other.camera->deviceName() == camera.deviceName();
        }));
    };
    // Empty when the file has no pose under any of the camera's names.
    const auto poseFor = [&](const StartedCamera& started) {
        return poseOf(poses, namesOf(started.name, *started.camera, ofItsModel(*started.camera)));
    };
    // Where each stands in the first camera's coordinates, whatever the file's own are.
    const cv::Affine3d firstPose = poseFor(cameras.front()).value_or(cv::Affine3d::Identity());
    std::vector<std::string> names;
    for (const StartedCamera& started : cameras) {
        names.push_back(started.name);
    }
    StatusBoard status(view, names);
    std::vector<std::unique_ptr<RigMember>> members;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        RigMember::Options memberOptions;
        memberOptions.name = cameras[i].name;
        memberOptions.facts = sourceFactsOf(*cameras[i].camera);
        const auto pose = poseFor(cameras[i]);
        if (pose) {
            // Into the first camera's coordinates: with no rotation, the first at x = 1 and
            // another at x = 3, the other comes out at x = 2, and the first itself at the
            // identity.
            memberOptions.pose = firstPose.inv() * *pose;
            memberOptions.placed = true;
        } else if (i > 0 && !extrinsicsFile.empty()) {
            printLine(std::cout, message::noPoseFor(cameras[i].name, extrinsicsFile));
        }
        // The member keeps to its own line of the status board, whose order is that of `cameras`.
        members.push_back(std::make_unique<RigMember>(*cameras[i].camera, status.lineOf(i), std::cout, memberOptions));
    }

    RigOptions rigOptions;
    rigOptions.extrinsicsFile = extrinsicsFile;
    // The view options of the command line are laid over default settings, one result for the
    // whole rig.
    rigOptions.settings = applyViewOptions(viewOptions, {});
    rigOptions.fromCamera = window.fromCamera;
    std::vector<DepthCamera*> recorded;
    for (StartedCamera& started : cameras) {
        recorded.push_back(started.camera.get());
    }
    RigSession session(std::move(members), recordingTogether(recorded, options.compressColorRecordings), view,
                       std::cout, rigOptions);
    // The handler refers to the session, so it can be set only once that exists.
    view.setKeyHandler(windowKeys([&session](KeyAction action) { session.press(action); }));
    // The turn comes first, so one is made even if a signal has already arrived; after that,
    // either the session or a signal ends the loop.
    while (session.turn() && stopSignal() == 0) {
    }
    // Before the cameras are closed, since the session's members and its recording still refer to
    // them.
    session.finish();
    view.removeFrameWidgets();
    for (StartedCamera& started : cameras) {
        started.camera->close();
    }
    // A stop by signal is told to the caller by its own exit code, while a session that ended by
    // itself gives 0.
    return stopSignal() == 0 ? 0 : exitCodeForSignal(stopSignal());
}

}  // namespace

int runRigViewer(const std::vector<std::string>& devices, bool all, const std::string& extrinsicsFile,
                 const StartOptions& options, const std::string& usage, const ViewOptions& view,
                 const WindowOptions& window)
{
    try {
        std::string libraryError;
        const std::vector<std::string> toOpen = devicesToOpen(devices, all, libraryError);
        // Nothing to open has two causes: the library's own error is printed if there is one, else
        // that no device was found. This check also guarantees the viewer its first camera.
        if (toOpen.empty()) {
            printError(std::cout, libraryError.empty() ? message::noDevicesFound() : libraryError);
            return 1;
        }
        return viewUntilStopped(toOpen, extrinsicsFile, options, usage, view, window);
    } catch (const std::exception& error) {
        // Exceptions from anywhere in the set-up or the loop end here as one line and exit code 1;
        // the cameras and the view have been destroyed by then, as the stack unwinds.
        printError(std::cout, message::unexpected(error.what()));
        return 1;
    }
}
