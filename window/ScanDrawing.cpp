#include "ScanDrawing.h"

namespace {

const char* const pathId = "Scan path";
// Vertices lie a voxel apart: two pixels each leave the surface closed at the distances a scan
// is looked at from.
constexpr int vertexPixels = 2;

}  // namespace

ScanDrawing::ScanDrawing(cv::viz::Viz3d& window, CloudRenderer renderer)
    : window_(window), model_(window, renderer, "Scan model")
{
    model_.setPointSize(vertexPixels);
}

void ScanDrawing::showModel(const std::shared_ptr<const ScanMesh>& mesh, const cv::Matx44d& toScene,
                            const cv::Affine3d& cloudPose)
{
    if (!mesh || mesh->vertices.empty()) {
        model_.remove();
        mesh_.reset();
        return;
    }
    // Our renderer draws the vertices where they are: the mesh is kept while it is shown.
    mesh_ = mesh;
    const int count = static_cast<int>(mesh->vertices.size());
    const cv::Mat points(1, count, CV_32FC3, const_cast<cv::Vec3f*>(mesh->vertices.data()));
    cv::Mat colors(1, count, CV_8UC3);
    auto* bgr = colors.ptr<cv::Vec3b>();
    for (int i = 0; i < count; ++i) {
        bgr[i] = cv::Vec3b(mesh->colors[i][2], mesh->colors[i][1], mesh->colors[i][0]);
    }
    model_.show(points, colors, cv::Affine3d(cloudPose.matrix * toScene));
}

void ScanDrawing::showPath(const std::vector<cv::Vec3d>& path, const cv::Affine3d& cloudPose)
{
    // The viewer throws when asked to remove what it does not show.
    if (pathShown_) {
        window_.removeWidget(pathId);
        pathShown_ = false;
    }
    if (path.size() < 2) {
        return;
    }
    cv::Mat points(1, static_cast<int>(path.size()), CV_64FC3);
    for (std::size_t i = 0; i < path.size(); ++i) {
        points.at<cv::Vec3d>(0, static_cast<int>(i)) = path[i];
    }
    cv::viz::WPolyLine line(points, cv::viz::Color::orange());
    line.setRenderingProperty(cv::viz::LINE_WIDTH, 2.0);
    window_.showWidget(pathId, line, cloudPose);
    pathShown_ = true;
}
