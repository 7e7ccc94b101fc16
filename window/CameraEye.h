#pragma once

#include <opencv2/core.hpp>
#include <opencv2/viz.hpp>

#include <optional>

// The viewer's eye put where the depth camera is, looking along its axis with its field of view,
// and back to where the user had turned it. viz's own setCamera cannot go back (it fakes the
// projection with a transform of the one before, OpenCV 4.6), so VTK's camera is set itself,
// reached through an invisible widget of ours that VTK hands the renderer when it draws.
class CameraEye {
public:
    explicit CameraEye(cv::viz::Viz3d& window);
    ~CameraEye();
    CameraEye(const CameraEye&) = delete;
    CameraEye& operator=(const CameraEye&) = delete;

    // Only once the window has drawn the scene: false before, when nothing was done.
    // `fov`: the depth camera's (radians); `camera`: where it stands in the window's coordinates,
    // looking along its +z with +y up.
    bool putAtCamera(cv::Vec2d fov, const cv::Affine3d& camera);
    // Back to the view put aside; nothing when the eye is not at the camera.
    void putBack();
    bool atCamera() const;

private:
    struct Vtk;
    cv::viz::Viz3d& window_;
    cv::viz::Widget finder_;  // draws nothing; keeps the renderer it was drawn by
    Vtk* vtk_;
};
