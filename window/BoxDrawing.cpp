#include "BoxDrawing.h"

#include <algorithm>

namespace {

// Corners joined by an edge: round the floor, round the top, and up.
constexpr int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// The edges whose lengths are written: two along the top and one up, meeting at a top corner.
constexpr int labelled[3][2] = {{4, 5}, {4, 7}, {0, 4}};

}  // namespace

void BoxDrawing::remove(cv::viz::Viz3d& window)
{
    for (const std::string& id : shown_) {
        window.removeWidget(id);
    }
    shown_.clear();
}

void BoxDrawing::show(cv::viz::Viz3d& window, const std::optional<BoxMarks>& box, const cv::Affine3d& pose)
{
    remove(window);
    if (!box) {
        return;
    }
    std::vector<cv::Point3d> corners;
    for (const cv::Vec3d& corner : box->corners) {
        corners.emplace_back(pose * corner);
    }
    for (int i = 0; i < 12; ++i) {
        cv::viz::WLine line(corners[edges[i][0]], corners[edges[i][1]], cv::viz::Color::cyan());
        line.setRenderingProperty(cv::viz::LINE_WIDTH, 2.0);
        const std::string id = "Box edge " + std::to_string(i);
        window.showWidget(id, line);
        shown_.push_back(id);
    }
    for (int i = 0; i < 3; ++i) {
        const cv::Point3d middle = (corners[labelled[i][0]] + corners[labelled[i][1]]) * 0.5;
        // Large enough to read at the box's distance.
        const double size = std::max(10.0, 0.02 * cv::norm(cv::Vec3d(middle)));
        const std::string id = "Box side " + std::to_string(i);
        window.showWidget(id, cv::viz::WText3D(box->sides[i], middle, size, true, cv::viz::Color::cyan()));
        shown_.push_back(id);
    }
}
