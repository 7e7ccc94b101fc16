#pragma once

#include "CloudDrawing.h"
#include "SessionView.h"

#include <opencv2/viz.hpp>

#include <memory>
#include <optional>
#include <vector>

// The frustum of a camera's markers: the selected camera's stands out.
cv::viz::Color frustumColor(bool selected);

// The clouds of a scene's other cameras, each with its axes and frustum where its camera stands.
class OtherCameras {
public:
    OtherCameras(cv::viz::Viz3d& window, CloudRenderer renderer, double markerScale);
    OtherCameras(const OtherCameras&) = delete;
    OtherCameras& operator=(const OtherCameras&) = delete;

    // `cloudPose` takes the first camera's coordinates into the window's; `markerPose` is where
    // the first camera's markers stand in them. `markers`: whether they are drawn; `selected`: the
    // cloud whose camera's markers stand out.
    void show(const std::vector<PlacedCloud>& clouds, const cv::Affine3d& cloudPose, const cv::Affine3d& markerPose,
              bool markers, std::optional<std::size_t> selected);
    void remove();
    // Each point's least size in window pixels, from the next clouds shown on.
    void setPointSize(int pixels);

private:
    struct Marker {
        cv::Affine3d pose;
        cv::Vec2d fov;
        bool selected = false;
    };
    void showMarkers(const std::vector<Marker>& markers);
    void removeMarkers();

    cv::viz::Viz3d& window_;
    CloudRenderer renderer_;
    double markerScale_;
    std::vector<std::unique_ptr<CloudDrawing>> clouds_;
    int pointSize_ = 1;
    std::vector<Marker> markersShown_;
};
