#include "SceneView.h"

#include "NominalCamera.h"
#include "WindowWorkaround.h"
#include "XWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <sstream>

namespace {

struct OverlayCase {
    int frameWidth;
    int frameHeight;
    cv::Point position;
    int fontSize;
};

void PrintTo(const OverlayCase& c, std::ostream* os)
{
    *os << c.frameWidth << "x" << c.frameHeight;
}

class OverlayGeometryTest : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayGeometryTest, FollowsTheFrameSizeTruncated)
{
    const OverlayCase& c = GetParam();
    const OverlayGeometry geometry = overlayGeometry(c.frameWidth, c.frameHeight);
    EXPECT_EQ(geometry.position, c.position);
    EXPECT_EQ(geometry.fontSize, c.fontSize);
}

INSTANTIATE_TEST_SUITE_P(FrameSizes, OverlayGeometryTest,
                         ::testing::Values(OverlayCase{640, 480, {20, 20}, 15}, OverlayCase{320, 240, {10, 10}, 7},
                                           OverlayCase{1280, 720, {40, 30}, 30}, OverlayCase{160, 120, {5, 5}, 3},
                                           // 479 / 24 = 19.96 and 31 × 15 / 640 = 0.73: truncated, not rounded.
                                           OverlayCase{641, 479, {20, 19}, 15}, OverlayCase{31, 23, {0, 0}, 0}));

// Each row of the overlay has a place of its own, from the bottom up: a line of text (its font
// size and a third between lines) fits below the next row, two of the frame figures.
TEST(OverlayRows, EachHasRoomOfItsOwn)
{
    const OverlayGeometry geometry = overlayGeometry(640, 480);
    const int line = geometry.fontSize + geometry.fontSize / 3;
    EXPECT_EQ(overlayRowPosition(OverlayRow::bottom, geometry), geometry.position);
    for (int row = static_cast<int>(OverlayRow::bottom); row < static_cast<int>(OverlayRow::pointerValue); ++row) {
        const cv::Point here = overlayRowPosition(static_cast<OverlayRow>(row), geometry);
        const cv::Point next = overlayRowPosition(static_cast<OverlayRow>(row + 1), geometry);
        EXPECT_EQ(next.x, here.x);
        const int lines = static_cast<OverlayRow>(row) == OverlayRow::frameFigures ? 2 : 1;
        EXPECT_GE(next.y - here.y, lines * line) << "row " << row << " runs into the next";
    }
}

// A notice wider than the window wraps, and the rows above it move up by its extra lines; texts
// of a line each stay in their rows' own places.
TEST(OverlayRows, WrapWhatIsWiderThanTheWindowAndMoveTheRowsAbove)
{
    const OverlayGeometry geometry = overlayGeometry(640, 480);
    const int line = geometry.fontSize + geometry.fontSize / 3;
    std::array<std::string, overlayRowCount> texts;
    texts[static_cast<std::size_t>(OverlayRow::notice)] = "camera: virtualcam://1";
    texts[static_cast<std::size_t>(OverlayRow::settings)] = "range: all, colormap: jet";
    const auto short_ = placeOverlayRows(texts, geometry, 640);
    for (const OverlayRow row : {OverlayRow::notice, OverlayRow::settings, OverlayRow::pointerValue}) {
        EXPECT_EQ(short_[static_cast<std::size_t>(row)].at, overlayRowPosition(row, geometry));
    }

    texts[static_cast<std::size_t>(OverlayRow::notice)] =
        "Aligned virtualcam://1: RMS 2.4 mm over 67 % of its points, moved 100.0 mm and 10.0 degrees";
    const int width = 320;
    const auto placed = placeOverlayRows(texts, geometry, width);
    const PlacedRow& notice = placed[static_cast<std::size_t>(OverlayRow::notice)];
    const int lines = static_cast<int>(std::count(notice.wrapped.begin(), notice.wrapped.end(), '\n')) + 1;
    ASSERT_GE(lines, 2) << notice.wrapped;
    std::istringstream in(notice.wrapped);
    for (std::string text; std::getline(in, text);) {
        EXPECT_LE(geometry.position.x + textWidth(text.size(), geometry.fontSize), width) << text;
    }
    const PlacedRow& settings = placed[static_cast<std::size_t>(OverlayRow::settings)];
    EXPECT_GE(settings.at.y - notice.at.y, lines * line) << "the notice runs into the settings";
    EXPECT_EQ(placed[static_cast<std::size_t>(OverlayRow::status)].at,
              overlayRowPosition(OverlayRow::status, geometry));
}

