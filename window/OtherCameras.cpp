#include "OtherCameras.h"

#include <cmath>
#include <string>

namespace {

std::string cloudId(std::size_t i)
{
    return "Point Cloud " + std::to_string(i + 2);
}

std::string axesId(int i)
{
    return "CPW " + std::to_string(i + 2);
}

std::string frustumId(int i)
{
    return "CPW_FRUSTUM " + std::to_string(i + 2);
}

}  // namespace

OtherCameras::OtherCameras(cv::viz::Viz3d& window, CloudRenderer renderer, double markerScale)
    : window_(window), renderer_(renderer), markerScale_(markerScale)
{
}

void OtherCameras::show(const std::vector<PlacedCloud>& clouds, const cv::Affine3d& cloudPose,
                        const cv::Affine3d& markerPose, bool markers)
{
    while (clouds_.size() > clouds.size()) {
        clouds_.back()->remove();
        clouds_.pop_back();
    }
    while (clouds_.size() < clouds.size()) {
        clouds_.push_back(std::make_unique<CloudDrawing>(window_, renderer_, cloudId(clouds_.size())));
    }
    removeMarkers();
    // The first camera's markers stand where its coordinates' origin does; another's, where its own does.
    const cv::Affine3d markerInCamera = cloudPose.inv() * markerPose;
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        const cv::Affine3d placed = cloudPose * clouds[i].pose;
        // A camera of other depth units has its cloud scaled to the first's, not its markers.
        const double scale = std::cbrt(cv::determinant(clouds[i].pose.rotation()));
        const cv::Affine3d unscaled(clouds[i].pose.rotation() * (1.0 / scale), clouds[i].pose.translation());
        const cv::Affine3d markersAt = cloudPose * unscaled * markerInCamera;
        if (!clouds[i].cloud.empty()) {
            clouds_[i]->show(clouds[i].cloud, clouds[i].colors, placed);
        } else {
            clouds_[i]->remove();
        }
        if (markers) {
            const int id = static_cast<int>(i);
            window_.showWidget(axesId(id), cv::viz::WCameraPosition(markerScale_), markersAt);
            window_.showWidget(frustumId(id),
                               cv::viz::WCameraPosition(clouds[i].fov, markerScale_, cv::viz::Color::white()),
                               markersAt);
            markersShown_ = id + 1;
        }
    }
}

void OtherCameras::remove()
{
    for (auto& cloud : clouds_) {
        cloud->remove();
    }
    clouds_.clear();
    removeMarkers();
}

void OtherCameras::removeMarkers()
{
    // The viewer throws when asked to remove what it does not show.
    for (int i = 0; i < markersShown_; ++i) {
        window_.removeWidget(axesId(i));
        window_.removeWidget(frustumId(i));
    }
    markersShown_ = 0;
}
