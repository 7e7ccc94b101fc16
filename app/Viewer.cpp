#include "Viewer.h"

#include "CloudFile.h"
#include "DepthCamera.h"
#include "FrameHistory.h"
#include "PointCloud.h"
#include "SceneView.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace {

// Keys pressed since the loop last looked.
struct KeyRequests {
    bool togglePause = false;
    bool toggleRecording = false;
    int steps = 0;  // on a paused recording: frames forward, or back when negative
    bool saveCloud = false;
};

// How far back a paused recording can step: a second or so of frames at their recorded pace.
constexpr std::size_t recordingHistoryFrames = 30;
// A step waits this long for the file's next frame; a live frame never needs as long.
constexpr int stepWaitMs = 2000;

using Clock = std::chrono::steady_clock;
// A camera without a depth frame for this long is said to be quiet.
constexpr auto quietAfter = std::chrono::seconds(2);
// A camera that is gone is opened again on each connect event, and at this pace in between.
constexpr auto reopenInterval = std::chrono::seconds(2);
const char* const disconnectedText = "Camera disconnected - waiting for it";

std::string quietText(long seconds)
{
    return "No frames from the camera for " + std::to_string(seconds) + " s";
}

// A file name for now in local time: "<prefix>YYYYMMDD-HHMMSS", then "-mmm" when asked, then the ending.
std::string timestampedFileName(const char* prefix, bool withMilliseconds, const char* ending)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    std::ostringstream name;
    name << prefix << std::put_time(&local, "%Y%m%d-%H%M%S");
    if (withMilliseconds) {
        const auto milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        name << '-' << std::setw(3) << std::setfill('0') << milliseconds;
    }
    name << ending;
    return name.str();
}

std::string recordingFileName()
{
    return timestampedFileName("recording-", false, ".oni");
}

std::string cloudFileName()
{
    return timestampedFileName("cloud-", true, ".ply");
}

void saveCloud(const cv::Mat& cloudImage, const cv::Mat& colorImage)
{
    const std::string fileName = cloudFileName();
    std::string error;
    const int points = writeCloudPly(fileName, cloudImage, colorImage, error);
    if (points >= 0) {
        std::cout << "Saved " << points << " points to " << fileName << std::endl;
    } else {
        std::cout << "ERROR: Cannot save the cloud to " << fileName << ": " << error << std::endl << std::endl;
    }
}

void stopRecording(DepthCamera& camera, const std::string& fileName)
{
    const int frames = camera.stopRecording();
    std::cout << "Recorded " << frames << " frames to " << fileName << std::endl;
}

void toggleRecording(DepthCamera& camera, std::string& fileName)
{
    if (camera.recording()) {
        stopRecording(camera, fileName);
        return;
    }
    fileName = recordingFileName();
    std::string error;
    if (camera.startRecording(fileName, error)) {
        std::cout << "Recording to " << fileName << std::endl;
    } else {
        std::cout << "ERROR: Cannot record to " << fileName << ": " << error << std::endl << std::endl;
    }
}