struct ModelCase {
    int width;
    int height;
    double focalLength;  // pixels, of a 525-pixel lens at 640 x 480 scaled to this size
};

void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height;
}

class CameraModelLens : public ::testing::TestWithParam<ModelCase> {};

// The nominal field of view is that of a 525-pixel focal length at 640 x 480: the model, and so
// the frustum marker drawn from it, must come back to that lens, centred on the image.
TEST_P(CameraModelLens, IsTheLensTheFieldOfViewDescribes)
{
    const ModelCase& c = GetParam();
    const cv::viz::Camera model = makeCameraModel(cv::Vec2d(nominalHfov, nominalVfov), c.width, c.height);
    EXPECT_EQ(model.getWindowSize(), cv::Size(c.width, c.height));
    EXPECT_NEAR(model.getFocalLength()[0], c.focalLength, 1e-3);
    EXPECT_NEAR(model.getFocalLength()[1], c.focalLength, 1e-3);
    EXPECT_NEAR(model.getPrincipalPoint()[0], c.width / 2.0, 1e-9);
    EXPECT_NEAR(model.getPrincipalPoint()[1], c.height / 2.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CameraModelLens,
                         ::testing::Values(ModelCase{640, 480, 525.0}, ModelCase{320, 240, 262.5},
                                           ModelCase{1280, 960, 1050.0}));

TEST(CameraModel, RefusesAnEmptyResolution)
{
    EXPECT_THROW(makeCameraModel(cv::Vec2d(1.0, 0.8), 0, 480), cv::Exception);
    EXPECT_THROW(makeCameraModel(cv::Vec2d(1.0, 0.8), 640, -1), cv::Exception);
}

void expectPose(const cv::Affine3f& pose, const cv::Matx33f& rotation)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(pose.rotation()(i, j), rotation(i, j), 1e-6f) << "at " << i << "," << j;
        }
        EXPECT_NEAR(pose.translation()[i], 0.0f, 1e-6f);
    }
}

TEST(SceneLayout, PutsTheMarkersAtTheCameraAndMirrorsTheCloudInDepth)
{
    SceneView view("Scene Layout Test");
    view.layoutScene(makeCameraModel(cv::Vec2d(1.0, 0.8), 640, 480));
    expectPose(view.cameraPose(), cv::Matx33f(1, 0, 0, 0, -1, 0, 0, 0, -1));
    expectPose(view.cloudPose(), cv::Matx33f(1, 0, 0, 0, 1, 0, 0, 0, -1));
    const cv::Vec3f drawn = view.cloudPose() * cv::Vec3f(10, 20, 1500);
    EXPECT_EQ(drawn, cv::Vec3f(10, 20, -1500));
}

// The viewer module tells of a stop only once, and a spin after it opens the window again. The
// view keeps the stop, whatever is drawn or asked after it, so the loop always ends.
TEST(SceneStop, StaysStoppedWhateverComesAfter)
{
    using namespace std::chrono_literals;
    installWindowWorkaround();
    SceneView view("Scene Stop Test");
    view.layoutScene(makeCameraModel(cv::Vec2d(1.0, 0.8), 4, 4));
    const cv::Mat cloud(4, 4, CV_32FC3, cv::Scalar(0, 0, 1000));
    const cv::Mat color(4, 4, CV_8UC3, cv::Scalar(0, 0, 255));
    view.present(cloud, color);
    const auto window = waitForWindow("Scene Stop Test", 30s);
    ASSERT_TRUE(window) << "no window";

    sendKey(*window, "q");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!view.wasStopped() && std::chrono::steady_clock::now() < deadline) {
        view.handleEvents(10);
    }
    ASSERT_TRUE(view.wasStopped()) << "q did not stop the view";
    EXPECT_TRUE(view.wasStopped()) << "asked twice";
    view.showStatus("after the stop");
    view.handleEvents();
    view.present(cloud, color);
    view.clearStatus();
    EXPECT_TRUE(view.wasStopped()) << "drawing after the stop undid it";
    view.removeFrameWidgets();
}

}  // namespace

