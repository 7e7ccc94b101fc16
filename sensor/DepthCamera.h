#pragma once

#include <OniCAPI.h>
#include <opencv2/core.hpp>

#include <optional>

// The program's only contact with the depth camera: the OpenNI2 library, the first device it
// finds, its depth stream and, where the device registers depth to colour, its colour stream.
class DepthCamera {
public:
    struct FieldOfView {
        double horizontal = 0.0;
        double vertical = 0.0;
    };

    // An image over the pixels of the frame that the camera now holds; valid while it is held.
    struct FrameImage {
        cv::Mat image;
        int width = 0;
        int height = 0;
    };

    DepthCamera();
    ~DepthCamera();
    DepthCamera(const DepthCamera&) = delete;
    DepthCamera& operator=(const DepthCamera&) = delete;

    // Start-up, in this order. Each returns false after printing its message; all but
    // createColorStream() are fatal then.
    bool initialize();
    bool openDevice();
    bool createDepthStream();
    void createColorStream();
    bool start();

    std::optional<FrameImage> readDepth();
    std::optional<FrameImage> readColor();  // red-green-blue, 8 bits per channel

    cv::Point3f convertDepthToWorld(float depthX, float depthY, float depthZ) const;

    void close();

    bool colorEnabled() const { return colorEnabled_; }
    const OniVideoMode& depthVideoMode() const { return depthVideoMode_; }
    FieldOfView depthFov() const { return depthFov_; }

private:
    // Owners of the library handles go here, declared in order of acquisition so that their
    // destructors release them in reverse.
    bool colorEnabled_ = false;
    OniVideoMode depthVideoMode_{};
    FieldOfView depthFov_{};
};
