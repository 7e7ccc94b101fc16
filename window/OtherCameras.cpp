/*
 * Draws the clouds of the cameras after the first, and a pair of markers (axes and frustum) for
 * each, in the same viz window. `show` takes the whole list each time: it matches the number of
 * cloud drawings to it, redraws the clouds and works out where the markers stand. Markers are
 * rebuilt only if something about them changed. Widget names come from a camera's index in the
 * list, so a drawing belongs to a position there, not to a particular camera.
 */
#include "OtherCameras.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Index 0 here is the second camera, so it gets "Point Cloud 2".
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

cv::viz::Color frustumColor(bool selected)
{
    return selected ? cv::viz::Color::yellow() : cv::viz::Color::white();
}

OtherCameras::OtherCameras(cv::viz::Viz3d& window, CloudRenderer renderer, double markerScale)
    : window_(window), renderer_(renderer), markerScale_(markerScale)
{
}

void OtherCameras::show(const std::vector<PlacedCloud>& clouds, const cv::Affine3d& cloudPose,
                        const cv::Affine3d& markerPose, bool markers, std::optional<std::size_t> selected)
{
    // Shrinks and grows at the back only, so the drawings that stay keep their names and new ones
    // continue the numbering.
    while (clouds_.size() > clouds.size()) {
        clouds_.back()->remove();
        clouds_.pop_back();
    }
    while (clouds_.size() < clouds.size()) {
        clouds_.push_back(std::make_unique<CloudDrawing>(window_, renderer_, cloudId(clouds_.size())));
    }
    // `setPointSize` only stores the size; it reaches the drawings here, before they are shown.
    for (auto& cloud : clouds_) {
        cloud->setPointSize(pointSize_);
    }
    // The first camera's markers stand where its coordinates' origin does; another's, where its own does.
    const cv::Affine3d markerInCamera = cloudPose.inv() * markerPose;
    std::vector<Marker> wanted;
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        if (!clouds[i].cloud.empty()) {
            clouds_[i]->show(clouds[i].cloud, clouds[i].colors, cloudPose * clouds[i].pose, clouds[i].fov);
        } else {
            clouds_[i]->remove();
        }
        // A camera of other depth units has its cloud scaled to the first's, not its markers.
        const double scale = std::cbrt(cv::determinant(clouds[i].pose.rotation()));
        // A rotation scaled by s has the determinant s³, so the cube root gives s back: 8 means a
        // scale of 2. The translation is left as it is, since it places the camera in the first
        // one's units.
        const cv::Affine3d unscaled(clouds[i].pose.rotation() * (1.0 / scale), clouds[i].pose.translation());
        if (markers) {
            // With an identity pose this comes down to `markerPose`, the first camera's own
            // marker. A camera whose cloud is empty still gets its markers, and with none selected
            // the comparison is false for all.
            wanted.push_back({cloudPose * unscaled * markerInCamera, clouds[i].fov, selected == i});
        }
    }
    showMarkers(wanted);
}

void OtherCameras::showMarkers(const std::vector<Marker>& markers)
{
    const auto same = [](const Marker& a, const Marker& b) {
        return a.pose.matrix == b.pose.matrix && a.fov == b.fov && a.selected == b.selected;
    };
    // Made again only when they move: a marker's widgets are VTK pipelines of their own.
    if (std::equal(markers.begin(), markers.end(), markersShown_.begin(), markersShown_.end(), same)) {
        return;
    }
    // Must come before `markersShown_` is replaced: the old list's length says which widgets there
    // are to remove.
    removeMarkers();
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const int id = static_cast<int>(i);
        window_.showWidget(axesId(id), cv::viz::WCameraPosition(markerScale_), markers[i].pose);
        window_.showWidget(frustumId(id),
                           cv::viz::WCameraPosition(markers[i].fov, markerScale_, frustumColor(markers[i].selected)),
                           markers[i].pose);
    }
    markersShown_ = markers;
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
    for (std::size_t i = 0; i < markersShown_.size(); ++i) {
        window_.removeWidget(axesId(static_cast<int>(i)));
        window_.removeWidget(frustumId(static_cast<int>(i)));
    }
    markersShown_.clear();
}

void OtherCameras::setPointSize(int pixels)
{
    pointSize_ = pixels;
}