namespace {

using namespace std::chrono_literals;

// An image whose pixels say where they are: blue its column, green its row.
cv::Mat placeImage(cv::Size size, unsigned char red)
{
    cv::Mat image(size, CV_8UC3);
    for (int v = 0; v < size.height; ++v) {
        for (int u = 0; u < size.width; ++u) {
            image.at<cv::Vec3b>(v, u) = cv::Vec3b(static_cast<unsigned char>(u), static_cast<unsigned char>(v), red);
        }
    }
    return image;
}

// At sampled window points, the pane pixel the view says is under the pointer is the one drawn
// there (give or take one, where scaling rounds); gives how many points were over a pane.
int expectPanesWhereSaid(SceneView& view, WindowId window)
{
    for (int i = 0; i < 20; ++i) {
        view.handleEvents(10);
    }
    const cv::Mat picture = captureWindow(window);
    EXPECT_FALSE(picture.empty());
    int checked = 0;
    for (int y = 13; y < picture.rows; y += 71) {
        for (int x = 11; x < picture.cols; x += 83) {
            // The capture counts rows from the top, the view from the bottom.
            movePointer(window, x, y);
            for (int turn = 0; turn < 10; ++turn) {
                view.handleEvents(5);
            }
            const std::optional<PanePixel> under = view.pointerPane();
            const cv::Vec3b drawn = picture.at<cv::Vec3b>(y, x);
            if (!under) {
                EXPECT_TRUE(drawn[2] != 40 && drawn[2] != 200)
                    << "a pane at (" << x << ", " << y << ") said to be none";
                continue;
            }
            const unsigned char red = under->pane == PaneKind::depth ? 40 : 200;
            EXPECT_EQ(drawn[2], red) << "(" << x << ", " << y << ")";
            EXPECT_NEAR(drawn[0], under->pixel.x, 1) << "(" << x << ", " << y << ")";
            EXPECT_NEAR(drawn[1], under->pixel.y, 1) << "(" << x << ", " << y << ")";
            ++checked;
        }
    }
    return checked;
}

// Each pane shows its image the right way up where the layout puts it, and the pixel the view
// says is under a window point is the one drawn there, also once the window's size has changed;
// a click on a pane is no click on the cloud.
TEST(ScenePanes, ShowTheImagesWherePointsAreSaidToBeOverThem)
{
    installWindowWorkaround();
    SceneView view("Scene Panes Test");
    view.layoutScene(makeCameraModel(cv::Vec2d(1.0, 0.8), 4, 4));
    const cv::Mat cloud(4, 4, CV_32FC3, cv::Scalar(0, 0, 1000));
    const cv::Mat color(4, 4, CV_8UC3, cv::Scalar(0, 0, 255));
    const PaneImages images{placeImage({200, 150}, 40), placeImage({200, 150}, 200)};
    view.showPanes(PaneLayout::imagesOnly, {images});
    view.present(cloud, color);
    const auto window = waitForWindow("Scene Panes Test", 30s);
    ASSERT_TRUE(window) << "no window";
    EXPECT_GT(expectPanesWhereSaid(view, *window), 4);
    resizeWindow(*window, 900, 360);
    EXPECT_GT(expectPanesWhereSaid(view, *window), 4) << "after the window's size changed";
    const cv::Mat picture = captureWindow(*window);
    ASSERT_EQ(picture.size(), cv::Size(900, 360)) << "the window was not resized";
    // Each image now fills its half of the wider window: the halves meet at its middle.
    EXPECT_EQ(picture.at<cv::Vec3b>(180, 440)[2], 40) << "the depth image does not reach the middle";
    EXPECT_EQ(picture.at<cv::Vec3b>(180, 460)[2], 200) << "the second image does not start at the middle";
    // Beside the images the cloud is not drawn: a click there picks nothing.
    click(*window, 100, 3);
    for (int turn = 0; turn < 50; ++turn) {
        view.handleEvents(10);
    }
    EXPECT_FALSE(view.takeClick()) << "a click beside the images picked on the hidden cloud";
    EXPECT_FALSE(view.takePaneClick());
    EXPECT_FALSE(view.pointerSight()) << "the hidden cloud is under the pointer";

    view.showPanes(PaneLayout::cloudWithImages, {images});
    view.handleEvents(10);
    click(*window, picture.cols - 20, 20);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::optional<PanePixel> clicked;
    while (!clicked && std::chrono::steady_clock::now() < deadline) {
        view.handleEvents(10);
        clicked = view.takePaneClick();
    }
    ASSERT_TRUE(clicked) << "no click on the right inset";
    EXPECT_EQ(clicked->pane, PaneKind::second);
    EXPECT_FALSE(view.takeClick()) << "a click on a pane also picked on the cloud";
    view.removeFrameWidgets();
}

}  // namespace