int viewUntilStopped(const std::string& device)
{
    SceneView view("Point Cloud");
    DepthCamera camera;
    if (!camera.startUp(device)) {
        return 1;
    }
    const OniVideoMode& mode = camera.depthVideoMode();
    const DepthCamera::FieldOfView fov = camera.depthFov();
    const cv::viz::Camera cameraModel =
        makeCameraModel(cv::Vec2d(fov.horizontal, fov.vertical), mode.resolutionX, mode.resolutionY);
    view.layoutScene(cameraModel);

    KeyRequests keys;
    view.setKeyHandler([&keys](char key) {
        switch (key) {
        case viewerKeys::pause:
            keys.togglePause = true;
            break;
        case viewerKeys::record:
            keys.toggleRecording = true;
            break;
        case viewerKeys::stepForward:
            ++keys.steps;
            break;
        case viewerKeys::stepBack:
            --keys.steps;
            break;
        case viewerKeys::saveCloud:
            keys.saveCloud = true;
            break;
        default:
            break;
        }
    });

    cv::Mat depthImage;
    cv::Mat colorImage;
    cv::Mat cloudImage;
    // The colours of the cloud on screen: a paused camera's frames still rebuild colorImage.
    cv::Mat shownColorImage;
    bool presented = false;
    const auto show = [&](const cv::Mat& depth, cv::Mat& color) {
        // Registration does not promise colour at the depth resolution; the cloud needs it.
        if (color.size() != depth.size()) {
            fitColorToDepth(color, depth.size());
        }
        cloudImage = convertDepthToPointCloud(depth, camera);
        view.present(cloudImage, color);
        color.copyTo(shownColorImage);
        presented = true;
    };
    FrameHistory history(camera.isPlayback() ? recordingHistoryFrames : 0);
    // The file's next frame, shown and kept; a step that got none is dropped.
    const auto stepToNextFrame = [&] {
        auto depth = camera.readDepth(stepWaitMs);
        if (!depth) {
            return;
        }
        depthImage = depth->image;
        if (!camera.colorEnabled()) {
            colorFromDepth(depthImage, camera.depthMillimetresPerUnit(), colorImage);
        } else if (auto color = camera.readColor(stepWaitMs)) {
            colorFromColorFrame(color->image, colorImage);
        }
        show(depthImage, colorImage);
        history.add(depthImage, colorImage);
    };
    const auto saveIfAsked = [&] {
        if (keys.saveCloud) {
            keys.saveCloud = false;
            if (presented) {
                saveCloud(cloudImage, shownColorImage);
            }
        }
    };
    bool paused = false;
    float playbackSpeed = 1.0f;
    std::string recordingName;
    bool cameraGone = false;
    auto nextReopen = Clock::now();
    auto lastDepthAt = Clock::now();
    long quietSecondsShown = 0;  // 0: the camera is not quiet
    while (true) {
        if (keys.togglePause) {
            keys.togglePause = false;
            paused = !paused;
            lastDepthAt = Clock::now();
            // A paused recording hands out a frame only when one is read, so playback waits.
            if (camera.isPlayback()) {
                if (paused) {
                    playbackSpeed = camera.playbackSpeed();
                }
                camera.setPlaybackSpeed(paused ? -1.0f : playbackSpeed);
                history.toNewest();
            }
        }
        if (keys.toggleRecording) {
            keys.toggleRecording = false;
            if (!cameraGone) {
                toggleRecording(camera, recordingName);
            }
        }

        // A paused recording steps through its frames; a save then comes after the steps pressed
        // with it, once they are shown.
        const bool stepping = paused && camera.isPlayback();
        if (!stepping) {
            saveIfAsked();
        }

        if (!cameraGone && camera.deviceLost()) {
            if (camera.recording()) {
                stopRecording(camera, recordingName);
            }
            depthImage.release();  // a view of the camera's frame, which goes with the device
            camera.releaseDevice();
            cameraGone = true;
            quietSecondsShown = 0;
            nextReopen = Clock::now() + reopenInterval;
            std::cout << disconnectedText << std::endl;
            view.showStatus(disconnectedText);
        }
        if (cameraGone) {
            if (camera.deviceCameBack() || Clock::now() >= nextReopen) {
                nextReopen = Clock::now() + reopenInterval;
                if (camera.reopen()) {
                    cameraGone = false;
                    lastDepthAt = Clock::now();
                    std::cout << "Camera reconnected" << std::endl;
                    view.clearStatus();
                }
            }
            view.handleEvents(30);
            if (view.wasStopped()) {
                break;
            }
            continue;
        }
        if (stepping) {
            if (keys.steps > 0) {
                --keys.steps;
                if (const FrameHistory::Frame* kept = history.forward()) {
                    cv::Mat color = kept->color;
                    show(kept->depth, color);
                } else {
                    stepToNextFrame();
                }
            } else if (keys.steps < 0) {
                ++keys.steps;
                if (const FrameHistory::Frame* kept = history.back()) {
                    cv::Mat color = kept->color;
                    show(kept->depth, color);
                }
            }
            if (keys.steps == 0) {
                saveIfAsked();
            }
            view.handleEvents(30);
            if (view.wasStopped()) {
                break;
            }
            continue;
        }
        keys.steps = 0;  // steps count only on a paused recording

        bool delivered = false;
        bool depthArrived = false;
        if (auto depth = camera.readDepth()) {
            depthImage = depth->image;
            if (!camera.colorEnabled()) {
                colorFromDepth(depthImage, camera.depthMillimetresPerUnit(), colorImage);
            }
            delivered = true;
            depthArrived = true;
        }
        if (camera.colorEnabled()) {
            if (auto color = camera.readColor()) {
                colorFromColorFrame(color->image, colorImage);
                delivered = true;
            }
        }

        if (depthArrived) {
            lastDepthAt = Clock::now();
            if (quietSecondsShown > 0) {
                quietSecondsShown = 0;
                std::cout << "Frames from the camera again" << std::endl;
                view.clearStatus();
            }
        } else if (const auto silent = Clock::now() - lastDepthAt; silent >= quietAfter) {
            const long seconds = std::chrono::duration_cast<std::chrono::seconds>(silent).count();
            if (quietSecondsShown == 0) {
                std::cout << quietText(std::chrono::duration_cast<std::chrono::seconds>(quietAfter).count())
                          << std::endl;
            }
            if (seconds != quietSecondsShown) {
                quietSecondsShown = seconds;
                view.showStatus(quietText(seconds));
            }
        }

        // A paused live camera's frames are read and dropped, so that resuming shows the newest.
        if (delivered && !paused && !depthImage.empty() && !colorImage.empty()) {
            show(depthImage, colorImage);
            if (camera.isPlayback()) {
                history.add(depthImage, colorImage);
            }
        } else if (presented) {
            // The camera has gone quiet or the view is paused: keep the window responsive.
            view.handleEvents();
        }

        if (view.wasStopped()) {
            break;
        }
    }

    if (camera.recording()) {
        stopRecording(camera, recordingName);
    }
    view.removeFrameWidgets();
    camera.close();
    colorImage.release();
    depthImage.release();
    cloudImage.release();
    shownColorImage.release();
    return 0;
}

}  // namespace

int runViewer(const std::string& device)
{
    try {
        return viewUntilStopped(device);
    } catch (const std::exception& error) {
        // cv::Exception included: the image library's and its viewer's refusals end the run here.
        std::cout << "ERROR: " << error.what() << std::endl << std::endl;
        return 1;
    }
}

int listDevices()
{
    const auto devices = reachableDevices();
    if (!devices) {
        return 1;
    }
    if (devices->empty()) {
        std::cout << "No device found" << std::endl;
    }
    for (const DeviceEntry& device : *devices) {
        std::ostringstream usbIds;
        usbIds << std::hex << std::setfill('0') << std::setw(4) << device.usbVendorId << ':' << std::setw(4)
               << device.usbProductId;
        std::cout << device.uri << '\t' << device.name << '\t' << device.vendor << '\t' << usbIds.str() << std::endl;
    }
    return 0;
}
