// The viewer's own point renderer against viz's cloud widget (OpenGL's points): one recorded
// cloud drawn both ways in one window from one camera gives the same picture, and the other
// widgets hide it and are hidden by it as with OpenGL's points.
#include "CloudDrawing.h"
#include "Multisampling.h"
#include "PointCloud.h"
#include "WindowWorkaround.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/viz.hpp>

#include <cmath>
#include <ostream>
#include <string>

namespace {

struct RecordedCloud {
    cv::Mat points;
    cv::Mat colors;
};

// The first recorded frame of the pcl-grabber sequence through its nominal 525-pixel lens.
const RecordedCloud& recordedCloud()
{
    static const RecordedCloud cloud = [] {
        const std::string stem = std::string(DCV_RGBD_DIR) + "/pcl-grabber/frame0";
        const cv::Mat depth = cv::imread(stem + "-depth.png", cv::IMREAD_UNCHANGED);
        RecordedCloud made;
        made.colors = cv::imread(stem + "-rgb.png");
        if (depth.type() == CV_16UC1 && made.colors.size() == depth.size()) {
            const auto width = static_cast<float>(depth.cols);
            const auto height = static_cast<float>(depth.rows);
            made.points =
                convertDepthToPointCloud(depth, PinholeConverter{width, height, width / 525.0f, height / 525.0f});
        }
        return made;
    }();
    return cloud;
}

// The share of the window's pixels that are the same in both pictures, and of those either
// picture draws something other than the background on.
struct Sameness {
    double ofWindow = 0.0;
    double ofDrawn = 0.0;
};

std::ostream& operator<<(std::ostream& out, const Sameness& s)
{
    return out << "same: " << s.ofWindow * 100.0 << " % of the window, " << s.ofDrawn * 100.0 << " % of the drawn";
}

Sameness sameness(const cv::Mat& ours, const cv::Mat& theirs, const cv::Mat& background)
{
    const auto anyChannel = [](const cv::Mat& a, const cv::Mat& b) {
        cv::Mat channels, any;
        cv::compare(a.reshape(1, static_cast<int>(a.total())), b.reshape(1, static_cast<int>(b.total())), channels,
                    cv::CMP_NE);
        cv::reduce(channels, any, 1, cv::REDUCE_MAX);
        return any;
    };
    const cv::Mat drawn = anyChannel(ours, background) | anyChannel(theirs, background);
    const cv::Mat different = anyChannel(ours, theirs);
    const double drawnCount = cv::countNonZero(drawn);
    Sameness s;
    s.ofWindow = 1.0 - cv::countNonZero(different) / static_cast<double>(ours.total());
    s.ofDrawn = drawnCount == 0 ? 0.0 : 1.0 - cv::countNonZero(different & drawn) / drawnCount;
    return s;
}

// Where the two differ, it is a point's landing on a pixel's edge (OpenGL snaps a point to a
// 256th of a pixel first) or a tie in depth between neighbouring points.
void expectSamePicture(const cv::Mat& ours, const cv::Mat& theirs, const cv::Mat& background, const std::string& what)
{
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    const Sameness s = sameness(ours, theirs, background);
    EXPECT_GE(s.ofWindow, 0.995) << what << ", " << s;
    EXPECT_GE(s.ofDrawn, 0.985) << what << ", " << s;
}

class PointRenderer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        installWindowWorkaround();
        turnOffMultisampling();
    }

    void SetUp() override
    {
        ASSERT_FALSE(recordedCloud().points.empty()) << "no recorded frame under " << DCV_RGBD_DIR;
        window.setWindowSize(cv::Size(640, 480));
        // The camera both are seen with: as viz places it for the cloud, turned a little.
        theirs.show(recordedCloud().points, recordedCloud().colors, cv::Affine3d());
        window.resetCamera();
        window.spinOnce(1, true);
        theirs.remove();
        window.spinOnce(1, true);
        background = window.getScreenshot();
    }

    // Both renderers' pictures of the cloud from the viewer pose `pose`, each alone in the window.
    std::pair<cv::Mat, cv::Mat> bothAt(const cv::Affine3d& pose)
    {
        ours.show(recordedCloud().points, recordedCloud().colors, cv::Affine3d());
        window.setViewerPose(pose);
        const cv::Mat ourPicture = window.getScreenshot();
        ours.remove();
        theirs.show(recordedCloud().points, recordedCloud().colors, cv::Affine3d());
        window.setViewerPose(pose);
        const cv::Mat theirPicture = window.getScreenshot();
        theirs.remove();
        return {ourPicture, theirPicture};
    }

    cv::viz::Viz3d window{"Point Renderer Test"};
    CloudDrawing ours{window, CloudRenderer::points};
    CloudDrawing theirs{window, CloudRenderer::vtk};
    cv::Mat background;
};

