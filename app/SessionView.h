#pragma once

#include <opencv2/core.hpp>

#include <string>

// What the viewing session needs of the window.
class SessionView {
public:
    virtual ~SessionView() = default;

    // Replaces the cloud, renders once and handles the window's events.
    virtual void present(const cv::Mat& cloudImage, const cv::Mat& colorImage) = 0;
    // Handles the window's events without a new cloud, waiting up to `waitMs` for them.
    virtual void handleEvents(int waitMs) = 0;
    // A line about the camera until it is replaced or cleared.
    virtual void showStatus(const std::string& text) = 0;
    virtual void clearStatus() = 0;
    virtual bool wasStopped() const = 0;
    // A line about a setting just changed, until the next one.
    virtual void showNotice(const std::string& text) = 0;
    // The camera's frustum for a new depth mode.
    virtual void showCameraModel(cv::Vec2d depthFov, cv::Size depthSize) = 0;
};
