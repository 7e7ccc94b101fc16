/*
 * Runs the windowed program from start to exit code. The camera is started first, because its
 * field of view and resolution shape the scene; the session then takes turns until the window
 * stops or a signal arrives. Exceptions from any of this become a printed message and code 1.
 */
#include "Viewer.h"

#include "DepthCamera.h"
#include "KeyTable.h"
#include "Messages.h"
#include "SceneView.h"
#include "StopSignals.h"
#include "ViewingSession.h"

#include <exception>
#include <fstream>
#include <iostream>

namespace {

// viz prints its own keys on 'h'; the viewer's follow them.
constexpr char helpKey = 'h';

bool writeFrameReport(const std::string& file, const FrameTally& tally)
{
    std::ofstream out(file);
    out << frameReport(tally);
    // A failed open, write or flush all leave the stream failed, so this one test covers them;
    // buffered text may only fail here.
    if (!out.flush()) {
        printError(std::cout, message::cannotWriteFrameReport(file));
        return false;
    }
    return true;
}

int viewUntilStopped(const std::string& device, bool compressColor, const std::string& reportFile)
{
    SceneView view("Point Cloud");
    DepthCamera camera;
    StartOptions options;
    options.compressColorRecordings = compressColor;
    const StartReport report = camera.start(device, options);
    printStartReport(std::cout, report, camera.depthVideoMode());
    if (!report.started) {
        return 1;
    }
    const OniVideoMode& mode = camera.depthVideoMode();
    const DepthCamera::FieldOfView fov = camera.depthFov();
    view.layoutScene(makeCameraModel(cv::Vec2d(fov.horizontal, fov.vertical), mode.resolutionX, mode.resolutionY));

    ViewingSession session(camera, view, std::cout, {}, ViewingSession::Clock::now, ViewingSession::Reading::alongside,
                           mode.fps);
    // Help is answered at once, other known keys wait for the session's next turn, and keys
    // without an action are ignored.
    view.setKeyHandler([&session](char key) {
        if (key == helpKey) {
            std::cout << message::keyHelpHeading() << '\n' << keyHelp() << std::flush;
        } else if (const auto action = actionForKey(key)) {
            session.press(*action);
        }
    });
    while (session.turn() && stopSignal() == 0) {
    }

    // The session ends a running recording and drops its images while the camera is still open.
    session.finish();
    view.removeFrameWidgets();
    camera.close();
    if (!reportFile.empty() && !writeFrameReport(reportFile, session.tally())) {
        return 1;
    }
    // SIGTERM (15), for example, gives 143, unless a failed report has already returned 1.
    return stopSignal() == 0 ? 0 : exitCodeForSignal(stopSignal());
}

}  // namespace

int runViewer(const std::string& device, bool compressColor, const std::string& frameReport)
{
    try {
        return viewUntilStopped(device, compressColor, frameReport);
    } catch (const std::exception& error) {
        // cv::Exception included: the image library's and its viewer's refusals end the run here.
        printError(std::cout, message::unexpected(error.what()));
        return 1;
    }
}