TEST_F(PointRenderer, DrawsThePictureOpenGLsPointsDraw)
{
    const cv::Affine3d start = window.getViewerPose();
    for (const double turn : {0.0, 0.3}) {
        const cv::Affine3d pose = start.rotate(cv::Vec3d(0.0, turn, 0.0));
        const auto [picture, reference] = bothAt(pose);
        expectSamePicture(picture, reference, background, "turned by " + std::to_string(turn));
    }
    EXPECT_EQ(ours.name(), "points");
    EXPECT_EQ(theirs.name(), "vtk");
}

TEST_F(PointRenderer, BiggerPointsAreAsBigAsOpenGLs)
{
    // viz's + and - keys set every widget's point size this way.
    for (const int size : {2, 3}) {
        ours.show(recordedCloud().points, recordedCloud().colors, cv::Affine3d());
        window.getWidget("Point Cloud").setRenderingProperty(cv::viz::POINT_SIZE, size);
        const cv::Mat picture = window.getScreenshot();
        ours.remove();
        theirs.show(recordedCloud().points, recordedCloud().colors, cv::Affine3d());
        window.getWidget("Point Cloud").setRenderingProperty(cv::viz::POINT_SIZE, size);
        const cv::Mat reference = window.getScreenshot();
        theirs.remove();
        expectSamePicture(picture, reference, background, "point size " + std::to_string(size));
    }
}

// A ball between the eye and the cloud hides it; one behind it is hidden by it, but for the
// holes of the cloud, where it shows through as with OpenGL's points.
TEST_F(PointRenderer, HidesAndIsHiddenAsOpenGLsPointsAre)
{
    const cv::Mat& points = recordedCloud().points;
    const cv::Vec3f middle = points.at<cv::Vec3f>(points.rows / 2, points.cols / 2);
    ASSERT_FALSE(std::isnan(middle[2])) << "the frame's middle has no depth";
    // Looking at the middle point from where viz put the eye.
    const cv::Affine3d start = window.getViewerPose();
    const cv::Vec3d eye = start.translation();
    const cv::Affine3d pose = cv::viz::makeCameraPose(eye, cv::Vec3d(middle), start.rotation() * cv::Vec3d(0, 1, 0));
    const cv::Vec3d toPoint = cv::Vec3d(middle) - eye;
    const double radius = cv::norm(toPoint) * 0.05;

    struct BallCase {
        const char* name;
        double along;  // of the way from the eye to the middle point
        bool seen;
    };
    for (const BallCase& ball : {BallCase{"in front", 0.5, true}, BallCase{"behind", 1.3, false}}) {
        window.showWidget(
            "Ball", cv::viz::WSphere(cv::Point3d(eye + toPoint * ball.along), radius, 20, cv::viz::Color::magenta()));
        const auto [picture, reference] = bothAt(pose);
        window.removeWidget("Ball");
        expectSamePicture(picture, reference, background, ball.name);

        // The middle of the window looks at the middle point: the ball or the cloud is seen there.
        const cv::Point centre(picture.cols / 2, picture.rows / 2);
        const cv::Vec3b seen = picture.at<cv::Vec3b>(centre);
        const bool magenta = seen[1] < 60 && seen[0] > 100 && seen[2] > 100;
        EXPECT_EQ(magenta, ball.seen) << ball.name << ": " << seen;
    }
}

TEST(SoftwareOpenGL, IsToldByTheRenderersName)
{
    struct NameCase {
        const char* name;
        bool software;
    };
    for (const NameCase& c : {NameCase{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, NameCase{"softpipe", true},
                              NameCase{"Software Rasterizer", true}, NameCase{"Mesa Intel(R) UHD Graphics 620", false},
                              NameCase{"NVIDIA GeForce RTX 3060/PCIe/SSE2", false}, NameCase{"", false}}) {
        EXPECT_EQ(isSoftwareOpenGL(c.name), c.software) << c.name;
    }
}

}  // namespace
