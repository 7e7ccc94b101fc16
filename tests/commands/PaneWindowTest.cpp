// The image panes in the viewer's window on the built-in scene: each layout's images where they
// belong, the depth image in the colours of its depths, and a click on it measuring the point a
// click on the cloud measures.
#include "ControlPanel.h"
#include "NominalCamera.h"
#include "PaneLayout.h"
#include "PointCloud.h"
#include "SyntheticScene.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

using namespace std::chrono_literals;
using virtualcam::SceneObject;

constexpr int sceneWidth = 640;
constexpr int sceneHeight = 480;
const std::string sceneMode = "Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\n";

// The scene's pixel, when every frame shows the same there (the sphere never passes it).
std::optional<virtualcam::SceneHit> stablePixel(cv::Point pixel)
{
    const auto first = virtualcam::tracePixel(pixel.x, pixel.y, sceneWidth, sceneHeight, nominalHfov, nominalVfov, 0);
    for (int frame = 1; frame < 120; ++frame) {
        const auto hit =
            virtualcam::tracePixel(pixel.x, pixel.y, sceneWidth, sceneHeight, nominalHfov, nominalVfov, frame);
        if (hit.object != first.object || std::lround(hit.z) != std::lround(first.z)) {
            return std::nullopt;
        }
    }
    return first;
}

cv::Vec3b depthColor(double millimetres)
{
    cv::Mat colors;
    colorFromDepth(cv::Mat(1, 1, CV_16UC1, cv::Scalar(std::round(millimetres))), 1.0, ColorMap::jet,
                   colorSpanOf(DepthRange{}), colors);
    return colors.at<cv::Vec3b>(0, 0);
}

cv::Vec3b sceneColor(SceneObject object)
{
    const virtualcam::SceneColor color = virtualcam::colorOf(object);
    return {color.b, color.g, color.r};
}

// Of the window pixels over the panes, those showing a pixel the scene keeps still, held against
// what the pane must show there: the depth image its depth's colour, the second image the
// object's own. Where scaling puts a window pixel on the edge between two pixels it may show
// either, so the colour of one next to it passes too, a window pixel away at most. Counts the wall's and the box's
// pixels checked in each pane.
struct PaneCheck {
    int depthWall = 0;
    int depthBox = 0;
    int colourBox = 0;
    int wrong = 0;
    std::string firstWrong;
};

cv::Vec3b expectedAt(cv::Point pixel, bool depth, bool& still)
{
    const auto hit = stablePixel(pixel);
    still = hit.has_value();
    if (!hit) {
        return {};
    }
    return depth ? depthColor(hit->z) : sceneColor(hit->object);
}

