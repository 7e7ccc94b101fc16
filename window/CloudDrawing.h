#pragma once

#include "SessionView.h"

#include <opencv2/viz.hpp>

#include <optional>
#include <string>

// Whether OpenGL's renderer is Mesa's software one, by the name OpenGL gives it.
bool isSoftwareOpenGL(const std::string& renderer);

// The cloud in the window, drawn by one of two renderers: our own point splatting (what software
// OpenGL draws fastest) or viz's cloud widget (OpenGL's points). Left to choose, it starts with
// its own and, once the first render has told what OpenGL is, keeps it on software OpenGL and
// hands over to viz's widget otherwise.
class CloudDrawing {
public:
    // `id`: the widget's, one of its own for each cloud of the window.
    CloudDrawing(cv::viz::Viz3d& window, CloudRenderer renderer, std::string id = "Point Cloud");

    // Replaces the cloud shown, at `pose`; `fov` is its camera's, by which our renderer draws each
    // point as large as its depth pixel's footprint (none: each of the point size alone).
    void show(const cv::Mat& cloud, const cv::Mat& colors, const cv::Affine3d& pose, cv::Vec2d fov = {});
    void remove();
    // Each point's least size in window pixels, from the next cloud shown on.
    void setPointSize(int pixels) { pointSize_ = pixels; }
    // The renderer in use: "points" or "vtk".
    std::string name() const;

private:
    void settle();

    cv::viz::Viz3d& window_;
    CloudRenderer renderer_;
    std::string id_;
    std::optional<cv::viz::Widget3D> splats_;  // shown once, then handed each cloud
    bool shown_ = false;
    int pointSize_ = 1;
};
