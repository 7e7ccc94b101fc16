#include "Viewer.h"

#include "CloudFile.h"
#include "DepthCamera.h"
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
    bool saveCloud = false;
};

std::string recordingFileName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ostringstream name;
    name << "recording-" << std::put_time(&local, "%Y%m%d-%H%M%S") << ".oni";
    return name.str();
}

std::string cloudFileName() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    std::ostringstream name;
    name << "cloud-" << std::put_time(&local, "%Y%m%d-%H%M%S") << '-' << std::setw(3) << std::setfill('0')
         << milliseconds << ".ply";
    return name.str();
}

void saveCloud(const cv::Mat& cloudImage, const cv::Mat& colorImage) {
    const std::string fileName = cloudFileName();
    std::string error;
    const int points = writeCloudPly(fileName, cloudImage, colorImage, error);
    if (points >= 0) {
        std::cout << "Saved " << points << " points to " << fileName << std::endl;
    } else {
        std::cout << "ERROR: Cannot save the cloud to " << fileName << ": " << error << std::endl << std::endl;
    }
}

void stopRecording(DepthCamera& camera, const std::string& fileName) {
    const int frames = camera.stopRecording();
    std::cout << "Recorded " << frames << " frames to " << fileName << std::endl;
}

void toggleRecording(DepthCamera& camera, std::string& fileName) {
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

int viewUntilStopped(const std::string& device) {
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
        case viewerKeys::pause: keys.togglePause = true; break;
        case viewerKeys::record: keys.toggleRecording = true; break;
        case viewerKeys::saveCloud: keys.saveCloud = true; break;
        default: break;
        }
    });

    cv::Mat depthImage;
    cv::Mat colorImage;
    cv::Mat cloudImage;
    // The colours of the cloud on screen: a paused camera's frames still rebuild colorImage.
    cv::Mat shownColorImage;
    int frameWidth = 0;
    int frameHeight = 0;
    bool presented = false;
    bool paused = false;
    float playbackSpeed = 1.0f;
    std::string recordingName;
    while (true) {
        if (keys.togglePause) {
            keys.togglePause = false;
            paused = !paused;
            // A paused recording hands out a frame only when one is read, so playback waits.
            if (camera.isPlayback()) {
                if (paused) {
                    playbackSpeed = camera.playbackSpeed();
                }
                camera.setPlaybackSpeed(paused ? -1.0f : playbackSpeed);
            }
        }
        if (keys.toggleRecording) {
            keys.toggleRecording = false;
            toggleRecording(camera, recordingName);
        }
        if (keys.saveCloud) {
            keys.saveCloud = false;
            if (presented) {
                saveCloud(cloudImage, shownColorImage);
            }
        }
        if (paused && camera.isPlayback()) {
            view.handleEvents(30);
            if (view.wasStopped()) {
                break;
            }
            continue;
        }

        bool delivered = false;
        if (auto depth = camera.readDepth()) {
            depthImage = depth->image;
            frameWidth = depth->width;
            frameHeight = depth->height;
            if (!camera.colorEnabled()) {
                colorFromDepth(depthImage, colorImage);
            }
            delivered = true;
        }
        if (camera.colorEnabled()) {
            if (auto color = camera.readColor()) {
                colorFromColorFrame(color->image, colorImage);
                delivered = true;
            }
        }

        // A paused live camera's frames are read and dropped, so that resuming shows the newest.
        if (delivered && !paused && !depthImage.empty() && !colorImage.empty()) {
            // Registration does not promise colour at the depth resolution; the cloud needs it.
            if (colorImage.size() != depthImage.size()) {
                fitColorToDepth(colorImage, depthImage.size());
            }
            cloudImage = convertDepthToPointCloud(depthImage, camera);
            view.present(cloudImage, colorImage, frameWidth, frameHeight);
            colorImage.copyTo(shownColorImage);
            presented = true;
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

int runViewer(const std::string& device) {
    try {
        return viewUntilStopped(device);
    } catch (const std::exception& error) {
        // cv::Exception included: the image library's and its viewer's refusals end the run here.
        std::cout << "ERROR: " << error.what() << std::endl << std::endl;
        return 1;
    }
}

int listDevices() {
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
