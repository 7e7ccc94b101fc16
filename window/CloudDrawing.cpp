/*
 * Keeps one point cloud in a viz window, drawn by a PointSplatActor that is reused for each cloud
 * or by a new WCloud each time. Every show() begins with settle(), which makes the automatic
 * choice once OpenGL's name is known, so the change of renderer comes with a later cloud, not the
 * first.
 */
#include "CloudDrawing.h"

#include <cmath>

#include "PointSplatActor.h"

#include <opencv2/viz/widget_accessor.hpp>

#include <algorithm>
#include <cctype>

namespace {

// Valid only while splats_ holds a value, which is as long as renderer_ is not vtk.
PointSplatActor& actorOf(const cv::viz::Widget3D& widget)
{
    return *PointSplatActor::SafeDownCast(cv::viz::WidgetAccessor::getProp(widget));
}

}  // namespace

bool isSoftwareOpenGL(const std::string& renderer)
{
    std::string name = renderer;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
        if (name.find(software) != std::string::npos) {
            return true;
        }
    }
    return false;
}

CloudDrawing::CloudDrawing(cv::viz::Viz3d& window, CloudRenderer renderer, std::string id)
    : window_(window), renderer_(renderer), id_(std::move(id))
{
    if (renderer_ != CloudRenderer::vtk) {
        splats_.emplace();
        cv::viz::WidgetAccessor::setProp(*splats_, vtkSmartPointer<PointSplatActor>::New());
    }
}

void CloudDrawing::show(const cv::Mat& cloud, const cv::Mat& colors, const cv::Affine3d& pose, cv::Vec2d fov)
{
    settle();
    if (renderer_ == CloudRenderer::vtk) {
        cv::viz::WCloud widget(cloud, colors);
        widget.setRenderingProperty(cv::viz::POINT_SIZE, pointSize_);
        window_.showWidget(id_, widget, pose);
        shown_ = true;
        return;
    }
    splats_->setRenderingProperty(cv::viz::POINT_SIZE, pointSize_);
    actorOf(*splats_).setCloud(cloud, colors);
    // A pixel's width at distance 1: 60 degrees over 640 columns gives 1.155 / 640, about 0.0018,
    // or 3.6 mm at 2 m. An empty cloud counts as one column to avoid dividing by zero.
    actorOf(*splats_).setPixelAngle(
        fov[0] > 0.0 ? static_cast<float>(2.0 * std::tan(fov[0] / 2.0) / std::max(1, cloud.cols)) : 0.0f);
    if (!shown_) {
        window_.showWidget(id_, *splats_, pose);
        shown_ = true;
    } else if (splats_->getPose().matrix != pose.matrix) {
        splats_->setPose(pose);
    }
}

void CloudDrawing::remove()
{
    if (shown_) {
        window_.removeWidget(id_);
        shown_ = false;
    }
}

std::string CloudDrawing::name() const
{
    // Until the first render tells what OpenGL is, ours draws.
    return cloudRendererName(renderer_ == CloudRenderer::vtk ? CloudRenderer::vtk : CloudRenderer::points);
}

void CloudDrawing::settle()
{
    if (renderer_ != CloudRenderer::automatic) {
        return;
    }
    const std::string& openGL = actorOf(*splats_).openGLRenderer();
    if (openGL.empty()) {
        return;
    }
    if (isSoftwareOpenGL(openGL)) {
        renderer_ = CloudRenderer::points;
        return;
    }
    // Removed first, so shown_ is cleared and viz's widget can take over the same id.
    remove();
    splats_.reset();
    renderer_ = CloudRenderer::vtk;
}
