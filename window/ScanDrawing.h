#pragma once

#include "CloudDrawing.h"
#include "SurfaceMesh.h"

#include <opencv2/core.hpp>
#include <opencv2/viz.hpp>

#include <memory>
#include <vector>

// A scan in the window: its surface's vertices in their colours, drawn by the cloud's renderer
// so that the window keeps the camera's rate while the model grows (VTK's shaded mesh of a
// million triangles takes a third of the frames on software OpenGL), and the camera's path as a
// line ending where the camera is.
class ScanDrawing {
public:
    ScanDrawing(cv::viz::Viz3d& window, CloudRenderer renderer);

    // Replaces the surface drawn before; null: none. `toScene` places it in the cloud's coordinates,
    // and `cloudPose` those in the window's.
    void showModel(const std::shared_ptr<const ScanMesh>& mesh, const cv::Matx44d& toScene,
                   const cv::Affine3d& cloudPose);
    void showPath(const std::vector<cv::Vec3d>& path, const cv::Affine3d& cloudPose);

private:
    cv::viz::Viz3d& window_;
    std::shared_ptr<const ScanMesh> mesh_;  // the one shown, outliving its drawing
    CloudDrawing model_;
    bool pathShown_ = false;
};