// Whether the picture shows the pixel's colour, or one beside it, at the window pixel or one next
// to it: the drawing may round a pane's edge to the next window pixel.
bool showsNearby(const cv::Mat& picture, cv::Point at, cv::Point pixel, bool depth)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const cv::Point place = at + cv::Point(dx, dy);
            if (!cv::Rect(cv::Point(), picture.size()).contains(place)) {
                continue;
            }
            const cv::Vec3b drawn = picture.at<cv::Vec3b>(place);
            for (int dv = -1; dv <= 1; ++dv) {
                for (int du = -1; du <= 1; ++du) {
                    bool still = false;
                    const cv::Vec3b expected = expectedAt(pixel + cv::Point(du, dv), depth, still);
                    if (still && cv::norm(cv::Vec3i(drawn) - cv::Vec3i(expected), cv::NORM_INF) <= 2) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

PaneCheck checkPanes(const cv::Mat& picture, PaneLayout layout)
{
    const std::vector<cv::Size> images{{sceneWidth, sceneHeight}, {sceneWidth, sceneHeight}};
    const std::vector<cv::Rect> rects = paneRects(layout, picture.size(), images);
    PaneCheck check;
    for (int y = 0; y < picture.rows; y += 5) {
        for (int x = 0; x < picture.cols; x += 5) {
            // The picture's rows from the top, the window's points from the bottom.
            const auto under = paneAt({x, picture.rows - 1 - y}, rects, images);
            // The panel's tab hides what is beneath it.
            if (!under || panelTab(picture.size()).contains({x, y})) {
                continue;
            }
            const auto hit = stablePixel(under->pixel);
            if (!hit || (hit->object != SceneObject::wall && hit->object != SceneObject::box)) {
                continue;
            }
            const bool depth = under->pane == PaneKind::depth;
            const cv::Vec3b drawn = picture.at<cv::Vec3b>(y, x);
            if (!showsNearby(picture, {x, y}, under->pixel, depth)) {
                if (check.wrong++ == 0) {
                    bool still = false;
                    std::ostringstream out;
                    out << "at (" << x << ", " << y << ") the " << (depth ? "depth" : "second") << " pane's pixel "
                        << under->pixel << " is " << drawn << ", not " << expectedAt(under->pixel, depth, still);
                    check.firstWrong = out.str();
                }
                continue;
            }
            const bool box = hit->object == SceneObject::box;
            (depth ? (box ? check.depthBox : check.depthWall) : (box ? check.colourBox : check.depthWall)) += 1;
        }
    }
    return check;
}

TEST(PaneWindow, EachLayoutShowsTheImagesWhereTheyBelongInTheirColours)
{
    WindowedRun run = startViewerWindow({}, {}, 30s);
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    const cv::Mat cloudAlone = waitForStill(*run.window, 0.01, 10s);
    EXPECT_EQ(checkPanes(cloudAlone, PaneLayout::cloudWithImages).depthBox, 0) << "panes before the key";

    for (const PaneLayout layout : {PaneLayout::cloudWithImages, PaneLayout::imagesOnly}) {
        sendKey(*run.window, "G");
        waitForChange(*run.window, cloudAlone, 0.01, 10s);
        const cv::Mat picture = waitForStill(*run.window, 0.01, 10s);
        const PaneCheck check = checkPanes(picture, layout);
        SCOPED_TRACE(layout == PaneLayout::imagesOnly ? "images alone" : "insets");
        EXPECT_EQ(check.wrong, 0) << check.firstWrong;
        EXPECT_GT(check.depthWall, 10);
        EXPECT_GT(check.depthBox, 3);
        EXPECT_GT(check.colourBox, 3);
    }
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->err(), "");
}

struct Picked {
    cv::Vec3d millimetres;
    cv::Point pixel;
};

// The points the console named, in order.
std::vector<Picked> pickedPoints(const std::string& out)
{
    std::vector<Picked> points;
    const std::regex line(R"(Point \d+: X (\S+) Y (\S+) Z (\S+) mm at pixel \((\d+), (\d+)\))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        points.push_back({{std::stod(m[1]), std::stod(m[2]), std::stod(m[3])}, {std::stoi(m[4]), std::stoi(m[5])}});
    }
    return points;
}

// A click on the box in the depth inset measures the point of the pixel under it; a click on the
// cloud, seen from the camera, where that pixel is drawn measures the same point.
TEST(PaneWindow, AClickOnTheDepthImageMeasuresThePointAClickOnTheCloudDoes)
{
    WindowedRun run = startViewerWindow({}, {}, 30s, {"--view", "camera"});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    sendKey(*run.window, "G");
    const cv::Mat picture = waitForStill(*run.window, 0.01, 10s);
    const std::vector<cv::Size> images{{sceneWidth, sceneHeight}, {sceneWidth, sceneHeight}};
    const cv::Rect depthPane = paneRects(PaneLayout::cloudWithImages, picture.size(), images).front();

    // The box's middle, and the window pixel of the inset that shows it.
    cv::Point2d sum;
    int count = 0;
    for (int v = 0; v < sceneHeight; v += 4) {
        for (int u = 0; u < sceneWidth; u += 4) {
            const auto hit = stablePixel({u, v});
            if (hit && hit->object == SceneObject::box) {
                sum += cv::Point2d(u, v);
                ++count;
            }
        }
    }
    ASSERT_GT(count, 0) << "no box in the scene";
    const cv::Point middle(static_cast<int>(sum.x / count), static_cast<int>(sum.y / count));
    ASSERT_EQ(stablePixel(middle)->object, SceneObject::box);
    std::optional<cv::Point> onBox;
    int nearest = 1 << 30;
    for (int y = depthPane.y; y < depthPane.y + depthPane.height; ++y) {
        for (int x = depthPane.x; x < depthPane.x + depthPane.width; ++x) {
            const cv::Point off = paneAt({x, y}, {depthPane}, {images.front()})->pixel - middle;
            if (off.dot(off) < nearest) {
                nearest = off.dot(off);
                onBox = cv::Point(x, y);
            }
        }
    }
    ASSERT_TRUE(onBox);
    const cv::Point panePixel = paneAt(*onBox, {depthPane}, {images.front()})->pixel;
    click(*run.window, onBox->x, picture.rows - 1 - onBox->y);
    ASSERT_TRUE(run.process->waitForOut("Point 1: ", 10s)) << run.process->out();

    // Seen from the camera, the depth image fills the window in its shape, centred.
    const double scale =
        std::min(static_cast<double>(picture.cols) / sceneWidth, static_cast<double>(picture.rows) / sceneHeight);
    const cv::Point onCloud(static_cast<int>((picture.cols - sceneWidth * scale) / 2 + (panePixel.x + 0.5) * scale),
                            static_cast<int>((picture.rows - sceneHeight * scale) / 2 + (panePixel.y + 0.5) * scale));
    click(*run.window, onCloud.x, onCloud.y);
    ASSERT_TRUE(run.process->waitForOut("Point 2: ", 10s)) << run.process->out();
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));

    const std::vector<Picked> points = pickedPoints(run.process->out());
    ASSERT_EQ(points.size(), 2u) << run.process->out();
    EXPECT_EQ(points[0].pixel, panePixel);
    const auto hit = stablePixel(panePixel);
    EXPECT_NEAR(points[0].millimetres[2], std::round(hit->z), 1e-6);
    // The cloud's pick lands on the pixel or one beside it, on the same flat face.
    const cv::Point apart = points[1].pixel - points[0].pixel;
    EXPECT_LE(std::max(std::abs(apart.x), std::abs(apart.y)), 1) << points[1].pixel;
    EXPECT_LE(cv::norm(points[1].millimetres - points[0].millimetres), 10.0);
}

