#include "Viewer.h"

#include "CameraFacts.h"
#include "Console.h"
#include "DepthCamera.h"
#include "FrameStatistics.h"
#include "SafeFile.h"
#include "SceneView.h"
#include "SessionText.h"
#include "SettingsFile.h"
#include "StartupText.h"
#include "StopSignals.h"
#include "ViewingSession.h"
#include "WindowKeys.h"

#include <exception>
#include <iostream>

namespace {

bool writeFrameReport(const std::string& file, const FrameStatistics& statistics, const std::string& renderer)
{
    if (saveFile(file, frameReport(statistics, renderer)) != 0) {
        printError(std::cout, message::cannotWriteFrameReport(file));
        return false;
    }
    return true;
}

int viewUntilStopped(const std::string& device, const StartOptions& options, const std::string& usage,
                     const std::string& reportFile, const ViewOptions& viewOptions, const WindowOptions& window)
{
    SceneView view("Point Cloud", window.renderer);
    DepthCamera camera;
    const StartReport report = camera.start(device, options);
    if (printStartUsageError(std::cerr, report, usage)) {
        camera.close();
        return 2;
    }
    printStartReport(std::cout, report, camera.depthMode());
    if (!report.started) {
        return 1;
    }
    const VideoMode mode = camera.depthMode();
    const FieldOfView fov = camera.depthFieldOfView();
    view.layoutScene(makeCameraModel(cv::Vec2d(fov.horizontal, fov.vertical), mode.width, mode.height));

    SessionOptions sessionOptions;
    sessionOptions.reading = SessionOptions::Reading::alongside;
    sessionOptions.fps = mode.fps;
    sessionOptions.settings = applyViewOptions(viewOptions, {});
    sessionOptions.fromCamera = window.fromCamera;
    sessionOptions.layout = window.layout;
    sessionOptions.facts = sourceFactsOf(camera);
    ViewingSession session(camera, view, std::cout, sessionOptions);
    view.setKeyHandler(windowKeys([&session](KeyAction action) { session.press(action); }));
    while (session.turn() && stopSignal() == 0) {
    }

    session.finish();
    view.removeFrameWidgets();
    camera.close();
    if (!reportFile.empty() && !writeFrameReport(reportFile, session.statistics(), view.rendererName())) {
        return 1;
    }
    return stopSignal() == 0 ? 0 : exitCodeForSignal(stopSignal());
}

}  // namespace

int runViewer(const std::string& device, const StartOptions& options, const std::string& usage,
              const std::string& frameReport, const ViewOptions& view, const WindowOptions& window)
{
    try {
        return viewUntilStopped(device, options, usage, frameReport, view, window);
    } catch (const std::exception& error) {
        // cv::Exception included: the image library's and its viewer's refusals end the run here.
        printError(std::cout, message::unexpected(error.what()));
        return 1;
    }
}
