#include "Viewer.h"

#include "DepthCamera.h"
#include "PointCloud.h"
#include "SceneView.h"

#include <exception>
#include <iostream>

namespace {

int viewUntilStopped() {
    SceneView view("Point Cloud");
    DepthCamera camera;
    if (!camera.initialize() || !camera.openDevice() || !camera.createDepthStream()) {
        return 1;
    }
    const OniVideoMode& mode = camera.depthVideoMode();
    const DepthCamera::FieldOfView fov = camera.depthFov();
    const cv::viz::Camera cameraModel =
        makeCameraModel(cv::Vec2d(fov.horizontal, fov.vertical), mode.resolutionX, mode.resolutionY);
    camera.createColorStream();
    if (!camera.start()) {
        return 1;
    }
    view.layoutScene(cameraModel);

    cv::Mat depthImage;
    cv::Mat colorImage;
    cv::Mat cloudImage;
    int frameWidth = 0;
    int frameHeight = 0;
    bool presented = false;
    while (true) {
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

        if (delivered && !depthImage.empty() && !colorImage.empty()) {
            // Registration does not promise colour at the depth resolution; the cloud needs it.
            if (colorImage.size() != depthImage.size()) {
                fitColorToDepth(colorImage, depthImage.size());
            }
            cloudImage = convertDepthToPointCloud(depthImage, camera);
            view.present(cloudImage, colorImage, frameWidth, frameHeight);
            presented = true;
        } else if (presented) {
            // The camera has gone quiet: keep the window responsive until frames come again.
            view.handleEvents();
        }

        if (view.wasStopped()) {
            break;
        }
    }

    view.removeFrameWidgets();
    camera.close();
    colorImage.release();
    depthImage.release();
    cloudImage.release();
    return 0;
}

}  // namespace

int runViewer() {
    try {
        return viewUntilStopped();
    } catch (const std::exception& error) {
        // cv::Exception included: the image library's and its viewer's refusals end the run here.
        std::cout << "ERROR: " << error.what() << std::endl << std::endl;
        return 1;
    }
}
