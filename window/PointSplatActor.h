#pragma once

#include "PointSplatting.h"

#include <opencv2/core.hpp>

#include <vtkActor.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>

#include <memory>
#include <string>

class CloudPolyData;
class vtkOpenGLQuadHelper;
class vtkOpenGLRenderWindow;
class vtkRenderer;
class vtkTextureObject;

// A cloud drawn by PointSplatting instead of OpenGL's points: at each render the points are
// projected with that render's camera and drawn as one picture with its depth, so that the other
// widgets hide it and are hidden by it as with OpenGL's points. The property's point size is the
// size of a point in pixels. Its mapper only hands the cloud to VTK's scene exporters; it never
// draws.
class PointSplatActor final : public vtkActor {
public:
    static PointSplatActor* New();
    vtkTypeMacro(PointSplatActor, vtkActor)

    // The cloud (CV_32FC3, NaN where there is no point) and its blue-green-red colours, kept as
    // they are (copied only where their rows are not continuous) until the next; they are not to
    // be changed in place meanwhile. Without colours of the cloud's size, the points are white.
    void setCloud(const cv::Mat& cloud, const cv::Mat& colors);
    // Each point drawn at least as large as its depth pixel's footprint: the angle a pixel of
    // the cloud's depth image spans (see splatPoints); 0, the property's point size alone.
    void setPixelAngle(float angle) { pixelAngle_ = angle; }
    // OpenGL's name for its renderer, known after the first render; empty before.
    const std::string& openGLRenderer() const { return openGLRenderer_; }

    int RenderOpaqueGeometry(vtkViewport* viewport) override;
    int RenderTranslucentPolygonalGeometry(vtkViewport*) override { return 0; }
    vtkTypeBool HasTranslucentPolygonalGeometry() override { return 0; }
    vtkTypeBool HasOpaqueGeometry() override { return 1; }
    bool GetSupportsSelection() override { return false; }
    using vtkActor::GetBounds;
    double* GetBounds() override;
    void ReleaseGraphicsResources(vtkWindow* window) override;

protected:
    PointSplatActor();
    ~PointSplatActor() override;

private:
    PointSplatActor(const PointSplatActor&) = delete;
    void operator=(const PointSplatActor&) = delete;

    cv::Matx44d clipFromCloud(vtkRenderer& renderer);
    bool prepare(vtkOpenGLRenderWindow& window, cv::Size size);
    void draw(vtkOpenGLRenderWindow& window, cv::Point origin);

    cv::Mat cloud_;
    cv::Mat colors_;
    double cloudBounds_[6];  // in the cloud's own coordinates; uninitialised when it has no point
    SplatBuffer splats_;
    vtkNew<CloudPolyData> exported_;
    vtkOpenGLRenderWindow* window_ = nullptr;  // that the textures and the quad belong to
    vtkSmartPointer<vtkTextureObject> colorTexture_;
    vtkSmartPointer<vtkTextureObject> depthTexture_;
    std::unique_ptr<vtkOpenGLQuadHelper> quad_;
    std::string openGLRenderer_;
    float pixelAngle_ = 0.0f;
};
