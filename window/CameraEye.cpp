/*
 * Moves VTK's active camera to a given pose and field of view, and later gives it back the view it
 * had. The constructor shows a finder widget in the window, and both moves do nothing while that
 * finder has no renderer. The saved view doubles as the state: the first move to the camera fills
 * it and the return clears it.
 */
#include "CameraEye.h"

#include "RendererFinder.h"

#include <opencv2/viz/widget_accessor.hpp>

#include <vtkCamera.h>
#include <vtkObjectFactory.h>
#include <vtkProp.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>

namespace {

const char* const finderId = "Eye finder";

}  // namespace

struct CameraEye::Vtk {
    vtkSmartPointer<RendererFinder> finder = vtkSmartPointer<RendererFinder>::New();
    vtkSmartPointer<vtkCamera> turned;  // the view as the user had turned it, while at the camera
};

CameraEye::CameraEye(cv::viz::Viz3d& window) : window_(window), vtk_(new Vtk)
{
    cv::viz::WidgetAccessor::setProp(finder_, vtk_->finder);
    window_.showWidget(finderId, finder_);
}

CameraEye::~CameraEye()
{
    delete vtk_;
}

bool CameraEye::atCamera() const
{
    return vtk_->turned != nullptr;
}

bool CameraEye::putAtCamera(cv::Vec2d fov, const cv::Affine3d& camera)
{
    vtkRenderer* renderer = vtk_->finder->renderer;
    if (renderer == nullptr) {
        return false;
    }
    vtkCamera* eye = renderer->GetActiveCamera();
    // Only the first call saves the view. A repeated call would otherwise overwrite the user's
    // view with the camera's own.
    if (!vtk_->turned) {
        vtk_->turned = vtkSmartPointer<vtkCamera>::New();
        vtk_->turned->DeepCopy(eye);
    }
    // The whole depth image in the window, filling its width or its height.
    const cv::Size size = window_.getWindowSize();
    const double aspect = size.height > 0 ? static_cast<double>(size.width) / size.height : 1.0;
    // VTK's view angle is the vertical one, so the horizontal field is converted through the
    // window's aspect and the larger angle wins. With 90 by 60 degrees, a square window needs 90,
    // while one twice as wide as high needs only 53 for the width and so takes 60.
    const double vertical = std::max(fov[1], 2.0 * std::atan(std::tan(fov[0] / 2.0) / aspect));
    const cv::Vec3d position = camera * cv::Vec3d(0.0, 0.0, 0.0);
    const cv::Vec3d focus = camera * cv::Vec3d(0.0, 0.0, 1000.0);
    // A direction, so it is only rotated; the camera's translation would tilt it.
    const cv::Vec3d up = camera.rotation() * cv::Vec3d(0.0, 1.0, 0.0);
    eye->SetPosition(position[0], position[1], position[2]);
    eye->SetFocalPoint(focus[0], focus[1], focus[2]);
    eye->SetViewUp(up[0], up[1], up[2]);
    eye->SetViewAngle(vertical * 180.0 / M_PI);
    renderer->ResetCameraClippingRange();
    return true;
}

void CameraEye::putBack()
{
    vtkRenderer* renderer = vtk_->finder->renderer;
    if (!vtk_->turned || renderer == nullptr) {
        return;
    }
    renderer->GetActiveCamera()->DeepCopy(vtk_->turned);
    vtk_->turned = nullptr;
    renderer->ResetCameraClippingRange();
}