// Two cameras with the images alone: a row of each camera's depth and colour images, the first's
// on top, and a click on a depth image picks that camera's pixel, its line naming the camera.
TEST(PaneWindow, ImagesOfTwoCamerasGoInARowEachAndAClickPicksThatCamerasPixel)
{
    WindowedRun run = startViewerWindow({{"VIRTUALCAM_DEVICES", "2"}, {"VIRTUALCAM_1_POSE", "300,0,0,-10,0,0"}}, {},
                                        30s, {"--layout", "images", "virtualcam://0", "virtualcam://1"});
    ASSERT_WINDOW(run);
    ASSERT_TRUE(run.process->waitForOut("[virtualcam://1] Depth VideoMode", 20s)) << run.process->out();
    const cv::Mat picture = waitForStill(*run.window, 0.01, 20s);
    const std::vector<cv::Size> images{{sceneWidth, sceneHeight}, {sceneWidth, sceneHeight}};
    const std::vector<cv::Rect> panes = paneRects(PaneLayout::imagesOnly, picture.size(), {images, images});
    ASSERT_EQ(panes.size(), 4u);
    for (const cv::Rect& pane : panes) {
        const cv::Point centre(pane.x + pane.width / 2, picture.rows - 1 - (pane.y + pane.height / 2));
        EXPECT_FALSE(isBackground(picture.at<cv::Vec3b>(centre), centre.y, picture.rows))
            << "nothing drawn in the pane at " << pane;
    }
    // The middle of each camera's depth image, the second camera's below the first's.
    for (std::size_t camera : {1u, 0u}) {
        const cv::Rect& depth = panes[camera * 2];
        const std::size_t before = run.process->out().size();
        click(*run.window, depth.x + depth.width / 2, picture.rows - 1 - (depth.y + depth.height / 2));
        ASSERT_TRUE(run.process->waitForOut(" of virtualcam://" + std::to_string(camera) + "\n", 10s))
            << run.process->out().substr(before);
        const std::vector<Picked> points = pickedPoints(run.process->out().substr(before));
        ASSERT_EQ(points.size(), 1u) << run.process->out().substr(before);
        EXPECT_LE(cv::norm(points[0].pixel - cv::Point(sceneWidth / 2, sceneHeight / 2)), 2.0) << points[0].pixel;
    }
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
}

}  // namespace
